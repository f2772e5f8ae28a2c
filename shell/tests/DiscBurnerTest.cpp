// The drive component over libisoburn on file pseudo-drives: the medium's state and figures, an image with
// Rock Ridge and Joliet written on libburn's thread, the holding-data state and erasing.
#include "BurnerTestSupport.h"

#include <QThread>

#include <libburn/libburn.h>

namespace brs::test {
namespace {

class DiscBurner : public BurnerFixture {
protected:
    // A burner with the pseudo-drive selected.
    std::unique_ptr<TDiscBurner> NewBurner(const QString& Drive, int64_t Size)
    {
        // The pseudo-drive is registered before the drive layer is initialized, and the tests take
        // the last device listed as the one just added.
        TDiscBurner::AddPseudoDrive(Drive, Size);
        auto burner = std::make_unique<TDiscBurner>();
        EXPECT_TRUE(burner->InitializeDriveLayer());
        const QStringList devices = burner->Devices();
        EXPECT_FALSE(devices.isEmpty());
        // An ASSERT cannot be used in a function that returns a value, so the empty list is
        // guarded by hand before last() is called.
        if (!devices.isEmpty()) EXPECT_TRUE(burner->SelectDevice(devices.last()));
        return burner;
    }
    // Writes the burner's tree; the error text of OnWriteDone.
    static QString Write(TDiscBurner& Burner)
    {
        bool done = false;
        QString error;
        // The handler is set before writing starts, so the end cannot be missed. It refers to
        // locals of this function and must be replaced before the same burner writes again. An
        // empty text means success.
        Burner.OnWriteDone = [&](const QString& Text) {
            done = true;
            error = Text;
        };
        EXPECT_TRUE(Burner.Prepare()) << qPrintable(Burner.LastError());
        EXPECT_TRUE(Burner.StartWriting()) << qPrintable(Burner.LastError());
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return error;
    }
};

TEST(MediumKinds, ProfilesMapToTheKindNumbers)
{
    // Several profiles may share a name without sharing a kind: 0x13 and 0x14 are both DVD-RW, but
    // of kinds 7 and 8. 0x40 is treated as a DVD-ROM, 0xffff as a DVD-RAM, and 0x00 gives kind 0.
    const struct {
        int Profile;
        int Kind;
        const char* Name;
    } cases[] = {
        {0x08, 1, "CD-ROM"},  {0x09, 2, "CD-R"},   {0x0a, 3, "CD-RW"},   {0x10, 4, "DVD-ROM"}, {0x11, 5, "DVD-R"},
        {0x12, 6, "DVD-RAM"}, {0x13, 7, "DVD-RW"}, {0x14, 8, "DVD-RW"},  {0x1a, 10, "DVD+RW"}, {0x1b, 11, "DVD+R"},
        {0xffff, 6, "DVD-RAM"}, {0x40, 4, "DVD-ROM"}, {0x00, 0, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediumKindOfProfile(c.Profile), c.Kind) << c.Profile;
        EXPECT_EQ(MediumKindName(MediumKindOfProfile(c.Profile)), QLatin1String(c.Name)) << c.Profile;
    }
    EXPECT_TRUE(IsCDKind(mkCDRW));
    EXPECT_FALSE(IsCDKind(mkDVDROM));
}

TEST_F(DiscBurner, AnEmptyPseudoDriveIsABlankDvdRamOfTheChosenSize)
{
    // Blocks have 2048 bytes, so 10 * 1048576 bytes make 5120 blocks.
    auto burner = NewBurner(Path("drive.iso"), 10 * 1048576);
    ASSERT_TRUE(burner->TestUnitReady(5000));
    ASSERT_TRUE(burner->ReadDiscInformation());
    EXPECT_EQ(burner->MediumKind(), mkDVDRAM);
    EXPECT_TRUE(burner->Blank());
    EXPECT_TRUE(burner->CanWrite());
    EXPECT_TRUE(burner->IsRecorder());
    EXPECT_EQ(burner->TotalBlocks(), 5120);
    EXPECT_EQ(burner->UsedBlocks(), 0);
    EXPECT_EQ(burner->FreeBlocks(), 5120);
    // Letters are given out from D in the order of the list. The last of n devices has 'D' + n -
    // 1, so a single drive is D and the last of three is F.
    EXPECT_EQ(burner->DriveLetter(), QLatin1Char('D' + burner->Devices().size() - 1));
    EXPECT_EQ(TDiscBurner::AddressOfLetter(burner->DriveLetter()), QStringLiteral("stdio:") + Path("drive.iso"));
}

TEST_F(DiscBurner, WritesAnImageThatXorrisoReadsAndThenHoldsData)
{
    const QString drive = Path("drive.iso");
    auto burner = NewBurner(drive, 10 * 1048576);
    ASSERT_TRUE(burner->ReadDiscInformation());
    const QString a = MakeFile("src/a.bin", 300000, 1);
    const QString b = MakeFile("src/b.bin", 5000, 2);
    burner->ResetFileTree();
    TDiscBurner::TFolder folder = burner->CreateFolder(burner->RootFolder(), QStringLiteral("Photos"));
    ASSERT_TRUE(folder);
    // Folders are found by a path with backslashes and without regard to case.
    EXPECT_EQ(burner->FindFolder(QStringLiteral("\\photos")), folder);
    ASSERT_TRUE(burner->InsertFile(folder, a, QStringLiteral("a.bin")));
    EXPECT_TRUE(burner->FileExists(folder, QStringLiteral("A.BIN")));
    // Names that differ only in case count as the same, so A.bin is refused next to a.bin. A file
    // missing on disk is refused as well. Neither leaves a trace in the tree, as the list of
    // exactly two files in the image shows.
    EXPECT_FALSE(burner->InsertFile(folder, b, QStringLiteral("A.bin")));
    EXPECT_FALSE(burner->InsertFile(folder, Path("src/missing.bin"), QStringLiteral("missing.bin")));
    ASSERT_TRUE(burner->InsertFile(burner->RootFolder(), b, QStringLiteral("b.bin")));
    burner->IdVolume = QStringLiteral("QCD_7");
    EXPECT_EQ(Write(*burner), QString());
    EXPECT_EQ(ImageFiles(drive), (QStringList{QStringLiteral("/Photos/a.bin"), QStringLiteral("/b.bin")}));
    EXPECT_EQ(VolumeId(drive), QStringLiteral("QCD_7"));
    const QString out = Path("out");
    ASSERT_TRUE(Extract(drive, out));
    EXPECT_EQ(Content(out + "/Photos/a.bin"), Content(a));
    EXPECT_EQ(Content(out + "/b.bin"), Content(b));

    // The medium now holds data: no room for a new image, and it is erasable.
    ASSERT_TRUE(burner->ReadDiscInformation());
    EXPECT_FALSE(burner->Blank());
    EXPECT_EQ(burner->FreeBlocks(), 0);
    EXPECT_GT(burner->UsedBlocks(), 0);
    EXPECT_TRUE(burner->Erasable());
}

TEST_F(DiscBurner, ASymbolicLinkIsBurnedAsTheFileItPointsTo)
{
    const QString drive = Path("drive.iso");
    auto burner = NewBurner(drive, 10 * 1048576);
    ASSERT_TRUE(burner->ReadDiscInformation());
    const QString picture = MakeFile("src/picture.jpg", 70000, 3);
    const QString link = Path("src/link.jpg");
    ASSERT_TRUE(QFile::link(picture, link));
    burner->ResetFileTree();
    ASSERT_TRUE(burner->InsertFile(burner->RootFolder(), link, QStringLiteral("link.jpg")));
    EXPECT_EQ(Write(*burner), QString());
    const QString out = Path("out");
    ASSERT_TRUE(Extract(drive, out));
    // The tree gets the content of the link's target under the link's own name. A link kept as
    // such would point to a path that does not exist on another computer.
    EXPECT_FALSE(QFileInfo(out + "/link.jpg").isSymLink());
    EXPECT_EQ(Content(out + "/link.jpg"), Content(picture));
}

TEST_F(DiscBurner, AQuickEraseMakesAWrittenPseudoDriveBlankAgain)
{
    const QString drive = Path("drive.iso");
    auto burner = NewBurner(drive, 10 * 1048576);
    ASSERT_TRUE(burner->ReadDiscInformation());
    burner->ResetFileTree();
    ASSERT_TRUE(burner->InsertFile(burner->RootFolder(), MakeFile("x.bin", 1000), QStringLiteral("x.bin")));
    ASSERT_EQ(Write(*burner), QString());
    ASSERT_TRUE(burner->ReadDiscInformation());
    // The medium must hold data at this point, or the blank state at the end would prove nothing
    // about erasing.
    ASSERT_FALSE(burner->Blank());
    // Error starts as true, so only a handler that reports success can make the check pass.
    bool done = false, error = true;
    burner->OnEraseDone = [&](bool Error) {
        done = true;
        error = Error;
    };
    burner->Erase(true);
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_FALSE(error);
    ASSERT_TRUE(burner->ReadDiscInformation());
    EXPECT_TRUE(burner->Blank());
    EXPECT_EQ(burner->FreeBlocks(), 5120);
}

TEST_F(DiscBurner, AWriteRefusedWhileTheDriveLayerIsBusyStartsOnceItIsFree)
{
    // An uncollected scan makes libburn refuse every write, as a previous job's thread that is still ending
    // does: the write waits, no error is reported, and it is started again until the layer is free. The scan
    // starts while no drive is grabbed (it refuses otherwise) and is given time to finish its work.
    const QString drive = Path("drive.iso");
    auto burner = NewBurner(drive, 10 * 1048576);
    burn::burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan returns 0 while it is under way, a positive number once its result is handed over
    // and a negative one on failure. Until the result is fetched, libburn counts the scan as
    // unfinished business.
    ASSERT_EQ(burn::burn_drive_scan(&infos, &count), 0);
    QThread::msleep(300);
    ASSERT_TRUE(burner->ReadDiscInformation());
    burner->ResetFileTree();
    const QString a = MakeFile("a.bin", 200000, 3);
    ASSERT_TRUE(burner->InsertFile(burner->RootFolder(), a, QStringLiteral("a.bin")));
    bool done = false;
    // The starting text is not empty, so success can only come from the handler.
    QString error = QStringLiteral("not done");
    burner->OnWriteDone = [&](const QString& Text) {
        done = true;
        error = Text;
    };
    ASSERT_TRUE(burner->Prepare()) << qPrintable(burner->LastError());
    ASSERT_TRUE(burner->StartWriting()) << qPrintable(burner->LastError());
    EXPECT_TRUE(burner->Writing());
    // The wait is meant to run out, so its result is not used. The event loop runs meanwhile,
    // giving a premature end or an error the chance to be reported.
    RunUntil([&] { return done; }, 1200);
    EXPECT_FALSE(done) << qPrintable(error);
    int scanned = 0;
    while ((scanned = burn::burn_drive_scan(&infos, &count)) == 0) QThread::msleep(2);
    // The loop has asked until the scan handed over its result, which frees the drive layer. There
    // is a list to release only if the number is positive.
    if (scanned > 0) burn::burn_drive_info_free(infos);
    // StartWriting is not called again: the waiting write has to start by itself while events are
    // served.
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(ImageFiles(drive), QStringList{QStringLiteral("/a.bin")});
    const QString out = Path("out");
    ASSERT_TRUE(Extract(drive, out));
    EXPECT_EQ(Content(out + "/a.bin"), Content(a));
}

}  // namespace
}  // namespace brs::test
