// The pool and the checker under load from the GUI thread (run it under ThreadSanitizer): eight readers over
// 200 JPEG files while the GUI thread moves, removes, cancels, clears, changes settings and restarts the
// checker, whose reports queue on the pool from its own thread; the pool is destroyed while it reads. Eight
// readers switched between two collections, as the viewer switches them, deliver only the current one's.
#include "ShellTestSupport.h"

#include "shell/uChecker.h"

#include <atomic>
#include <map>
#include <set>
#include <memory>

namespace brs::test {
namespace {

using ReaderStressTest = ShellTest;

TEST_F(ReaderStressTest, GuiThreadWorksThePoolWhileEightReadersRead)
{
    TOwnedPtr<TImageCollection> folder(NewObject<TImageCollection>(nullptr));
    folder->SetFromExplorer(true);
    std::vector<TImageItem*> images;
    for (int i = 0; i < 200; ++i) {
        TImageItem* image = folder->Items()->Add();
        image->FileName = WriteBytes(Scratch.path() + QStringLiteral("/s%1.jpg").arg(i), JpegBytes(48 + i % 7, 36));
        image->SetGUID(NewGUID());
        images.push_back(image);
    }
    QSet<QString> known;
    for (TImageItem* image : images) known.insert(image->GUID());

    auto delivered = std::make_shared<int>(0);
    auto strangers = std::make_shared<int>(0);
    auto pool = std::make_unique<TReaderList>(
        tpNormal, 8, false,
        [delivered, strangers, known](TImageItem* Image, TCatalogItem*, uint8_t) {
            ++*delivered;
            if (!known.contains(Image->Remark)) ++*strangers;
        },
        120, false, false);
    auto checker = std::make_unique<TChecker>();
    TReaderList* target = pool.get();
    checker->OnReport = [target](const TCheckedImage& Image, uint8_t Pass) {
        TReaderItem item;
        item.GUID = Image.GUID;
        item.FileName = Image.Facts.FileName;
        item.Pass = Pass;
        target->QueueItem(item);
    };
    checker->OnEnd = [target](TChecker*) { target->ResumeReaders(); };

    for (int round = 0; round < 12; ++round) {
        for (TImageItem* image : images) pool->QueueItem(image, round % 2, false);
        pool->ResumeReaders();
        checker->Restart(folder.get(), uint8_t(round % 2));
        for (int step = 0; step < 20; ++step) {
            QCoreApplication::processEvents();
            TImageItem* image = images[static_cast<size_t>((round * 37 + step * 11) % 200)];
            switch ((round + step) % 7) {
            case 0: pool->MoveToFront(image); break;
            case 1: pool->RemoveItem(image); break;
            case 2: pool->SetThumbSize(60 + step); break;
            case 3: pool->SetHotReading(step % 2 == 0); break;
            case 4: pool->CancelQueues(false); break;
            case 5: pool->SetExifOrientated(step % 3 == 0); break;
            default: pool->QueuedCount(); break;
            }
        }
        if (round % 4 == 3) pool->ClearQueues();
        if (round % 5 == 4) pool->WaitUntilIdle();
    }
    for (TImageItem* image : images) pool->QueueItem(image, 1, false);
    pool->ResumeReaders();
    ASSERT_TRUE(RunUntil([&] { return *delivered > 0; }));
    checker->Abort();
    checker.reset();
    pool.reset();
    const int seen = *delivered;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(*delivered, seen);
    EXPECT_EQ(*strangers, 0);
}

// The viewer's switch: the queues cleared, then every image of the other collection queued. Some switches
// come while the readers are in the middle of the old collection, some once it is read. After a switch
// returned, only images of the new collection arrive, each with its own file and a thumbnail.
TEST_F(ReaderStressTest, EightReadersSwitchedBetweenCollectionsDeliverOnlyTheCurrentOne)
{
    std::vector<TImageItem*> collections[2];
    std::map<QString, std::pair<int, QString>> files;  // GUID: collection and file
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 40; ++i) {
            TImageItem* image = NewImage(QStringLiteral("c%1-%2.jpg").arg(c).arg(i), 40 + 30 * c + i % 9, 30);
            collections[c].push_back(image);
            files[image->GUID()] = {c, image->FileName};
        }
    int current = 0;
    QStringList faults;
    std::set<QString> seen;  // of the current collection since it became current
    TReaderList pool(tpNormal, 8, false,
                     [&](TImageItem* Image, TCatalogItem*, uint8_t) {
                         const auto it = files.find(Image->Remark);
                         if (it == files.end() || it->second.first != current)
                             faults << QStringLiteral("%1 delivered while collection %2 is shown").arg(Image->Remark).arg(current);
                         else if (Image->FileName != it->second.second)
                             faults << Image->FileName + QStringLiteral(" delivered for ") + it->second.second;
                         else if (Image->ThumbStream.isEmpty())
                             faults << QStringLiteral("no thumbnail for ") + Image->FileName;
                         else
                             seen.insert(Image->Remark);
                     },
                     120, false, false);
    const auto show = [&](int Collection) {
        pool.ClearQueues();
        current = Collection;
        seen.clear();
        for (TImageItem* image : collections[Collection]) pool.QueueItem(image, 0, false);
        pool.ResumeReaders();
    };
    for (int round = 0; round < 40; ++round) {
        show(round % 2);
        if (round % 5 == 4) {
            ASSERT_TRUE(Settle(pool));
            EXPECT_TRUE(RunUntil([&] { return seen.size() == collections[current].size(); }, 10000)) << "round " << round;
        } else {
            for (int step = 0; step < round % 4; ++step) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
    }
    show(1);
    ASSERT_TRUE(Settle(pool));
    EXPECT_TRUE(RunUntil([&] { return seen.size() == collections[1].size(); }, 10000));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace brs::test
