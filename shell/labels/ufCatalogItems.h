// TfraCatalogItems: the sub-labels of a label on the label editor's "Sub Items" page, one row each with the
// number of labels below it and its image count. New, rename (input box or in place), edit (a nested label
// editor), delete, reordering by drag and by Ctrl with the cursor keys, and, while a catalogue item is set,
// a check box per row that links the item to the label or unlinks it. With StoreDirect each change of a
// label is stored at once; without it only the list changes (the opener stores the result).
// Also Cleanup all Catalogs and Backup Images to CD or DVD.
#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

#include "foundation/objects/TypInfo.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {

class TCatalog;
class TCatalogItem;
class TCatalogItemProp;
class TCatalogItemProps;
class TdlgBurner;
class TdlgCatalogItem;

class TfraCatalogItems : public QWidget {
    Q_OBJECT

public:
    explicit TfraCatalogItems(QWidget* Parent = nullptr);
    ~TfraCatalogItems() override;

    // The labels listed (the edited label's sub-labels), the catalogue, and the label they lie below.
    TCatalogItemProps* Props = nullptr;
    TCatalog* Catalog = nullptr;
    QString ParentGUID;
    bool StoreDirect = true;
    TCatalogItem* Item() const { return FItem; }
    // The item whose links the rows' check boxes show; none: no check boxes.
    void SetItem(TCatalogItem* Value);

    // How the modal windows run (default: exec); tests answer them.
    std::function<int(TdlgCatalogItem* Dialog)> ExecCatalogItem;
    std::function<int(TdlgBurner* Dialog)> ExecBurner;

    // One row per label of Props, in their order.
    void Fill();
    // Forgets the labels before their owner frees them: the rows go (a name edited in place is dropped) and
    // Props is none.
    void Release();
    // The row's texts, picture, check box and selection from its label.
    void RenderRow(QTreeWidgetItem* Row, TCatalogItemProp* Prop);
    // The label of the selected row (the first when several are); none.
    TCatalogItemProp* SelectedProp() const;
    // Moves the row's label to the target row's place; the labels between shift by one towards the old place.
    void MoveRow(QTreeWidgetItem* Row, QTreeWidgetItem* Target);
    // Ends a drag of the list.
    void EndListDrag();
    // The command states, from the selection, the focus and the editing.
    void UpdateActions();

    // The commands.
    void NewItem();
    void RenameItem();
    void EditItem();
    void DeleteItem();
    void CleanUp();
    void BackupToCD();
    // The label's images that the catalogue model holds, into the burner under ParentFolder\<the label's
    // name>, then each sub-label's the same way below that.
    void AddLabelToDisc(TdlgBurner* Burner, const QString& ParentFolder, TCatalogItemProp* Label);

    QTreeWidget* lvItems;
    QToolBar* ToolBar1;
    QAction* actRenameProp;
    QAction* actDeleteProp;
    QAction* actNewProp;
    QAction* actEditProp;
    QAction* actCleanUp;
    QAction* actBackupToCD;
    QMenu* pmProps;

private:
    class TList;
    class TNameDelegate;
    // The in-place edit of a row's name has ended with the text.
    void NameEdited(QTreeWidgetItem* Row, const QString& Name);
    // The row's check box changed.
    void CheckChanged(QTreeWidgetItem* Row);
    // The label is stored with its sub-labels when StoreDirect.
    void Store(TCatalogItemProp* Prop);
    // Whether a name is refused below ParentGUID: blank, or taken by a label other than Except.
    bool NameRefused(const QString& Name, const TCatalogItemProp* Except) const;
    // The row of the label; none.
    QTreeWidgetItem* RowOf(TCatalogItemProp* Prop) const;
    bool Editing() const;

    TCatalogItem* FItem = nullptr;
    TOwnedPtr<TCatalogItemProps> FScratch;
    // The rows' pictures: a label, a quick label.
    QIcon FPictures[2];
    // Set while rows are rendered: their check states are shown, not changed by the user.
    bool FRendering = false;
};

}  // namespace brs
