/*
 * Shows a list of positioned items as rows of a tree widget and runs the commands that change it.
 * Each row stores the address of its item, so the rows are only a view: deleting and moving change
 * the list and rebuild all rows, while adding and editing touch a single one. FFilling separates
 * changes made by the code from the user's clicks on a check box. Preview goes through a temporary
 * picture file on which the derived frame draws the list. The dialog class owns the list and must
 * outlast its frame with it.
 */
#include "OverlayList.h"

#include "OverlayPosition.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "imaging/transforms/EnTransf.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QShowEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

TPositionedObject* ItemOf(const QTreeWidgetItem* Row)
{
    // The address is the one ShowItem stored in column 0. It is good only while the item lives, so
    // rows must be rebuilt after an item is deleted. No row, or a row without data, gives null.
    return Row ? reinterpret_cast<TPositionedObject*>(Row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QSize ScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

}  // namespace

TfraOverlayList::TfraOverlayList(const TOverlayListTexts& Texts, QWidget* Parent) : QWidget(Parent), FTexts(Texts)
{
    const QSize screen = ScreenSize();
    RelativityWidth = screen.width();
    RelativityHeight = screen.height();

    lvItems = new QTreeWidget(this);
    lvItems->setObjectName(QLatin1String(Texts.ListName));
    lvItems->setRootIsDecorated(false);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setSelectionMode(QAbstractItemView::SingleSelection);
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setHeaderLabels(Texts.Columns);
    for (int i = 0; i < Texts.ColumnWidths.size(); ++i)
        if (Texts.ColumnWidths[i] > 0) lvItems->setColumnWidth(i, Texts.ColumnWidths[i]);
    // The state is refreshed first because Edit depends on the focus and the current row. Going
    // through the action keeps a disabled Edit from running and gives it the same error handling
    // as a click on the bar.
    connect(lvItems, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (actEdit->isEnabled()) actEdit->trigger();
    });
    connect(lvItems, &QTreeWidget::itemChanged, this, &TfraOverlayList::RowChanged);
    connect(lvItems, &QTreeWidget::currentItemChanged, this, &TfraOverlayList::UpdateActions);
    // The actions depend on whether the list has the focus, and this signal tells of its loss to
    // any other widget of the program.
    connect(qApp, &QApplication::focusChanged, this, &TfraOverlayList::UpdateActions);

    tbItems = new QToolBar(this);
    tbItems->setObjectName(QStringLiteral("tbItems"));
    tbItems->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actNew = NewAction(Texts.NewName, Texts.NewCaption, Texts.NewHint);
    actEdit = NewAction(Texts.EditName, Texts.EditCaption, Texts.EditHint);
    actDelete = NewAction(Texts.DeleteName, Texts.DeleteCaption, Texts.DeleteHint);
    actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    tbItems->addSeparator();
    actMoveUp = NewAction("actMoveUp", "&Move Up", Texts.MoveUpHint);
    actMoveDown = NewAction("actMoveDown", "&Move Down", Texts.MoveDownHint);
    tbItems->addSeparator();
    actPreview = NewAction("actPreview", "&Preview", Texts.PreviewHint);
    // Each command is run inside RunReportingErrors, so an exception such as PreviewClick's
    // EFCreateError reaches that function before Qt's signal code. A new command needs an entry
    // here to do anything.
    const std::pair<QAction*, void (TfraOverlayList::*)()> commands[] = {
        {actNew, &TfraOverlayList::NewClick},           {actEdit, &TfraOverlayList::EditClick},
        {actDelete, &TfraOverlayList::DeleteClick},     {actMoveUp, &TfraOverlayList::MoveUpClick},
        {actMoveDown, &TfraOverlayList::MoveDownClick}, {actPreview, &TfraOverlayList::PreviewClick},
    };
    for (const auto& entry : commands) {
        const auto command = entry.second;  // a copy: lambdas do not capture structured bindings in every compiler
        connect(entry.first, &QAction::triggered, this,
                [this, command] { RunReportingErrors([this, command] { (this->*command)(); }); });
    }

    // Every command shows on the bar, none behind its overflow button: the frame is at least as wide as all
    // of them (the watermarks' captions are the longest).
    tbItems->setMinimumWidth(tbItems->sizeHint().width());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbItems);
    layout->addWidget(lvItems, 1);
    UpdateActions();
}

// Qt would drop this connection only in ~QObject, after ~QWidget has deleted the child widgets. A
// focus change in between would call UpdateActions on a half-destroyed frame.
TfraOverlayList::~TfraOverlayList() { disconnect(qApp, nullptr, this, nullptr); }

QAction* TfraOverlayList::NewAction(const char* Name, const char* Caption, const char* Hint)
{
    auto* action = new QAction(QLatin1String(Caption), this);
    action->setObjectName(QLatin1String(Name));
    action->setToolTip(QLatin1String(Hint));
    action->setStatusTip(QLatin1String(Hint));
    tbItems->addAction(action);
    return action;
}

