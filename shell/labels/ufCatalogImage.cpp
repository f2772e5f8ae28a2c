/*
 * Lists the items of Items as rows and runs two commands on the selected ones. Fill rebuilds the
 * rows and stores in each the address of its item, which ItemOf turns back into the pointer that
 * SelectedItem and DeleteSelected work with. The rows own nothing, so whoever frees or replaces
 * the items outside DeleteSelected has to empty or refill the list first. UpdateActions derives
 * the command states from the selection and the focus, and runs again whenever either changes.
 */
#include "ufCatalogImage.h"

#include "shell/OpenWith.h"
#include "shell/labels/uLabelCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

// Holds the address of the row's TCatalogItem as a quintptr, in column 0.
constexpr int ItemRole = Qt::UserRole;

// A row that was given no address yields null as well, because an empty QVariant converts to 0.
TCatalogItem* ItemOf(const QTreeWidgetItem* Row)
{
    return Row ? reinterpret_cast<TCatalogItem*>(Row->data(0, ItemRole).value<quintptr>()) : nullptr;
}

}  // namespace

TfraCatalogImage::TfraCatalogImage(QWidget* Parent) : QWidget(Parent), OpenFile(&OpenWithDefaultApplication)
{
    setObjectName(QStringLiteral("fraCatalogImage"));
    lvImages = new QTreeWidget(this);
    lvImages->setObjectName(QStringLiteral("lvImages"));
    lvImages->setColumnCount(2);
    lvImages->setHeaderLabels({QStringLiteral("Rating"), QStringLiteral("Image File Name")});
    lvImages->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvImages->setRootIsDecorated(false);
    lvImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImages->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvImages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvImages->setContextMenuPolicy(Qt::CustomContextMenu);

    actPreview = NewCommand(this, "actPreview", "&Preview", "", "Return", [this] { Preview(); });
    actDelete = NewCommand(this, "actDelete", "&Delete Selected Catalog Files", "delete selected files...", "Del",
                           [this] { DeleteSelected(); });
    pmImages = new QMenu(this);
    pmImages->setObjectName(QStringLiteral("pmImages"));
    pmImages->addAction(actPreview);
    pmImages->addSeparator();
    pmImages->addAction(actDelete);
    connect(lvImages, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateActions();
        pmImages->popup(lvImages->viewport()->mapToGlobal(P));
    });
    // Goes through the action instead of calling Preview directly, so a double click does nothing
    // while the command is disabled, for instance with two rows selected.
    connect(lvImages, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (actPreview->isEnabled()) actPreview->trigger();
    });
    connect(lvImages, &QTreeWidget::itemSelectionChanged, this, &TfraCatalogImage::UpdateActions);
    // The Delete command depends on the list having the focus, and the list's own signals do not
    // report a focus change, so the application's signal is used.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvImages);
    UpdateActions();
}

TfraCatalogImage::~TfraCatalogImage()
{
    // The application's focus changes can come while the widgets go; none may reach this one's handlers then.
    qApp->disconnect(this);
}

// Clears before looking at Items, so a call with Items null is the way to empty the list and drop
// the item addresses it holds.
void TfraCatalogImage::Fill()
{
    // Painting stays off until the new rows are in, so the emptied list is not drawn in between.
    lvImages->setUpdatesEnabled(false);
    lvImages->clear();
    if (Items) {
        QList<QTreeWidgetItem*> rows;
        rows.reserve(Items->Count());
        for (int i = 0; i < Items->Count(); ++i) {
            TCatalogItem* item = Items->Items(i);
            auto* row = new QTreeWidgetItem({QString::number(item->Rating), item->FileName});
            row->setData(0, ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
            rows << row;
        }
        // One insertion for all rows; adding them singly would make the view update its layout for
        // each.
        lvImages->addTopLevelItems(rows);
    }
    lvImages->setUpdatesEnabled(true);
    UpdateActions();
}

// Searches from the top down, so with the second and the fifth row selected the second one's item
// is returned, whichever was clicked first.
TCatalogItem* TfraCatalogImage::SelectedItem() const
{
    for (int i = 0; i < lvImages->topLevelItemCount(); ++i)
        if (lvImages->topLevelItem(i)->isSelected()) return ItemOf(lvImages->topLevelItem(i));
    return nullptr;
}

void TfraCatalogImage::UpdateActions()
{
    // A selected row counts once here, although both of its columns are selected.
    const int selected = static_cast<int>(lvImages->selectedItems().size());
    SetCommandEnabled(actPreview, selected == 1);
    // Without the focus condition the Del key would start a deletion while the user is typing in
    // another field. Three selected rows in a focused list enable Delete but not Preview, which
    // needs exactly one.
    SetCommandEnabled(actDelete, lvImages->hasFocus() && selected > 0);
}

void TfraCatalogImage::Preview()
{
    TCatalogItem* item = SelectedItem();
    if (!item) return;
    // Checked first: the desktop does not report a missing file.
    if (!QFileInfo(item->FileName).isFile()) {
        MessageDlg(Format(TranslateText(QStringLiteral("File %s not found.")), {item->FileName}), mtError, {mbOK});
        return;
    }
    // The result is ignored, and with OpenFile empty nothing happens.
    if (OpenFile) OpenFile(item->FileName);
}

void TfraCatalogImage::DeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = lvImages->selectedItems();
    if (selected.isEmpty()) return;
    const QString question = TranslateText(QStringLiteral("Are you sure to remove the selected %s files from this list?"));
    if (MessageDlg(Format(question, {QString::number(selected.size())}), mtConfirmation, {mbOK, mbCancel}) != mrOk)
        return;
    // Runs from the last row to the first because deleting a row moves the later ones up. Going
    // forward with rows 1 and 2 selected, deleting row 1 would bring row 2 to index 1 while the
    // loop went on to index 2, and that row would be missed.
    for (int i = lvImages->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = lvImages->topLevelItem(i);
        if (!row->isSelected()) continue;
        // The address has to be read before the row is deleted, since the row is where it is kept.
        TCatalogItem* item = ItemOf(row);
        delete row;
        // Freeing the item takes it out of the editor's list.
        if (item) Free(item);
    }
    UpdateActions();
    // Comes after the last item is freed, so a handler that counts the list sees the final number.
    if (OnDeleted) OnDeleted();
}

}  // namespace brs
