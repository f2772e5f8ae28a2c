// TdlgBurner, "CD and DVD Burner": the modal window around the disc burning frame. It loads the devices when
// first shown, asks the frame before it closes, and closes with OK when files of the design were burned.
//
// TdlgBurner, "CD and DVD Burner": the modal host of the burning frame; loads the devices when first shown, asks
// the frame before closing and closes with OK only when files were burned.
#pragma once

#include "foundation/gui/uCorvitForm.h"

class QPushButton;

namespace brs {

class TBurnFiles;
class TfraFileBurner;

class TdlgBurner : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgBurner(QWidget* Owner = nullptr);
    ~TdlgBurner() override;

    // The frame's operations, forwarded.
    void AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID);
    void SetVolumeName(const QString& Value);
    QString VolumeName() const;
    void ClearDesign();
    QString NewVolumeName();
    TBurnFiles* BurnFiles() const;

    // Whether the window may close now (the frame's questions); sets the modal result.
    bool CanClose();

    TfraFileBurner* fraFileBurner1;
    QPushButton* btnClose;
    QPushButton* btnCancel;

public slots:
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    bool FShown = false;
    bool FClosing = false;
};

}  // namespace brs