void TfraOverlayList::SetList(TXOMClass* Value)
{
    FList = Value;
    ShowList();
}

void TfraOverlayList::ShowItem(QTreeWidgetItem* Row, TPositionedObject* Item)
{
    // The former value is put back at the end, not plain false: called from ShowList, this must
    // leave the flag true until all rows are filled.
    const bool filling = std::exchange(FFilling, true);
    Row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Item)));
    Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
    Row->setCheckState(0, Item->Enabled ? Qt::Checked : Qt::Unchecked);
    const QStringList texts = RowTexts(Item);
    for (int i = 0; i < texts.size(); ++i) Row->setText(i, texts[i]);
    FFilling = filling;
}

void TfraOverlayList::ShowList()
{
    // Used only as an address to compare, never dereferenced, so it may belong to an item that
    // DeleteClick has just removed.
    TPositionedObject* selected = Selected();
    const bool filling = std::exchange(FFilling, true);
    lvItems->setUpdatesEnabled(false);
    lvItems->clear();
    // Without a list the loop does not run and the view stays empty.
    for (int i = 0; FList && i < FList->Count(); ++i) {
        auto* row = new QTreeWidgetItem(lvItems);
        ShowItem(row, static_cast<TPositionedObject*>(FList->GetItems(i)));
    }
    lvItems->setUpdatesEnabled(true);
    FFilling = filling;
    Select(selected);
    UpdateActions();
}

TPositionedObject* TfraOverlayList::Selected() const { return ItemOf(lvItems->currentItem()); }

void TfraOverlayList::Select(TPositionedObject* Item)
{
    // A null item, or one that has no row, leaves the current row as it is.
    for (int i = 0; Item && i < lvItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvItems->topLevelItem(i);
        if (ItemOf(row) == Item) {
            lvItems->setCurrentItem(row);
            return;
        }
    }
}

void TfraOverlayList::UpdateActions()
{
    // Clicking a tool button does not take the focus from the list, so the commands stay enabled
    // while the bar is being used.
    const bool focused = lvItems->hasFocus();
    const int count = FList ? FList->Count() : 0;
    // The index is -1 when no row holds an item, which switches off the commands that need a
    // selection. With three rows, row 0 can only move down and row 2 only up.
    const int index = Selected() ? lvItems->indexOfTopLevelItem(lvItems->currentItem()) : -1;
    const bool selected = focused && index >= 0;
    actNew->setEnabled(FList != nullptr);
    actNew->setShortcut(focused ? QKeySequence(Qt::Key_Insert) : QKeySequence());
    actEdit->setEnabled(selected);
    actDelete->setEnabled(selected);
    actMoveUp->setEnabled(selected && index > 0);
    actMoveDown->setEnabled(selected && index < count - 1);
    actPreview->setEnabled(focused && count > 0);
}

void TfraOverlayList::NewClick()
{
    if (!FList) return;
    auto* item = static_cast<TPositionedObject*>(FList->Add());
    // Set before the item is edited, so that its dialog starts from the frame's reference size.
    item->RelativeSizes = RelativeSizes;
    item->RelativityWidth = RelativityWidth;
    item->RelativityHeight = RelativityHeight;
    bool ok = false;
    // Cancelled, or the dialog raised: the new item leaves the list again.
    const auto removeUnlessKept = qScopeGuard([&] {
        // The position is looked up at this moment, not remembered from Add.
        if (!ok) FList->Delete(FList->IndexOf(item));
    });
    ok = EditItem(item);
    if (!ok) return;
    // The row goes to the end without a rebuild, so the rows match the list's order only as long
    // as Add appends.
    auto* row = new QTreeWidgetItem(lvItems);
    ShowItem(row, item);
    lvItems->setCurrentItem(row);
    // The focus must return to the list, or UpdateActions would leave Edit, Delete and the moves
    // disabled for the new row.
    lvItems->setFocus(Qt::OtherFocusReason);
    UpdateActions();
}

void TfraOverlayList::EditClick()
{
    TPositionedObject* item = Selected();
    // After a cancel the item is unchanged, so its row needs no refresh.
    if (!item || !EditItem(item)) return;
    ShowItem(lvItems->currentItem(), item);
}

void TfraOverlayList::DeleteClick()
{
    TPositionedObject* item = Selected();
    if (!item || !FList) return;
    // The name is put in after translation, so a translated question has to keep its %s. A %s
    // within the name itself stays as it is.
    const QString question = TranslateText(QLatin1String(FTexts.DeleteQuestion)).replace(QStringLiteral("%s"), ItemName(item));
    if (Ask(question, {mbYes, mbNo}) != mrYes) return;
    // The rebuild must follow at once, because the old row still holds the address of the deleted
    // item.
    FList->Delete(FList->IndexOf(item));
    ShowList();
}

