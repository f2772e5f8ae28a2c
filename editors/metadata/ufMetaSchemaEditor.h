// TfraMetaSchemaEditor edits an editor schema: its groups as the pages of a navigation bar (a menu button at
// its top right renames, adds, deletes, resets, loads and saves them), and the items of the active group in a
// list on that group's page (added, edited in the "Meta Item Details" dialog, deleted, reordered by dragging,
// moved to another group).
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {
class TMetaSchemaGroup;
class TMetaSchemaItem;
class TMetaSchemaModel;
class TXMP;
}  // namespace brs

namespace brs::editors {

class TRowDrag;
class TdlgMetaSchemaItem;

class TfraMetaSchemaEditor : public QWidget {
    Q_OBJECT

public:
    explicit TfraMetaSchemaEditor(QWidget* Parent = nullptr);
    ~TfraMetaSchemaEditor() override;

    // The schema edited (not owned).
    TMetaSchemaModel* MetaSchema() const { return FMetaSchema; }
    void SetMetaSchema(TMetaSchemaModel* Value) { FMetaSchema = Value; }
    // Handed to the item dialog (not owned).
    TXMP* XMP() const { return FXMP; }
    void SetXMP(TXMP* Value) { FXMP = Value; }

    // A page and a Move to Group entry per group; the first group's page active with the items on it.
    void RebuildGroups();
    // The list again from the active group's items.
    void RefreshItems();
    TMetaSchemaGroup* ActiveGroup() const;
    // The item the row carries; none for another row.
    static TMetaSchemaItem* ItemOfRow(const QTreeWidgetItem* Row);
    TMetaSchemaItem* FocusedItem() const;
    // The item dialog on a copy of the item; on OK the item takes the copy. Whether it ended with OK.
    bool EditItem(TMetaSchemaItem* Item, bool Editing);

    void AddItemExecute();
    void EditItemExecute();
    void DeleteItemExecute();
    // The selected rows' items into the group (nothing for the active group itself).
    void MoveToGroup(TMetaSchemaGroup* Group);
    void RenameGroupExecute();
    void NewGroupExecute();
    void DeleteGroupExecute();
    void ResetGroupsExecute();
    void SaveExecute();
    void LoadExecute();
    void UpdateActions();
    // Ends a drag of a row without dropping.
    void EndDrag();

    QToolBox* nbGroups;
    QToolButton* btnGroupMenu;
    QWidget* pnlItems;
    QToolBar* tbItems;
    QTreeWidget* lvItems;
    QMenu* pmGroups;
    QMenu* pmItems;
    QMenu* miManage;
    QMenu* miMoveToGroup;
    QAction* actAddItem;
    QAction* actEditItem;
    QAction* actDeleteItem;
    QAction* actRefresh;
    QAction* actSelectAll;
    QAction* actRenameGroup;
    QAction* actDeleteGroup;
    QAction* actNewGroup;
    QAction* actResetGroups;
    QAction* actSave;
    QAction* actLoad;

private:
    void MakeActions();
    void MakeMenus();
    void ActiveGroupChange(int Index);
    void PlaceItems(int Index);
    // The row of the item as the list shows it.
    void FillRow(QTreeWidgetItem* Row, const TMetaSchemaItem* Item) const;
    // The starting folder of the schema file dialogs.
    QString SchemaFolder() const;

    TMetaSchemaModel* FMetaSchema = nullptr;
    TXMP* FXMP = nullptr;
    bool FRebuilding = false;
    TRowDrag* FDrag;
};

}  // namespace brs::editors
