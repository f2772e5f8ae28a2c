// The collection viewer's list, readers, catalogue preloading, status, type-ahead and column widths.
#include "CollectionViewerSupport.h"

#include "catalog/kvDataModule.h"
#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/base/SysUtils.h"
#include "foundation/system/omPublic_File.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <ctime>

namespace brs::test {
namespace {

// ---- The list and its offset ---------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, ListLayoutFollowsTheUpOffset)
{
    // Offset is what the list adds to the collection's own count of sub-collections and pictures.
    // The gallery has 2 + 12 entries and gains a row for the way up, so 15 rows with the first
    // picture at 3. The folder already holds that entry among its 4 sub-folders: hidden it gives 4
    // + 12 - 1 = 15 rows and the first picture at 3, shown 16 rows and the first picture at 4.
    const struct {
        const char* Name;
        bool FolderCollection;
        bool ShowUpFolder;
        int Offset;
        QString FirstCaption;  // of row 0
        int FirstImageRow;
    } cases[] = {
        {"gallery with parent", false, true, 1, QStringLiteral("Up (..)"), 3},
        {"folder, up hidden", true, false, -1, QStringLiteral("sub1"), 3},
        {"folder, up shown", true, true, 0, QStringLiteral("Up (..)"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfraCollectionViewer& viewer = MakeViewer();
        // The option is set before the collection, so the list is built with it from the start.
        viewer.Options()->ShowUpFolder = c.ShowUpFolder;
        TImageCollection* collection = c.FolderCollection ? MakeFolder() : MakeGallery();
        viewer.SetCollection(collection, false);

        const int s = collection->SubFolders()->Count();
        const int images = collection->Images();
        EXPECT_EQ(viewer.UpOffset(), c.Offset);
        ASSERT_EQ(viewer.ListModel->rowCount(), s + images + c.Offset);
        EXPECT_EQ(viewer.ItemText(0, vcCaption), c.FirstCaption);
        EXPECT_EQ(viewer.ObjectAtIndex(c.FirstImageRow), collection->Items()->Items(0));
        // One past the last row and -1 are both answered with null, so a caller may pass the row
        // of "nothing found" without checking it first.
        EXPECT_EQ(viewer.ObjectAtIndex(viewer.ListModel->rowCount()), nullptr);
        EXPECT_EQ(viewer.ObjectAtIndex(-1), nullptr);
        // The rows keep the collection's order: sub-collections, then the images.
        QStringList order;
        for (int i = 0; i < viewer.ListModel->rowCount(); ++i) {
            TPersistent* object = viewer.ObjectAtIndex(i);
            ASSERT_NE(object, nullptr) << i;
            // ListItemOf must be the exact inverse of ObjectAtIndex. An offset applied in one of
            // them but not in the other would show up here as a shift by one row.
            EXPECT_EQ(viewer.ListItemOf(object), i);
            order << viewer.ItemText(i, vcCaption);
        }
        QStringList expected;
        // With offset 1 the way up is a row of its own, outside SubFolders(). With offset 0 it is
        // SubFolders()->Items(0) and the loop below adds its caption. With offset -1 that same
        // entry is left out, so the loop starts at 1.
        if (c.Offset == 1) expected << QStringLiteral("Up (..)");
        for (int i = c.Offset == -1 ? 1 : 0; i < s; ++i) expected << collection->SubFolders()->Items(i)->CollectionName;
        for (int i = 0; i < images; ++i) expected << collection->Items()->Items(i)->GetImageName();
        EXPECT_EQ(order, expected);
        if (c.Offset == 1) EXPECT_EQ(viewer.ObjectAtIndex(0), viewer.UpEntry());
        // The hidden entry is still in the collection, so asking for its row must give -1 and not
        // the row 0 - 1 worked out from the offset or a neighbour's row.
        if (c.Offset == -1) EXPECT_EQ(viewer.ListItemOf(collection->SubFolders()->Items(0)), -1);

        // Objects the list does not show, or not yet, are found by search or not at all.
        TImageItem* inSub = collection->SubFolders()->Count() > 1 && c.FolderCollection
                                ? collection->SubFolders()->Items(1)->Items()->Items(0)
                                : nullptr;
        // Index 1 is sub1, because index 0 is the "Up (..)" entry. Its picture belongs to a
        // sub-folder and has no row of its own in the folder's list.
        if (inSub) EXPECT_EQ(viewer.ListItemOf(inSub), -1);
        // Adding to the collection does not touch the list. The new picture has no row until
        // SetListCount takes over the new count, and then it is the last one.
        TImageItem* late = AddPicture(collection, QStringLiteral("late.jpg"));
        EXPECT_EQ(viewer.ListItemOf(late), -1);
        viewer.SetListCount();
        EXPECT_EQ(viewer.ListItemOf(late), viewer.ListModel->rowCount() - 1);
        // MakeViewer builds the new viewer before the assignment destroys the old one. Resetting
        // here ends the old viewer first, while the collection it shows still exists.
        Viewer.reset();
    }
}

// Icon and list style share one widget, the report style has its own, and the three must show the
// same 16 rows: 4 sub-folder entries, the "Up (..)" entry among them, and 12 pictures.
TEST_F(CollectionViewerTest, EveryViewStyleShowsTheRows)
{
    TfraCollectionViewer& viewer = MakeViewer();
    // isVisible() is true only if the parents are shown too, so the viewer itself has to be shown
    // before the views are checked.
    viewer.show();
    TImageCollection* folder = MakeFolder();
    viewer.SetCollection(folder, false);
    const struct {
        TViewStyle Style;
        const char* Widget;
    } cases[] = {{vsIcon, "ListView1"}, {vsList, "ListView1"}, {vsReport, "ReportView1"}};
    for (const auto& c : cases) {
        viewer.ShowViewCommand(c.Style);
        // Pending events are served so that the switch of view and its layout are done before rows
        // are measured. Rows 0, 4 and 15 are the "Up (..)" entry, the first picture and the last
        // picture.
        QApplication::processEvents();
        QAbstractItemView* view = viewer.ActiveView();
        EXPECT_EQ(view->objectName(), QLatin1String(c.Widget));
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->model()->rowCount(), 16);
        for (int row : {0, 4, 15}) EXPECT_FALSE(view->visualRect(view->model()->index(row, 0)).isEmpty()) << row;
    }
    // The report view shows the nine columns with their texts.
    EXPECT_EQ(viewer.ReportView1->header()->count(), 9);
    EXPECT_EQ(viewer.ListModel->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
    TImageItem* image = folder->Items()->Items(0);
    // The values go straight into the image and the list is not told. ItemText must therefore take
    // its text from the object at the time of the call and not from a copy made when the
    // collection was set.
    image->FileSize = 2048;
    image->ImageSize = QStringLiteral("48x36");
    image->SetIsPropped(true);
    const int row = viewer.ListItemOf(image);
    EXPECT_EQ(viewer.ItemText(row, vcCaption), QStringLiteral("img01.jpg"));
    EXPECT_EQ(viewer.ItemText(row, vcSize), GetSizeString(2048, 0, true));
    EXPECT_EQ(viewer.ItemText(row, vcImageDimensions), QStringLiteral("48x36"));
    EXPECT_EQ(viewer.ItemText(row, vcLocation), image->FileNamePath());
    EXPECT_EQ(viewer.ItemText(row, vcInCatalog), QStringLiteral("Y"));
    EXPECT_EQ(viewer.ItemText(row, vcFileName), QStringLiteral("img01.jpg"));
}

// ---- Readers ----------------------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, EveryImageGetsItsThumbnailThroughTheReaders)
{
    TfraCollectionViewer& viewer = MakeViewer();
    TImageCollection* folder = MakeFolder();
    // The spy is connected before the collection is set, so that no repaint is missed, however
    // early a reader delivers.
    QSignalSpy changed(viewer.ListModel, &QAbstractItemModel::dataChanged);
    viewer.SetCollection(folder, false);
    ASSERT_TRUE(AllThumbnailsRead(folder));
    EXPECT_EQ(viewer.pnlInfo2->text(), QStringLiteral("0 in queue"));
    for (int i = 0; i < folder->Images(); ++i) EXPECT_TRUE(folder->Items()->Items(i)->HasThumb()) << i;
    // The hot image of each sub-folder repainted the sub-folder's tile.
    QSet<int> rows;
    // The first argument of dataChanged is the top left index of the changed range, whose row
    // stands for the repainted tile. Sub-folders 1 to 3 are checked because index 0 is the "Up
    // (..)" entry, which has no picture.
    for (const QList<QVariant>& args : changed) rows << args.at(0).toModelIndex().row();
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(rows.contains(viewer.ListItemOf(folder->SubFolders()->Items(i)))) << i;
}

// A reader may finish after the picture it read for has gone or is no longer wanted. The test lets
// the real readers finish, brings about such a state and then hands the viewer a delivery by hand,
// so the outcome does not depend on thread timing.
TEST_F(CollectionViewerTest, LateDeliveriesChangeNothing)
{
    // Before runs once the thumbnails are there. In the second case the gallery is owned by
    // GalleryParent, so the folder stays alive in Folder and its pictures can still be examined
    // after the switch.
    const struct {
        const char* Name;
        std::function<void(CollectionViewerTest&, TImageCollection*)> Before;
        bool RemoveImage;
    } cases[] = {
        {"image removed", [](CollectionViewerTest&, TImageCollection*) {}, true},
        {"another collection shown",
         [](CollectionViewerTest& t, TImageCollection*) { t.Viewer->SetCollection(t.MakeGallery(2, 0), false); }, false},
        {"application terminating", [](CollectionViewerTest&, TImageCollection*) { SetApplicationTerminating(true); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfraCollectionViewer& viewer = MakeViewer();
        TImageCollection* folder = MakeFolder();
        viewer.SetCollection(folder, false);
        ASSERT_TRUE(AllThumbnailsRead(folder));
        TImageItem* image = folder->Items()->Items(5);
        // The GUID and the thumbnail are copied now, because the image pointer must not be used
        // once Delete(5) has removed the item.
        const QString guid = image->GUID();
        const QByteArray thumb = image->ThumbStream;
        if (c.RemoveImage) folder->Items()->Delete(5);
        c.Before(*this, folder);
        // The spy starts after Before, since switching the collection may itself report changes
        // that have nothing to do with the late delivery.
        QSignalSpy changed(viewer.ListModel, &QAbstractItemModel::dataChanged);

        TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
        // The delivered item names the picture it was read for by the GUID in Remark. The
        // thumbnail bytes and the size 4242 are markers: finding either in the folder means the
        // delivery was taken over.
        scratch->Remark = guid;
        scratch->ThumbStream = QByteArray("late thumbnail");
        scratch->FileSize = 4242;
        viewer.ReaderItemRead(scratch.get(), nullptr, 0);
        // The flag is global to the process, so it is taken back before the checks. Left set, it
        // would make the next viewer and later tests behave as if the program were ending.
        SetApplicationTerminating(false);

        EXPECT_EQ(changed.count(), 0);
        for (int i = 0; i < folder->Images(); ++i) {
            EXPECT_NE(folder->Items()->Items(i)->ThumbStream, scratch->ThumbStream);
            EXPECT_NE(folder->Items()->Items(i)->FileSize, 4242u);
        }
        // In the first case the GUID no longer leads to an item, so the lookup is made only where
        // the picture was kept.
        if (!c.RemoveImage) EXPECT_EQ(folder->FindItem(guid)->ThumbStream, thumb);
        Viewer.reset();
    }
}

TEST_F(CollectionViewerTest, NoCollectionEmptiesTheListAndKeepsTheReadersRunning)
{
    TfraCollectionViewer& viewer = MakeViewer();
    TImageItem* loose = NewImage(QStringLiteral("loose.jpg"));
    // The hook gets its own copy of the GUID and an atomic counter, so it can count on a reader
    // thread while the test polls the number.
    const QString looseGUID = loose->GUID();
    std::atomic<int> reads{0};
    viewer.ReaderPool()->BeforeRead = [&reads, looseGUID](int, const TReaderItem& Item) {
        if (Item.GUID == looseGUID) ++reads;
    };
    QStringList fired;
    viewer.OnNewCollection = TNotifyEvent::FromFunction(
        [&](TPersistent* Sender) { fired << (Sender ? QStringLiteral("new") : QStringLiteral("new(none)")); }, this, 1);
    viewer.OnClearCatalogTree = TNotifyEvent::FromFunction(
        [&](TPersistent* Sender) { fired << (Sender ? QStringLiteral("clear") : QStringLiteral("clear(none)")); }, this,
        2);
    viewer.SetCollection(MakeGallery(), false);
    // Setting the gallery fired events too; they are dropped so that the list holds just what
    // setting no collection causes.
    fired.clear();

    viewer.SetCollection(nullptr, false);
    // Both events come with a null sender, the new collection first and the clearing of the tree
    // second. Handlers must therefore cope with null.
    EXPECT_EQ(fired, QStringList({QStringLiteral("new(none)"), QStringLiteral("clear(none)")}));
    EXPECT_EQ(viewer.ListModel->rowCount(), 0);
    EXPECT_EQ(viewer.CurrentCollection, nullptr);
    // A request queued now is read: the readers run.
    viewer.ReaderPool()->QueueItem(loose, 0, false);
    EXPECT_TRUE(RunUntil([&] { return reads.load() == 1; }));
    // The hook refers to reads, a local of this test, while the viewer lives on until TearDown.
    // The pool is brought to rest before that local goes.
    Settle(*viewer.ReaderPool());
}

// Three jobs are posted and must wait for the event queue. Each of the first two leaves a trace
// that can be checked before and after: a spare item that disappears and an action that turns
// disabled.
TEST_F(CollectionViewerTest, PostedWorkRunsOnceTheQueueIsServed)
{
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.show();
    viewer.SpareItems()->Add();
    viewer.SetCollection(MakeGallery(), false);
    QAction* sortBySize = viewer.Action(QStringLiteral("actSortBySize"));
    // An action without a handler is to be disabled, but taking the handler away does not do it at
    // once. The action stays enabled until the posted update runs.
    viewer.SetHandler(QStringLiteral("actSortBySize"), {});
    viewer.PostEmptySpareItems();
    viewer.PostUpdateActions();
    viewer.PostFocusList();
    // Nothing before the GUI thread serves its queue.
    EXPECT_EQ(viewer.SpareItems()->Count(), 1);
    EXPECT_TRUE(sortBySize->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.SpareItems()->Count(), 0);
    EXPECT_FALSE(sortBySize->isEnabled());
}

// ---- Catalogue --------------------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, PreloadFillsTheFirstScreenfulAndTheReadersTakeCatalogueDetails)
{
    // Of 30 pictures the first 20 get their catalogue details inside SetCollection, or all 30 with
    // spot reading. The remaining 10 of the first case get theirs from the readers.
    const struct {
        const char* Name;
        bool SpotReading;
        int Preloaded;
    } cases[] = {{"first screenful", false, 20}, {"spot reading: all", true, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
        TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
        collection->SetFromCatalog(true);
        // Without a sort order the pictures keep the order in which they were added, so "the first
        // 20" are the indexes 0 to 19.
        collection->LastSort = csNone;
        for (int i = 0; i < 30; ++i) {
            // The flag becomes part of the name, as in 0-c5.jpg and 1-c5.jpg, so the second round
            // does not write over the files of the first.
            TImageItem* image = AddPicture(collection.get(), QStringLiteral("%1-c%2.jpg").arg(c.SpotReading).arg(i));
            TCatalogItem* row = catalog->AddItem(TMediumKey::Of(image), QString(), true);
            row->Rating = 3;
        }
        TfraCollectionViewer& viewer = MakeViewer();
        viewer.Options()->ThumbSpotReading = c.SpotReading;
        viewer.Options()->CatalogShowBestStar = true;
        viewer.SetCatalog(catalog.get());
        viewer.SetCollection(collection.get(), false);
        // Before any reader delivered: the preloaded images only.
        int preloaded = 0;
        // No events are served between SetCollection and this loop. A rating of 3 found here was
        // therefore put there by the preloading and not by a reader's delivery.
        for (int i = 0; i < 30; ++i) {
            TImageItem* image = collection->Items()->Items(i);
            const bool expected = i < c.Preloaded;
            EXPECT_EQ(image->Rating() == 3, expected) << i;
            EXPECT_EQ(image->IsPropped(), expected) << i;
            preloaded += image->Rating() == 3;
        }
        EXPECT_EQ(preloaded, c.Preloaded);
        // The readers read with the catalogue's details.
        EXPECT_TRUE(viewer.ReaderPool()->Settings().ReadCatalog);
        ASSERT_TRUE(AllThumbnailsRead(collection.get()));
        for (int i = 0; i < 30; ++i) EXPECT_EQ(collection->Items()->Items(i)->Rating(), 3) << i;
        // The catalogue and the collection are locals of this round. The viewer refers to both and
        // has to go before they do.
        Viewer.reset();
    }
}

// ---- Status, selection size ---------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, StatusPanelsCountImagesAndMarks)
{
    TfraCollectionViewer& viewer = MakeViewer();
    TImageCollection* gallery = MakeGallery(12, 0);
    // Without the way up, row 0 is a picture, so the item selected at the start is counted as one
    // selected image.
    viewer.Options()->ShowUpFolder = false;
    viewer.SetCollection(gallery, false);
    // The first item is selected when a collection is shown.
    EXPECT_EQ(viewer.pnlInfo->text(), QStringLiteral("12 images"));
    EXPECT_EQ(viewer.pnlSelected->text(), QStringLiteral("1 selected"));
    // Selecting a picture replaces the earlier selection instead of adding to it: the count stays
    // 1, and marked and focused image are both the new one.
    viewer.SelectImage(gallery->Items()->Items(7));
    EXPECT_EQ(viewer.pnlSelected->text(), QStringLiteral("1 selected"));
    EXPECT_EQ(viewer.SingleMarkedImage(), gallery->Items()->Items(7));
    EXPECT_EQ(viewer.FocusedImage(), gallery->Items()->Items(7));
    viewer.actDeSelectAllExecute();
    EXPECT_EQ(viewer.pnlSelected->text(), QStringLiteral("0 selected"));
    EXPECT_EQ(viewer.SingleMarkedImage(), nullptr);
    EXPECT_FALSE(viewer.ListView1->selectionModel()->hasSelection());
    // One image is counted in the singular, none in the plural.
    for (const auto& [count, text] : {std::pair{1, "1 image"}, std::pair{0, "0 images"}}) {
        viewer.SetCollection(nullptr, false);  // the gallery shown goes with the next one made
        TImageCollection* small = MakeGallery(count, 0);
        viewer.SetCollection(small, false);
        EXPECT_EQ(viewer.pnlInfo->text(), QLatin1String(text));
    }
}

// Two files that cannot be read are never delivered by the readers: the queue's count still empties.
TEST_F(CollectionViewerTest, TheQueueCountEmptiesWhenFilesCannotBeRead)
{
    TfraCollectionViewer& viewer = MakeViewer();
    TImageCollection* gallery = MakeGallery(2, 0);
    for (const char* name : {"broken1.jpg", "broken2.jpg"}) {
        TImageItem* image = gallery->Items()->Add();
        image->FileName = WriteBytes(Scratch.filePath(QLatin1String(name)), QByteArray("this is no picture"));
        image->SetGUID(NewGUID());
    }
    viewer.SetCollection(gallery, false);
    // An empty queue does not yet mean that work is over, as a reader may still hold the last
    // item, hence the check for idle readers. The label may follow later still and gets its own
    // wait.
    ASSERT_TRUE(RunUntil([&] { return viewer.ReaderPool()->QueuedCount() == 0 && viewer.ReaderPool()->AllIdle(); }));
    EXPECT_TRUE(RunUntil([&] { return viewer.pnlInfo2->text() == QLatin1String("0 in queue"); }, 5000))
        << viewer.pnlInfo2->text().toStdString();
}

// Files that cannot be read get the red cross of a failed load as their thumbnail, so that the user sees which
// they are; the pictures beside them keep their own.
TEST_F(CollectionViewerTest, FilesThatCannotBeReadShowTheCrossOfAFailedLoad)
{
    // Three ways to fail: text under a picture's name, a file of no bytes, and a file that ends
    // after its header. The header is given with its length of 8, since without it the byte array
    // would end at the first zero byte, after three characters.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } broken[] = {
        {"text.jpg", QByteArray("this is no picture")},
        {"empty.png", QByteArray()},
        {"header-only.tif", QByteArray("II*\0\x08\0\0\0", 8)},
    };
    TfraCollectionViewer& viewer = MakeViewer();
    TImageCollection* gallery = MakeGallery(2, 0);
    QList<TImageItem*> unreadable;
    for (const auto& b : broken) {
        TImageItem* image = gallery->Items()->Add();
        image->FileName = WriteBytes(Scratch.filePath(QLatin1String(b.Name)), b.Bytes);
        image->SetGUID(NewGUID());
        unreadable << image;
    }
    viewer.SetCollection(gallery, false);
    ASSERT_TRUE(AllThumbnailsRead(gallery));
    // The cross: red where its two strokes meet in the middle, white between them.
    const auto isCross = [](const TImageItem* Image) {
        // The thumbnail is a JPEG, whose colours are not exact, so the samples are compared with
        // limits. In a thumbnail of 160 x 120 they would lie at (80, 60), where the strokes cross,
        // and at (80, 90), in the white below. A stream that cannot be decoded is no cross.
        const QImage thumb = QImage::fromData(Image->ThumbStream, "JPEG");
        if (thumb.isNull()) return false;
        const QColor middle = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        const QColor between = thumb.pixelColor(thumb.width() / 2, thumb.height() * 3 / 4);
        return middle.red() > 200 && middle.green() < 80 && middle.blue() < 80 && between.lightness() > 220;
    };
    for (int i = 0; i < gallery->Images(); ++i) {
        TImageItem* image = gallery->Items()->Items(i);
        // The check works both ways: an unreadable file without a cross fails, and so does a good
        // picture that was given one.
        EXPECT_EQ(isCross(image), unreadable.contains(image)) << image->FileNameOnly().toStdString();
    }
    EXPECT_TRUE(RunUntil([&] { return viewer.pnlInfo2->text() == QLatin1String("0 in queue"); }, 5000))
        << viewer.pnlInfo2->text().toStdString();
}

// A picture whose medium is loaded counts with the size of its file on disk, an offline one with
// the size stored in its record. The two marked pictures take one path each.
TEST_F(CollectionViewerTest, SelectionSizeAddsFilesOnDiskAndStoredSizesOfOfflineImages)
{
    TImageCollection* gallery = MakeGallery(4, 0);
    TImageItem* present = gallery->Items()->Items(1);
    TImageItem* offline = gallery->Items()->Items(2);
    offline->SetMediumType(mtSwapable);
    // The stand-in medium is set before the readers start.
    ImageItemHooks().MediumLoaded = [offline](TImageItem& Image) { return &Image != offline; };
    TfraCollectionViewer& viewer = MakeViewer();
    viewer.SetCollection(gallery, false);
    ASSERT_TRUE(AllThumbnailsRead(gallery));
    // Showing the collection selected its first item. Without clearing that, three images would be
    // counted instead of two.
    viewer.actDeSelectAllExecute();
    // The sizes are set after the readers have finished, because a delivery carries a file size as
    // well and could overwrite them.
    present->FileSize = 1;  // the file's own size counts
    offline->FileSize = 50000;
    present->SetMarked(true);
    offline->SetMarked(true);
    viewer.imgSizeClick();
    const int64_t total = SizeOfFile(present->FileName) + 50000;
    // If the file were just one byte long, disk size and stored size would agree and the test
    // could not tell which was used. With a file of 700 bytes the total is 50700, while the stored
    // size would give 50001.
    ASSERT_GT(SizeOfFile(present->FileName), 1);
    EXPECT_EQ(Messages(), QStringList(QStringLiteral("2 images selected with a total file size of %1")
                                          .arg(GetSizeString(total, 0, true))));
}

// ---- Type-ahead ---------------------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, TypeAheadSearchesImagesOrElseSubCollections)
{
    // The names are out of alphabetical order on purpose and sorting is off, so a row found is the
    // position at which the name was added.
    TOwnedPtr<TImageCollection> images(NewObject<TImageCollection>(nullptr));
    images->LastSort = csNone;
    for (const char* name : {"b1", "a1", "c1"})
        AddPicture(images.get(), QStringLiteral("%1.jpg").arg(QLatin1String(name)))->SetImageName(QLatin1String(name));
    TOwnedPtr<TImageCollection> subs(NewObject<TImageCollection>(nullptr));
    for (const char* name : {"Beta", "alpha", "Gamma"}) subs->SubFolders()->Add()->CollectionName = QLatin1String(name);

    // From row 2, "a" does not match c1, so the search wraps past b1 to a1 in row 1; without
    // wrapping it ends with -1. "C" finds c1 and "AL" finds alpha, so case does not matter.
    // Sub-collections are searched in the collection that has no pictures.
    const struct {
        const char* Name;
        TImageCollection* Collection;
        int Start;
        const char* Text;
        bool Wrap;
        int Found;
    } cases[] = {
        {"image, wrap", images.get(), 2, "a", true, 1},
        {"image, no wrap", images.get(), 2, "a", false, -1},
        {"image, from start", images.get(), 0, "C", true, 2},
        {"image, none", images.get(), 0, "x", true, -1},
        {"sub-collection", subs.get(), 0, "AL", true, 1},
        {"sub-collection, wrap", subs.get(), 2, "be", true, 0},
        {"sub-collection, no wrap", subs.get(), 2, "be", false, -1},
    };
    TfraCollectionViewer& viewer = MakeViewer();
    for (const auto& c : cases) {
        viewer.SetCollection(c.Collection, false);
        EXPECT_EQ(viewer.ListView1DataFind(c.Start, QLatin1String(c.Text), c.Wrap), c.Found) << c.Name;
    }
    // Typing in the list moves the focus there.
    viewer.SetCollection(images.get(), false);
    // The search by keyboard starts from the current row. From c1 in row 2 it has to wrap to reach
    // a1 in row 1.
    viewer.ListView1->setCurrentIndex(viewer.ListModel->index(2, 0));
    viewer.ListView1->keyboardSearch(QStringLiteral("a"));
    EXPECT_EQ(viewer.ListView1->currentIndex().row(), 1);
}

// ---- Column widths ------------------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, DamagedStoredColumnWidthsGiveTheDefaults)
{
    const QString section = QStringLiteral("lvColViewer");
    // A missing, non-numeric or negative value gives the default of 200. Zero is a valid width and
    // is kept, so a check for "greater than zero" would be wrong here.
    const struct {
        const char* Name;
        Variant Stored;
        int Width;
    } cases[] = {
        {"missing", Variant(), 200}, {"no number", Variant(QStringLiteral("wide")), 200},
        {"negative", Variant(-5), 200}, {"zero", Variant(0), 0}, {"stored", Variant(321), 321},
    };
    for (const auto& c : cases) {
        // Widths left by an earlier round would hide the case under test, so the nine values are
        // removed first. For the missing case nothing is written afterwards.
        for (int i = 1; i <= 9; ++i) DeleteFromRegistry(section, QStringLiteral("Col%1").arg(i));
        if (!c.Stored.IsEmpty()) WriteToRegistry(section, QStringLiteral("Col1"), c.Stored);
        TfraCollectionViewer viewer;
        EXPECT_EQ(viewer.ColumnWidths().value(0), c.Width) << c.Name;
        // One bad value must not spoil the rest: the other eight columns keep their own defaults.
        EXPECT_EQ(viewer.ColumnWidths().mid(1), QList<int>({100, 100, 100, 200, 100, 50, 50, 50})) << c.Name;
    }
}

TEST_F(CollectionViewerTest, ColumnWidthsAreWrittenOnlyWhenStored)
{
    const QString section = QStringLiteral("lvColViewer");
    for (const bool store : {false, true}) {
        for (int i = 1; i <= 9; ++i) DeleteFromRegistry(section, QStringLiteral("Col%1").arg(i));
        {
            TfraCollectionViewer viewer;
            viewer.StoreColumnSizes = store;
            // Header sections count from 0 and the stored names from 1, so section 4 is Col5.
            viewer.ReportView1->header()->resizeSection(4, 77);
        }
        EXPECT_EQ(ReadStoredNumber(section, QStringLiteral("Col5")), store ? std::optional<int>(77) : std::nullopt)
            << store;
        // Col1 was not resized and is stored all the same with its default of 200. Without
        // StoreColumnSizes neither value exists.
        EXPECT_EQ(ReadStoredNumber(section, QStringLiteral("Col1")), store ? std::optional<int>(200) : std::nullopt)
            << store;
    }
}

// ---- File stamps in local time -------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, FileStampShowsLocalTimeWithDaylightSaving)
{
    // The zone is changed while no reader runs.
    const QByteArray savedTZ = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is remembered separately.
    const bool hadTZ = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes over a changed TZ at this call, here and again when the old value is put
    // back.
    tzset();
    TfraCollectionViewer& viewer = MakeViewer();
    TImageCollection* gallery = MakeGallery(2, 0);
    const struct {
        int Month;
        int LocalHour;
    } cases[] = {{1, 13}, {7, 14}};
    // Half a day added to the date is noon, taken as UTC. Berlin is one hour ahead in January and
    // two in July, so 12:00 shows as 13:00 and 14:00. A fixed offset would get one of the two
    // wrong.
    gallery->Items()->Items(0)->FileStamp = EncodeDate(2026, cases[0].Month, 15) + 0.5;
    gallery->Items()->Items(1)->FileStamp = EncodeDate(2026, cases[1].Month, 15) + 0.5;
    viewer.Options()->ShowUpFolder = false;
    viewer.SetCollection(gallery, false);
    viewer.ShowViewCommand(vsReport);
    QStringList shown, expected;
    for (int i = 0; i < 2; ++i) {
        shown << viewer.ItemText(viewer.ListItemOf(gallery->Items()->Items(i)), vcFileDate);
        expected << DateTimeToStr(EncodeDate(2026, cases[i].Month, 15) + cases[i].LocalHour / 24.0);
    }
    // The viewer and its readers end before the zone is put back, since changing the environment
    // while other threads read it is not allowed.
    Viewer.reset();
    if (hadTZ)
        qputenv("TZ", savedTZ);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_EQ(shown, expected);
}

// ---- Threads --------------------------------------------------------------------------------------------------------

TEST_F(CollectionViewerTest, SwitchingCollectionsWithEightReaders)
{
    // The number of readers is taken from the registry when the viewer is made. The value is
    // removed right after, so that later tests get the usual number.
    WriteToRegistry(QString(), QStringLiteral("ReaderThreadCount"), 8);
    TfraCollectionViewer& viewer = MakeViewer();
    DeleteFromRegistry(QString(), QStringLiteral("ReaderThreadCount"));
    ASSERT_EQ(viewer.ReaderPool()->Count(), 8);
    TImageCollection* folder = MakeFolder();
    TImageCollection* gallery = MakeGallery(12, 2);
    // Even rounds show the folder and odd ones the gallery, every third round passes true as the
    // second argument, and 0 to 3 turns of the event loop follow. Deliveries thus arrive before,
    // during and after a switch, some for a collection no longer shown.
    for (int round = 0; round < 30; ++round) {
        viewer.SetCollection(round % 2 ? gallery : folder, round % 3 == 0);
        for (int i = 0; i < round % 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Round 29 ended on the gallery, so this is a real switch. After all the changes the folder
    // must still be read completely and show its 4 + 12 rows.
    viewer.SetCollection(folder, false);
    ASSERT_TRUE(AllThumbnailsRead(folder));
    EXPECT_EQ(viewer.ListModel->rowCount(), 16);
}

}  // namespace
}  // namespace brs::test