void TfraOverlayList::MoveSelected(int By)
{
    TPositionedObject* item = Selected();
    if (!item || !FList) return;
    // Checked here as well as in UpdateActions: with three items, moving index 2 by 1 gives 3,
    // which is outside the list, and nothing happens.
    const int target = item->Index() + By;
    if (target < 0 || target >= FList->Count()) return;
    // The item keeps its address when it moves, so ShowList finds it again and the user can move
    // it several steps in a row.
    item->SetIndex(target);
    ShowList();
}

void TfraOverlayList::MoveUpClick() { MoveSelected(-1); }
void TfraOverlayList::MoveDownClick() { MoveSelected(1); }

void TfraOverlayList::RowChanged(QTreeWidgetItem* Row, int Column)
{
    // itemChanged is also sent while rows are being filled and for text in other columns; only
    // column 0 has the check box. Without this test, filling a row would write its half-set state
    // back to the item.
    if (FFilling || Column != 0) return;
    TPositionedObject* item = ItemOf(Row);
    const bool checked = Row->checkState(0) == Qt::Checked;
    if (item && item->Enabled != checked) item->Enabled = checked;
}

// The sample (the photo the step is edited for, else the built-in one) saved as a bitmap file in a folder of
// its own, drawn on through a record of that file, saved back and shown; the folder goes with everything in
// it however the drawing ends.
void TfraOverlayList::PreviewClick()
{
    if (!FList || FList->Count() == 0) return;
    // Declared first, so it is destroyed last, after the record that uses a file in it.
    // ShowPreview is modal, so the folder also exists for as long as the window is open.
    QTemporaryDir folder;
    if (!folder.isValid()) throw EFCreateError(TranslateText(QStringLiteral("Cannot create a temporary folder.")));
    const QString file = folder.filePath(QLatin1String(PreviewFileName));
    TDibGraphic sample;
    if (SampleImage && !SampleImage->Empty())
        sample.Assign(SampleImage);
    else
        EnumSampleGraphic(&sample);
    TImageFormatTransform trueColor;
    trueColor.Apply(&sample);
    if (!sample.ToQImage().save(file, "BMP"))
        throw EFCreateError(TranslateText(QStringLiteral("Cannot create file \"%1\".")).arg(file));
    const TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->FileName = file;
    // The record gets the picture directly, while FileName gives it the name and place of the file
    // already saved.
    record->Graphic()->Assign(&sample);
    DrawList(record.get());
    if (!record->Graphic()->ToQImage().save(file, "BMP", 90))
        throw EFCreateError(TranslateText(QStringLiteral("Cannot create file \"%1\".")).arg(file));
    record->Unload();
    ShowPreview(file);
}

void TfraOverlayList::ShowPreview(const QString& File)
{
    QDialog form(window());
    form.setObjectName(QStringLiteral("frmCaptionsExample"));
    form.setWindowTitle(TranslateText(QStringLiteral("Captions Example")) + QStringLiteral("..."));
    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("imgExample"));
    // A large photo is shown scaled down to fit the screen.
    QPixmap picture(File);
    if (const QScreen* screen = form.screen()) {
        // Nine tenths of the usable area: 1920 x 1040 gives 1728 x 936. A photo of 4000 x 3000 is
        // then limited by its height and shown at 1248 x 936; smaller pictures are not enlarged.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        if (picture.width() > room.width() || picture.height() > room.height())
            picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image->setPixmap(picture);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    form.adjustSize();
    // Done after adjustSize, since the centre of the form depends on its final size.
    if (const QScreen* screen = form.screen()) form.move(screen->availableGeometry().center() - form.rect().center());
    form.exec();
}

// Takes over both objects: the frame becomes a child and the list goes into FList. Members are
// destroyed before the base class deletes child widgets, so the destructor has to delete the frame
// itself, while the list still exists.
TOverlayListDialog::TOverlayListDialog(const char* Name, const char* Caption, TfraOverlayList* Frame, TXOMClass* List)
    : TSettingsDialog(nullptr, Name, Caption), FFrame(Frame), FList(List)
{
    FFrame->setParent(this);
    FFrame->SetList(FList.get());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFrame, 1);
    layout->addWidget(Buttons());
    resize(560, 320);
    FinishCreate();
}

// The frame goes before the list it shows.
TOverlayListDialog::~TOverlayListDialog() { delete FFrame; }

void TOverlayListDialog::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    if (Event->spontaneous()) return;
    // The caller fills the list after construction, so the rows made by SetList in the constructor
    // are out of date by now.
    FFrame->ShowList();
    // Without the focus, the commands other than New would start out disabled.
    FFrame->lvItems->setFocus(Qt::OtherFocusReason);
}

}  // namespace brs::editors
