// The pool and the checker under load from the GUI thread (run it under ThreadSanitizer): eight readers over
// 200 JPEG files while the GUI thread moves, removes, cancels, clears, changes settings and restarts the
// checker, whose reports queue on the pool from its own thread; the pool is destroyed while it reads.
#include "ShellTestSupport.h"

#include "shell/uChecker.h"

#include <atomic>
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

}  // namespace
}  // namespace brs::test
