// TfraOverlayList: what the caption and watermark list editors share: the list with a check box per row, the
// tool bar of New, Edit, Delete, Move Up, Move Down and Preview with their enabling (Insert adds only while the
// list has the focus), the rows rebuilt around the selection, the new item's reference size, and the preview
// window of the whole list drawn on the built-in sample picture in a private temporary folder. A derived
// frame names its texts and says how a row reads, how one item is edited and how the list is drawn.
#pragma once

#include "editors/EffectEditors.h"
#include "editors/uSettingsDialog.h"
#include "foundation/objects/XOM.h"

#include <memory>

#include <QStringList>
#include <QWidget>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {
class TGraphic;
class TImageItem;
class TPositionedObject;
}  // namespace brs

namespace brs::editors {

// The object names and texts of one list editor.
struct TOverlayListTexts {
    const char* ListName;
    QStringList Columns;
    QList<int> ColumnWidths;  // pixels; 0 leaves a column its own width
    const char* NewName;
    const char* NewCaption;
    const char* NewHint;
    const char* EditName;
    const char* EditCaption;
    const char* EditHint;
    const char* DeleteName;
    const char* DeleteCaption;
    const char* DeleteHint;
    const char* MoveUpHint;
    const char* MoveDownHint;
    const char* PreviewHint;
    const char* DeleteQuestion;  // with %s for the item's name
};

// The name of the preview's picture file; a caption's "%FileName" shows "__PubEx1".
inline constexpr const char* PreviewFileName = "__PubEx1.bmp";

class TfraOverlayList : public QWidget {
    Q_OBJECT

public:
    TfraOverlayList(const TOverlayListTexts& Texts, QWidget* Parent = nullptr);
    ~TfraOverlayList() override;

    // The list edited (not owned); none disables New.
    TXOMClass* List() const { return FList; }
    void SetList(TXOMClass* Value);

    // Given to new items: relative sizes off, and the screen's size as reference, at construction.
    bool RelativeSizes = false;
    int RelativityWidth;
    int RelativityHeight;
    // The picture the item dialogs preview on (not owned), or none.
    TGraphic* SampleImage = nullptr;

    // The row's check box and texts from the item; the row holds the item.
    void ShowItem(QTreeWidgetItem* Row, TPositionedObject* Item);
    // Every row again, in list order, the selected item selected again.
    void ShowList();
    TPositionedObject* Selected() const;
    void Select(TPositionedObject* Item);
    // Enables the actions as the list, its focus and its selection allow, and gives Insert to New only while
    // the list has the focus.
    void UpdateActions();

    void NewClick();
    void EditClick();
    void DeleteClick();
    void MoveUpClick();
    void MoveDownClick();
    void PreviewClick();

    QTreeWidget* lvItems;
    QToolBar* tbItems;
    QAction* actNew;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actMoveUp;
    QAction* actMoveDown;
    QAction* actPreview;

protected:
    // The texts of a row's columns.
    virtual QStringList RowTexts(TPositionedObject* Item) const = 0;
    // The item's name in the delete question.
    virtual QString ItemName(TPositionedObject* Item) const = 0;
    // Edits the item in its dialog (a copy, assigned back on OK); true on OK.
    virtual bool EditItem(TPositionedObject* Item) = 0;
    // Draws the whole list onto the record's picture.
    virtual void DrawList(TImageItem* Record) = 0;

private:
    QAction* NewAction(const char* Name, const char* Caption, const char* Hint);
    void MoveSelected(int By);
    void RowChanged(QTreeWidgetItem* Row, int Column);
    // The preview window: a fixed dialog that sizes itself to the picture, centred, shown modally.
    void ShowPreview(const QString& File);

    const TOverlayListTexts FTexts;
    TXOMClass* FList = nullptr;
    bool FFilling = false;
};

// Edits Item in a dialog of type D made for the call (owned by Owner) whose copy of the item Copy gives: the
// item assigned in, the sample given, shown, and the copy assigned back on OK; true on OK.
template <class D, class C>
bool EditInDialog(QWidget* Owner, TPositionedObject* Item, TGraphic* Sample, C Copy)
{
    const auto dialog = std::make_unique<D>(Owner);
    Copy(*dialog)->Assign(Item);
    dialog->SetSampleImage(Sample);
    if (ShowEditorDialog(*dialog, nullptr) != eaOK) return false;
    Item->Assign(Copy(*dialog));
    return true;
}

// The list dialogs' common part: a fixed dialog around a list frame, owning the list the frame edits (made
// empty with the dialog); the caller assigns into the list, shows the dialog and reads the list after OK.
// Showing rebuilds the rows and gives the list the focus.
class TOverlayListDialog : public TSettingsDialog {
    Q_OBJECT

public:
    TOverlayListDialog(const char* Name, const char* Caption, TfraOverlayList* Frame, TXOMClass* List);
    ~TOverlayListDialog() override;

    void SetRelativeSizes(bool Value) { FFrame->RelativeSizes = Value; }
    void SetRelativityWidth(int Value) { FFrame->RelativityWidth = Value; }
    void SetRelativityHeight(int Value) { FFrame->RelativityHeight = Value; }
    void SetSampleImage(TGraphic* Value) { FFrame->SampleImage = Value; }

    TfraOverlayList* Frame() const { return FFrame; }

protected:
    void showEvent(QShowEvent* Event) override;
    TXOMClass* OwnList() const { return FList.get(); }

private:
    TfraOverlayList* FFrame;
    TOwnedPtr<TXOMClass> FList;
};

}  // namespace brs::editors
