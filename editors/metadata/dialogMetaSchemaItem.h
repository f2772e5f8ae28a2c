// TdlgMetaSchemaItem, the "Meta Item Details" dialog: one editor schema item (its XMP property, screen
// caption, description and read-only flag) on a copy of its own. The property name is checked; OK looks the
// property up in XMPModel (a new item takes the model's caption and description) and asks before it keeps a
// property no schema knows. Find opens the XMP model editor, and properties and schemas can be defined from
// here: a property or schema made so goes into XMPModel at once.
#pragma once

#include "editors/uSettingsDialog.h"
#include "metadata/uMacroParser.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace brs {
class TMetaSchemaItem;
class TXMP;
}  // namespace brs

namespace brs::editors {

using macros::TMacroParam;

class TdlgMetaSchemaItem : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMetaSchemaItem(QWidget* Owner = nullptr);
    ~TdlgMetaSchemaItem() override;

    // The dialog's own item.
    TMetaSchemaItem* Item() const { return FItem; }
    // False for a new item.
    bool Editing = false;
    TXMP* XMP() const { return FXMP; }
    void SetXMP(TXMP* Value) { FXMP = Value; }

    // The message that refuses the property name; empty when it passes.
    static QString ValidateProperty(const QString& Text);
    // The fields from the item.
    void LoadFields();

    void FindExecute();
    void EditPropertyExecute();
    void NewPropertyExecute();
    // A property defined with the XMP model editor in the schema of the text's prefix (a new schema asked
    // for when none has it), added to XMPModel at once; none when the user cancels or only a schema was made.
    // The result is XMPModel's.
    TMacroParam* DefineProperty(const QString& Text);

    QLineEdit* edtProperty;
    QToolButton* btnFind;
    QToolButton* btnNewProperty;
    QToolButton* btnEditProperty;
    QLineEdit* edtCaption;
    QPlainTextEdit* memDescription;
    QCheckBox* cbReadOnly;

protected:
    void OkBtnClick() override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Entering the caption or the description checks the property once per change of its text.
    void CheckPropertyOnEnter();
    // The item's property, caption and description from a model property.
    void TakeProperty(const TMacroParam* Property);
    void FieldChanged();

    TMetaSchemaItem* FItem;
    TXMP* FXMP = nullptr;
    bool FLoading = false;
    bool FPropertyChecked = false;
};

}  // namespace brs::editors
