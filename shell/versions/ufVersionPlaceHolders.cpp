/*
 * Shows a row of holders, one per purpose from phtAlbumDisplay to phtPrint, for the versions of
 * MainItem, and makes a dropped file the version for the purpose under the pointer.
 * RebuildPlaceHolders reads the versions into one list and gives the holders pointers into it, so
 * holders have to let go before the list is cleared. Drops, removals and the rebuild after a drop
 * go through queued calls, which keeps them out of the event or command that caused them. Without
 * Catalog and MainItem nothing is built or stored.
 */
#include "ufVersionPlaceHolders.h"

#include "ufVersionPlaceHolder.h"

#include "shell/uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_ImageItem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Links that are not local files are left out, so dropping a single web address yields an empty
// list and DropFiles answers with its single-file message.
QStringList LocalFiles(const QMimeData* Data)
{
    QStringList files;
    if (Data)
        for (const QUrl& url : Data->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

TfraVersionPlaceHolders::TfraVersionPlaceHolders(QWidget* Owner)
    : QFrame(Owner), FVersions(NewObject<TCatalogItems>(QStringLiteral("Versions"), nullptr))
{
    setObjectName(QStringLiteral("fraVersionPlaceHolders"));
    setAcceptDrops(true);
    sbMain = new QScrollArea(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFrameShape(QFrame::NoFrame);
    sbMain->setStyleSheet(QStringLiteral("background: black"));
    sbMain->setWidgetResizable(true);
    FRow = new QWidget(sbMain);
    FRowLayout = new QHBoxLayout(FRow);
    FRowLayout->setContentsMargins(0, 0, 0, 0);
    FRowLayout->setSpacing(0);
    // The stretch stays the last item of the row and pushes the holders to the left.
    FRowLayout->addStretch(1);
    sbMain->setWidget(FRow);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sbMain);
    setMinimumHeight(140);
}

TfraVersionPlaceHolders::~TfraVersionPlaceHolders()
{
    // The holders point into the version list: they go first.
    qDeleteAll(FHolders);
    FHolders.clear();
}

// Catalog and MainItem stay set, so a later rebuild fills the row again for the same item.
void TfraVersionPlaceHolders::Clear()
{
    for (TfraVersionPlaceHolder* holder : FHolders) holder->deleteLater();
    for (TfraVersionPlaceHolder* holder : FHolders) holder->hide();
    FHolders.clear();
    FVersions->Clear();
}

void TfraVersionPlaceHolders::RebuildPlaceHolders()
{
    // Returns with the old row still in place; emptying it is the task of Clear.
    if (!Catalog || !MainItem) return;
    sbMain->setVisible(false);
    // The holders are taken out at once and destroyed once control is back in the event loop (a rebuild
    // never runs inside a holder's own command, but a holder's picture may still be painting).
    for (TfraVersionPlaceHolder* holder : FHolders) {
        FRowLayout->removeWidget(holder);
        holder->hide();
        // The holder lives on until the event loop deletes it. Without a version, a late paint or
        // a pending store retry finds null instead of an item the list has dropped.
        holder->SetVersion(nullptr);
        holder->deleteLater();
    }
    FHolders.clear();
    FVersions->Clear();
    Catalog->EnumVersionsForItem(MainItem, FVersions.get());
    // Album display at the left through printing at the right.
    for (int t = int(phtAlbumDisplay); t <= int(phtPrint); ++t) {
        const auto type = TCatalogVersionPlaceHolderType(t);
        auto* holder = new TfraVersionPlaceHolder(FRow);
        holder->setObjectName(QStringLiteral("PlaceHolder%1").arg(t));
        holder->Catalog = Catalog;
        holder->SetPlaceHolderType(type);
        holder->SetVersion(FVersions->FindPlaceHolder(type));
        holder->OnRemoved = [this](TCatalogItem* Version) {
            // Handled once the holder's command has returned: the rebuild that follows destroys the holder.
            QMetaObject::invokeMethod(this, [this, Version] { HolderRemoved(Version); }, Qt::QueuedConnection);
        };
        // The size is read before the holder is appended, so the indexes run 0, 1, 2 and each
        // holder lands just before the stretch.
        FRowLayout->insertWidget(FHolders.size(), holder);
        FHolders << holder;
        holder->show();
        holder->RefreshDisplay();
    }
    sbMain->setVisible(true);
}

// Each call queues its own rebuild, so two calls run two; those still waiting are dropped when the
// frame is destroyed.
void TfraVersionPlaceHolders::PostRebuild()
{
    QMetaObject::invokeMethod(this, &TfraVersionPlaceHolders::RebuildPlaceHolders, Qt::QueuedConnection);
}

// The pointer is compared but not read until it is found in the list, as it may refer to a freed
// item. No rebuild is posted here: the holder has already emptied itself, and the listener decides
// on more.
void TfraVersionPlaceHolders::HolderRemoved(TCatalogItem* Version)
{
    // The version may have gone with a rebuild meanwhile: only one of the list is passed on.
    for (int i = 0; i < FVersions->Count(); ++i)
        if (FVersions->Items(i) == Version) {
            if (OnChanged) OnChanged(Version);
            return;
        }
}

// Point is in this frame's coordinates, so each holder is mapped up through the scroll area. With
// holders 120 wide and the row scrolled by 100, the third starts at 240 - 100 = 140, and x = 150
// hits it.
TfraVersionPlaceHolder* TfraVersionPlaceHolders::HolderAt(const QPoint& Point) const
{
    for (TfraVersionPlaceHolder* holder : FHolders)
        if (holder->isVisible() && QRect(holder->mapTo(this, QPoint(0, 0)), holder->size()).contains(Point))
            return holder;
    return nullptr;
}

bool TfraVersionPlaceHolders::AcceptsDropAt(const QPoint& Point) const
{
    return Catalog && MainItem && HolderAt(Point);
}

void TfraVersionPlaceHolders::DropFiles(const QStringList& Files, const QPoint& Point)
{
    if (Files.size() != 1) {
        Say(Tr("Please drop a single file to the version place holder's position."), {mbOK}, mtInformation);
        return;
    }
    // Looked up anew because the call was queued: the row may have been rebuilt or cleared since
    // the pointer was last checked.
    TfraVersionPlaceHolder* holder = HolderAt(Point);
    if (!holder || !Catalog || !MainItem) return;
    const QString file = Files.first();
    const QString question = Format(Tr("Are you sure you want to define <br>\"%s\" <br>as the <b>\"%s\"</b> version "
                                       "for <br>\"%s\"?"),
                                    {file.toHtmlEscaped(), PlaceHolderTypeCaptions.value(int(holder->PlaceHolderType())),
                                     MainItem->FileName.toHtmlEscaped()});
    if (AskOnce(QStringLiteral("versPlaceHolder"), question, {mbYes, mbNo}, mrYes) != mrYes) return;
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    TOwnedPtr<TCatalogItem> found(NewObject<TCatalogItem>(nullptr));
    // A file the catalogue knows brings its stored data along; otherwise the item is built from
    // the file on disk.
    if (Catalog->FindFileQuick(file, found.get(), false)) {
        found->PushToImage(image.get(), false);
    } else {
        image->FileName = file;
        image->UpdateFileInfo(true);
    }
    image->Remark = QStringLiteral("placeholder");
    bool accept = true;
    // The listener may change the image or veto by clearing accept; without a listener the
    // assignment goes ahead. Nothing has been stored up to this point.
    if (OnBeforeAssign) OnBeforeAssign(image.get(), accept);
    if (!accept) return;
    TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
    version->PopFromImage(image.get(), false);
    Catalog->FindVersionImage(image.get(), version.get());
    // A version with a purpose must not carry phtNone as well. Purposes already in the set stay:
    // {phtNone} becomes {phtPrint} for a drop on print, and {phtAlbumDisplay} becomes
    // {phtAlbumDisplay, phtPrint}.
    version->PlaceHolders.Exclude(phtNone);
    version->PlaceHolders.Include(holder->PlaceHolderType());
    Catalog->AddVersionItem(MainItem, version.get());
    // This item is local and freed on return, so the listener must not keep it; the rebuild reads
    // the row's own copy from the catalogue.
    if (OnChanged) OnChanged(version.get());
    PostRebuild();
}

void TfraVersionPlaceHolders::dragEnterEvent(QDragEnterEvent* Event)
{
    // Accepted wherever the pointer enters, since Qt sends no move events after a refused enter;
    // dragMoveEvent then judges the position.
    if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TfraVersionPlaceHolders::dragMoveEvent(QDragMoveEvent* Event)
{
    if (AcceptsDropAt(Event->position().toPoint())) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TfraVersionPlaceHolders::dropEvent(QDropEvent* Event)
{
    // The mime data is valid only during the event, so the paths are copied out and captured by
    // value for the queued call.
    const QStringList files = LocalFiles(Event->mimeData());
    const QPoint point = Event->position().toPoint();
    // Reporting a copy keeps a source that proposed a move from deleting its file.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    // The question is asked once the drop has ended.
    QMetaObject::invokeMethod(this, [this, files, point] { DropFiles(files, point); }, Qt::QueuedConnection);
}

}  // namespace brs
