// TdlgVersionDetection, "Version Detection Wizard": the modal host of the version detection frame.
#pragma once

#include "foundation/gui/uCorvitForm.h"

namespace brs {

class TCatalog;
class TImageCollection;
class TfraVersionDetection;

class TdlgVersionDetection : public TCorvitForm {
    Q_OBJECT
public:
    explicit TdlgVersionDetection(QWidget* Owner = nullptr);

    TImageCollection* GetImages() const;
    void SetCatalog(TCatalog* Value);
    void SetSearchFolder(const QString& Folder);
    bool GetMatchExif() const;
    void SetMatchExif(bool Value);
    bool GetMatchFileNames() const;
    void SetMatchFileNames(bool Value);

    TfraVersionDetection* fraVersionDetection1;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs
