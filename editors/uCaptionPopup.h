// TCaptionValuesPopup: the placeholder menu of the caption and rename editors. Every entry inserts one
// placeholder of the macro language ("%ImageName", "%mm", "%exif:Model", "%user:...", a "%code" block ...)
// at the caret of its target control, the Component; the texts are expanded later, never here. The menu is
// built whole when it is made: the fixed entries come from the label and text tables of uCaptionPopup.cpp,
// the tag entries from the tag dictionary and the XMP entries from the XMP schema model.
#pragma once

#include <QMenu>
#include <QPointer>

namespace brs::editors {

class TCaptionValuesPopup : public QMenu {
    Q_OBJECT

public:
    explicit TCaptionValuesPopup(QWidget* Owner = nullptr);
    ~TCaptionValuesPopup() override;

    // The control the values go into; none at first.
    QWidget* Component() const { return FComponent; }
    void SetComponent(QWidget* Value) { FComponent = Value; }

    // A new item at the end of Parent: named "_" and a number unique within the menu, captioned, the text
    // as its hint and, with a text, inserting it when clicked.
    QAction* AddValueItem(QMenu* Parent, const QString& Caption, const QString& Text = QString());
    // A new submenu at the end of Parent, its item made as AddValueItem makes one.
    QMenu* AddSubMenu(QMenu* Parent, const QString& Caption, const QString& Text = QString());
    void AddSeparator(QMenu* Parent);

    // The text an item inserts (its hint); empty for one that inserts nothing.
    static QString Hint(const QAction* Item);

    // Slot order of the menu's operations.
    virtual void BuildMenu();
    // Inserts the text at the Component's caret: a multi-line or one-line edit takes it at the start of its
    // selection and the caret ends after it; any other control gets one typed character at a time. Nothing
    // without a Component.
    virtual void InsertValue(const QString& Text);
    virtual void ValueItemClick(QAction* Item);
    // Asks for a variable name (letters a-z and A-Z only) and inserts "%user:" and the name.
    virtual void UserVariableClick();
    // Edits script lines in a memo dialog (kept under "Vars"/"ScriptVar") and inserts them as a "%code"
    // block.
    virtual void ScriptCodeClick();
    virtual void AddImageItems(QMenu* Parent);
    virtual void AddDateTimeItems(QMenu* Parent);
    virtual void AddExifItems(QMenu* Parent);
    virtual void AddIPTCItems(QMenu* Parent);
    virtual void AddXMPItems(QMenu* Parent);
    virtual void AddPersonalItems(QMenu* Parent);
    virtual void AddCombinationItems(QMenu* Parent);

private:
    QString NewItemName();
    // Names an item, keeps its hint and lets it insert the hint when clicked.
    void SetUpItem(QAction* Item, const QString& Text);

    QPointer<QWidget> FComponent;
    int FLastNumber = 0;
};

}  // namespace brs::editors
