// TdlgMetaSchemaEditor, the "Editor Schema Designer..." dialog around TfraMetaSchemaEditor: the opener hands it
// a copy of its editor schema and its XMP packet, and takes the copy back on OK.
#pragma once

#include "editors/uSettingsDialog.h"

namespace brs {
class TMetaSchemaModel;
class TXMP;
}  // namespace brs

namespace brs::editors {

class TfraMetaSchemaEditor;

class TdlgMetaSchemaEditor : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMetaSchemaEditor(QWidget* Owner = nullptr);
    ~TdlgMetaSchemaEditor() override;

    void SetMetaSchema(TMetaSchemaModel* Value);
    void SetXMP(TXMP* Value);

    TfraMetaSchemaEditor* fraMetaSchemaEditor;

protected:
    void showEvent(QShowEvent* Event) override;
};

}  // namespace brs::editors
