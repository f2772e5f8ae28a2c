// The image record's medium information (with a fake volume provider) and its file operations on real
// temporary folders, side files included.
#include "FakeVolumes.h"
#include "ModelTestSupport.h"

#include "model/uWallSched_Medium.h"

#include "foundation/system/omPublic_File.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {
namespace {

// The file system defaults to FAT32, so a case that needs a volume without one has to pass "", as
// /media/bare does below.
TVolumeInformation Volume(const char* Label, int32_t Serial, const char* FileSystem = "FAT32")
{
    TVolumeInformation info;
    info.VolumeName = QString::fromLatin1(Label);
    info.VolumeSerialNumber = Serial;
    info.FileSystemName = QString::fromLatin1(FileSystem);
    return info;
}


// Lists a folder's files, hidden ones included and subfolders left out, so a test can compare the
// whole content with a literal list. QDir::Name sorts capitals before small letters and '.' before
// '0': IMG_1.WAV, IMG_1.jpg, IMG_10.XMP.
QStringList Names(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Gives each test two real folders, Src and Dst, below Scratch. The volume provider, UseMediaCache
// and the media cache are process-wide, so whatever a test does to them has to be undone in
// TearDown.
class ImageFilesTest : public DataModelTest {
protected:
    void SetUp() override
    {
        DataModelTest::SetUp();
        // Answers cached by an earlier test would otherwise hide the volumes that this test sets
        // up under the same paths.
        ClearMediaCache();
        Src = Scratch.filePath(QStringLiteral("src"));
        Dst = Scratch.filePath(QStringLiteral("dst"));
        QDir().mkpath(Src);
        QDir().mkpath(Dst);
    }
    void TearDown() override
    {
        // The fixture's own global state is put back before the base class tears down its part,
        // the reverse of the order in SetUp.
        SetVolumeProvider(nullptr);
        UseMediaCache = false;
        ClearMediaCache();
        DataModelTest::TearDown();
    }
    // Hands the fake over to the global provider and keeps a reference to it, through which a test
    // edits Media and counts Reads. The reference is taken before the move, since the pointer is
    // empty afterwards. It must not be used once another provider has been set.
    TFakeVolumes& FakeVolumes()
    {
        auto fake = std::make_unique<TFakeVolumes>();
        TFakeVolumes& ref = *fake;
        SetVolumeProvider(std::move(fake));
        return ref;
    }
    std::unique_ptr<TImageItem> Item(const QString& FileName)
    {
        auto item = std::make_unique<TImageItem>(nullptr);
        item->FileName = FileName;
        return item;
    }
    // An image with side files in mixed case.
    QString ImageWithSides()
    {
        Put(Src + "/IMG_1.WAV", "wav");
        Put(Src + "/IMG_1.XMP", "xmp");
        Put(Src + "/IMG_1.thm", "thm");
        // IMG_10 begins with IMG_1. A search for side files by prefix instead of by the whole base
        // name would take this file along, so the tests check that it stays.
        Put(Src + "/IMG_10.XMP", "another image's side file");
        return Put(Src + "/IMG_1.jpg", "image");
    }
    QString Src, Dst;
};

TEST_F(ImageFilesTest, MediumLoadedByTypeLabelAndSerial)
{
    TFakeVolumes& volumes = FakeVolumes();
    // The label on the stick ends in a blank while the records below store "HOLIDAY", so the
    // comparison has to trim what the volume reports. The false on /media/gone means that it is
    // not present.
    volumes.Media = {{"/fixed", mtFixed, Volume("SYSTEM", 7, "EXT4")},
                     {"/media/stick", mtSwapable, Volume("HOLIDAY ", 0x1234)},
                     {"/media/bare", mtSwapable, Volume("", 0, "")},
                     {"/media/gone", mtSwapable, Volume("GONE", 9), false}};
    // A fixed medium or an empty file name counts as loaded whatever the volume says. A swapable
    // one must be present and carry the stored label, ignoring case. The serial counts only if one
    // is stored: 0x9999 against 0x1234 fails, 0 against 0x1234 passes.
    const struct {
        const char* Case;
        const char* File;
        TMediumType Type;
        const char* Name;
        int32_t Serial;
        bool Loaded;
    } cases[] = {
        {"fixed, file missing", "/fixed/none.jpg", mtFixed, "", 0, true},
        {"fixed though its volume is not mounted", "/media/gone/a.jpg", mtFixed, "", 0, true},
        {"no file name", "", mtSwapable, "X", 1, true},
        {"same label and serial", "/media/stick/a.jpg", mtSwapable, "HOLIDAY", 0x1234, true},
        {"label in other case", "/media/stick/a.jpg", mtSwapable, "holiday", 0x1234, true},
        {"same label, other serial", "/media/stick/a.jpg", mtSwapable, "HOLIDAY", 0x9999, false},
        {"same label, serial not stored", "/media/stick/a.jpg", mtSwapable, "HOLIDAY", 0, true},
        {"relabelled", "/media/stick/a.jpg", mtSwapable, "WORK", 0x1234, false},
        {"no file system and no serial", "/media/bare/a.jpg", mtSwapable, "", 0, false},
        {"medium absent", "/media/gone/a.jpg", mtSwapable, "GONE", 9, false},
    };
    for (const auto& c : cases) {
        auto item = Item(QString::fromLatin1(c.File));
        item->SetMediumType(c.Type);
        item->SetMediumName(QString::fromLatin1(c.Name));
        item->SetMediumSerial(c.Serial);
        EXPECT_EQ(item->MediumLoaded(), c.Loaded) << c.Case;
    }
}

TEST_F(ImageFilesTest, UpdateFileInfoBaseStoresNameAndSerialForRemovableMediaOnly)
{
    TFakeVolumes& volumes = FakeVolumes();
    // The blanks around HOLIDAY must be gone in the record, which is expected to hold the trimmed
    // label.
    volumes.Media = {{"/fixed", mtFixed, Volume("SYSTEM", 7, "EXT4")},
                     {"/media/stick", mtSwapable, Volume(" HOLIDAY ", 0x1234)},
                     {"/media/gone", mtSwapable, Volume("GONE", 9), false}};
    const struct {
        const char* File;
        TMediumType Type;
        const char* Name;
        int32_t Serial;
    } cases[] = {
        {"/fixed/a.jpg", mtFixed, "", 0},
        {"/media/stick/a.jpg", mtSwapable, "HOLIDAY", 0x1234},
        {"/media/gone/a.jpg", mtSwapable, "", 0},  // unplugged: stays swapable
    };
    for (const auto& c : cases) {
        auto item = Item(QString::fromLatin1(c.File));
        // The record starts with the opposite type, an old name, an old serial and a cached hint.
        // Each expected value can therefore only be there because UpdateFileInfoBase wrote it.
        item->SetMediumType(c.Type == mtFixed ? mtSwapable : mtFixed);
        item->SetMediumName(QStringLiteral("old"));
        item->SetMediumSerial(5);
        item->SetHintText(QStringLiteral("cached"));
        item->UpdateFileInfoBase();
        EXPECT_EQ(item->MediumType(), c.Type) << c.File;
        EXPECT_EQ(item->MediumName(), QString::fromLatin1(c.Name)) << c.File;
        EXPECT_EQ(item->MediumSerial(), c.Serial) << c.File;
        EXPECT_TRUE(item->HintText().isEmpty()) << c.File;
    }
    // The free functions follow the same rules as the record: the label is trimmed, an absent
    // volume has serial 0, and an empty path has an empty name.
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/stick/a.jpg")), QStringLiteral("HOLIDAY"));
    EXPECT_EQ(GetVolumeSerial(QStringLiteral("/media/gone/a.jpg")), 0);
    EXPECT_EQ(GetVolumeName(QString()), QString());
}

TEST_F(ImageFilesTest, MediumCacheAnswersUntilCleared)
{
    TFakeVolumes& volumes = FakeVolumes();
    volumes.Media = {{"/media/stick", mtSwapable, Volume("HOLIDAY", 0x1234)}};
    UseMediaCache = true;
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/stick/a.jpg")), QStringLiteral("HOLIDAY"));
    // Changes the label behind the cache's back. The next question concerns another file, b.jpg,
    // so the old answer shows that the cache works per volume and not per file.
    volumes.Media[0].Info.VolumeName = QStringLiteral("WORK");
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/stick/b.jpg")), QStringLiteral("HOLIDAY"));
    // Two questions, one read: the second was answered from the cache.
    EXPECT_EQ(volumes.Reads, 1);
    UseMediaCache = false;  // read afresh, and the cache learns the new label
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/stick/a.jpg")), QStringLiteral("WORK"));
    UseMediaCache = true;
    // Had the uncached read left the cache alone, HOLIDAY would come back here. The count of 2
    // below confirms that this answer needed no further read.
    EXPECT_EQ(GetVolumeName(QStringLiteral("/media/stick/a.jpg")), QStringLiteral("WORK"));
    EXPECT_EQ(volumes.Reads, 2);
}

// The files are looked up twice, first without a scope to get the expected facts and then inside
// one to count the reads. A scope may save reads but must not change an answer.
TEST_F(ImageFilesTest, ALookupScopeGivesEachRecordTheSameMediumFactsFromOneReadPerVolume)
{
    TFakeVolumes& volumes = FakeVolumes();
    volumes.Media = {{"/fixed", mtFixed, Volume("SYSTEM", 7, "EXT4")},
                     {"/media/stick", mtSwapable, Volume(" HOLIDAY ", 0x1234)},
                     {"/media/late", mtSwapable, Volume("LATE", 0x55), false}};
    // The order goes back to /fixed and to the stick after visiting the other. A scope that
    // remembered only the last volume would read four times: fixed, stick, fixed, stick.
    const QStringList files = {"/fixed/a.jpg", "/media/stick/a.jpg", "/media/stick/b.jpg", "/fixed/b.jpg",
                               "/media/stick/sub/c.jpg", "/media/late/a.jpg"};
    struct TFacts {
        TMediumType Type;
        QString Name;
        int32_t Serial;
        bool operator==(const TFacts&) const = default;
    };
    // Makes a new record for each question, so no fact can be carried over from an earlier one.
    auto factsOf = [&](const QString& File) {
        auto item = Item(File);
        item->UpdateFileInfo(true);
        return TFacts{item->MediumType(), item->MediumName(), item->MediumSerial()};
    };
    std::vector<TFacts> unscoped;
    for (const QString& file : files) unscoped.push_back(factsOf(file));
    const int unscopedReads = volumes.Reads;
    // Counting starts again, so that the reads made without a scope do not mix with those made
    // inside it.
    volumes.Reads = 0;
    {
        TVolumeLookupScope scope;
        // A scope opened inside another must neither drop nor repeat what the outer one has
        // learned, or the count below would exceed 2.
        TVolumeLookupScope nested;
        for (int i = 0; i < files.size(); ++i) EXPECT_EQ(factsOf(files[i]), unscoped[i]) << files[i].toStdString();
        EXPECT_EQ(volumes.Reads, 2);  // /fixed and /media/stick once each
        // There are six files, so more than six reads means that without a scope some record reads
        // its volume more than once.
        EXPECT_GT(unscopedReads, 6);
        // A medium that was not mounted is asked again once it is.
        volumes.Media[2].Present = true;
        // Absence is not remembered: the earlier look-up found /media/late missing, and the scope
        // still asks again instead of repeating that answer.
        EXPECT_EQ(factsOf("/media/late/a.jpg"), (TFacts{mtSwapable, "LATE", 0x55}));
        // A known volume keeps its first answer while the scope lives...
        volumes.Media[1].Info.VolumeName = QStringLiteral("WORK");
        EXPECT_EQ(factsOf("/media/stick/a.jpg").Name, QStringLiteral("HOLIDAY"));
    }
    // ... and is read afresh after it.
    EXPECT_EQ(factsOf("/media/stick/a.jpg").Name, QStringLiteral("WORK"));
}

// These folders do not exist, so there is no mounted volume to ask and the path alone has to
// decide. Below /media, /run/media and /mnt a missing folder counts as swapable, elsewhere as
// fixed.
TEST_F(ImageFilesTest, SystemVolumesTreatAMissingFolderAsAnUnpluggedMedium)
{
    TSystemVolumeProvider system;
    EXPECT_EQ(system.MediumType(QStringLiteral("/media/no-such-stick-29/a.jpg")), mtSwapable);
    EXPECT_EQ(system.MediumType(QStringLiteral("/run/media/u/no-such-stick-29/a.jpg")), mtSwapable);
    EXPECT_EQ(system.MediumType(QStringLiteral("/mnt/no-such-stick-29/a.jpg")), mtSwapable);
    EXPECT_EQ(system.MediumType(QStringLiteral("/no-such-folder-29/a.jpg")), mtFixed);
    // /mediaX begins with the same letters as /media but is another folder, so the comparison must
    // be made on whole folder names.
    EXPECT_EQ(system.MediumType(QStringLiteral("/mediaX/no-such-29/a.jpg")), mtFixed);
    TMediumType type = mtFixed;
    TVolumeInformation info;
    EXPECT_FALSE(VolumeInformation(QStringLiteral("/media/no-such-stick-29/a.jpg"), type, info));
    // This test creates no a.jpg. The mount point of a file that does not exist is still found,
    // here that of the existing folder around it.
    EXPECT_FALSE(system.MountPoint(Scratch.filePath(QStringLiteral("a.jpg"))).isEmpty());

    auto item = Item(QStringLiteral("/media/no-such-stick-29/a.jpg"));
    // No fake is installed here, so the record works with the real volumes and must come to the
    // same result: swapable and not loaded.
    item->UpdateFileInfoBase();
    EXPECT_EQ(item->MediumType(), mtSwapable);
    EXPECT_FALSE(item->MediumLoaded());
}

TEST_F(ImageFilesTest, AnAbsentMediumTouchesNothing)
{
    const QString image = ImageWithSides();
    // A side file already at the target, which a move or copy that overwrites would replace. Its
    // presence makes such a write possible to notice.
    Put(Dst + "/IMG_1.XMP", "target xmp");
    TFakeVolumes& volumes = FakeVolumes();
    // The files really exist on disk and only the provider reports their volume as absent. Nothing
    // but the medium check can stop the operations below.
    volumes.Media = {{Scratch.path(), mtSwapable, Volume("STICK", 3), false}};
    auto item = Item(image);
    item->SetMediumType(mtSwapable);
    // The stored label equals the volume's, so absence and not a wrong label is what makes the
    // medium count as not loaded.
    item->SetMediumName(QStringLiteral("STICK"));
    const QStringList before = Names(Src), beforeDst = Names(Dst);
    ::chmod(QFile::encodeName(image).constData(), 0644);

    EXPECT_FALSE(item->MoveFile(Dst + "/IMG_1.jpg", true));
    EXPECT_FALSE(item->CopyFile(Dst + "/IMG_1.jpg", true, false));
    EXPECT_FALSE(item->CopyFile(Dst + "/IMG_1.jpg", true, true));
    EXPECT_FALSE(item->RenameFile(Src + "/IMG_2.jpg"));
    EXPECT_FALSE(item->DeleteFile(false, false));
    EXPECT_FALSE(item->FileReadOnly(true));
    // No result is checked for these last two calls. What they did, or did not do, shows in the
    // folder listings and the image content compared below.
    item->DeleteFromDisk(false);
    item->StoreImage(Dst + "/stored.jpg");

    EXPECT_EQ(Names(Src), before);
    EXPECT_EQ(Names(Dst), beforeDst);
    EXPECT_EQ(Content(image), QByteArray("image"));
    // The image was made writable before the calls, so a write bit that is still set shows that
    // FileReadOnly(true) changed nothing.
    EXPECT_TRUE(QFileInfo(image).isWritable());
}

TEST_F(ImageFilesTest, MoveTakesTheSideFilesAndReplacesOnesAtTheTarget)
{
    const QString image = ImageWithSides();
    Put(Dst + "/IMG_1.xmp", "old target xmp");  // another spelling: kept, its content replaced
    auto item = Item(image);
    ASSERT_TRUE(item->MoveFile(Dst + "/IMG_1.jpg", true));
    // Image and three side files have left together, while the file of IMG_10 stays.
    EXPECT_EQ(Names(Src), QStringList{"IMG_10.XMP"});
    // The moved IMG_1.XMP took over the spelling IMG_1.xmp found at the target. A second file
    // differing only in case would leave two candidates for one image's side file.
    EXPECT_EQ(Names(Dst), (QStringList{"IMG_1.WAV", "IMG_1.jpg", "IMG_1.thm", "IMG_1.xmp"}));
    EXPECT_EQ(Content(Dst + "/IMG_1.xmp"), QByteArray("xmp"));
    EXPECT_EQ(Content(Dst + "/IMG_1.thm"), QByteArray("thm"));
    EXPECT_EQ(item->FileName, image);  // the caller sets the new name

    // Onto itself, or from a missing file: refused, nothing lost.
    auto moved = Item(Dst + "/IMG_1.jpg");
    // Source and target are one file here. Clearing the target before moving would destroy the
    // single copy, so the call has to notice this first.
    EXPECT_FALSE(moved->MoveFile(Dst + "/IMG_1.jpg", true));
    EXPECT_FALSE(Item(Src + "/none.jpg")->MoveFile(Dst + "/none.jpg", true));
    EXPECT_EQ(Content(Dst + "/IMG_1.jpg"), QByteArray("image"));
}

TEST_F(ImageFilesTest, CopyKeepsTheSourceAndReplacesTheTarget)
{
    const QString image = ImageWithSides();
    Put(Dst + "/B.jpg", "old image");
    Put(Dst + "/B.XMP", "old target xmp");
    // The second round finds what the first one left in Dst, so all four targets exist by then and
    // must be replaced, not added to under other names.
    for (const bool shell : {false, true}) {
        auto item = Item(image);
        // The second argument is the silent flag and the third chooses the shell. Being silent,
        // neither round needs a scripted answer.
        ASSERT_TRUE(item->CopyFile(Dst + "/B.jpg", true, shell)) << shell;
        EXPECT_EQ(Names(Src), (QStringList{"IMG_1.WAV", "IMG_1.XMP", "IMG_1.jpg", "IMG_1.thm", "IMG_10.XMP"}));
        // Side files take the target's base name and keep the spelling of their own extension:
        // IMG_1.WAV becomes B.WAV, IMG_1.thm becomes B.thm.
        EXPECT_EQ(Names(Dst), (QStringList{"B.WAV", "B.XMP", "B.jpg", "B.thm"}));
        EXPECT_EQ(Content(Dst + "/B.jpg"), QByteArray("image"));
        EXPECT_EQ(Content(Dst + "/B.XMP"), QByteArray("xmp"));
    }
    // Through the shell and not silent: the question is asked, and "no" leaves the target alone.
    Put(Dst + "/B.jpg", "kept");
    TScriptedMessageDialogs dialogs;
    dialogs.Press(mbNo);
    // Sends message dialogs to the script while it lives, so the question from CopyFile is
    // answered with "no" instead of waiting for a user.
    TMessageDialogsScope scope(&dialogs);
    EXPECT_FALSE(Item(image)->CopyFile(Dst + "/B.jpg", false, true));
    EXPECT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(Content(Dst + "/B.jpg"), QByteArray("kept"));
}

TEST_F(ImageFilesTest, ACopyThatFailsMidwayLeavesTheTargetAsItWas)
{
    // 256 KiB is four times the limit set in the child below, so the copy starts normally and
    // breaks off part of the way.
    const QString image = Put(Src + "/big.jpg", QByteArray(256 * 1024, 'x'));
    const QString target = Put(Dst + "/big.jpg", "the user's file");
    // The size limit applies to a whole process, and an ordinary process cannot raise a lowered
    // hard limit again. A child takes it on, so the test program keeps its own limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is the largest file the child may write. With SIGXFSZ ignored above, writing past
        // it returns an error instead of ending the process, so CopyFile gets the chance to clean
        // up and report.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves through _exit with the result as its status. That skips destructors and
        // exit handlers, so the child does not remove the Scratch folder that the parent goes on
        // using.
        auto item = std::make_unique<TImageItem>(nullptr);
        item->FileName = image;
        ::_exit(item->CopyFile(target, true, false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child. A crash is thereby told apart from a failure that
    // CopyFile reported.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // reported as a failure
    // A copy written straight into the target would have left up to 64 KiB of 'x' here.
    EXPECT_EQ(Content(target), QByteArray("the user's file"));
    EXPECT_EQ(Content(image), QByteArray(256 * 1024, 'x'));
}

TEST_F(ImageFilesTest, RenameTakesTheSideFilesAlongAndHonoursCase)
{
    const QString image = ImageWithSides();
    auto item = Item(image);
    EXPECT_TRUE(item->RenameFile(image));  // the same name: nothing to do
    ASSERT_TRUE(item->RenameFile(Src + "/img_1.JPG"));  // case only: renamed
    // The side files follow the new base name, case included, but keep their extensions: IMG_1.WAV
    // becomes img_1.WAV although the image's extension changed to JPG.
    EXPECT_EQ(Names(Src), (QStringList{"IMG_10.XMP", "img_1.JPG", "img_1.WAV", "img_1.XMP", "img_1.thm"}));
    // RenameFile leaves the record's name as it was, like MoveFile. That is why the next step
    // makes a new record for the new name.
    EXPECT_EQ(item->FileName, image);

    auto renamed = Item(Src + "/img_1.JPG");
    Put(Src + "/other.jpg", "other image");
    EXPECT_FALSE(renamed->RenameFile(Src + "/other.jpg"));  // taken by another file
    EXPECT_EQ(Content(Src + "/other.jpg"), QByteArray("other image"));
    EXPECT_FALSE(Item(Src + "/none.jpg")->RenameFile(Src + "/none2.jpg"));

    // A bare name renames within the image's folder.
    ASSERT_TRUE(renamed->RenameFile(QStringLiteral("b.jpg")));
    // The bare name "b.jpg" was taken relative to Src, not to the process's current folder, and
    // the side files went with it.
    EXPECT_EQ(Names(Src), (QStringList{"IMG_10.XMP", "b.WAV", "b.XMP", "b.jpg", "b.thm", "other.jpg"}));
}

TEST_F(ImageFilesTest, DeleteMarksTheRecordAndTrashesImageAndSideFiles)
{
    const QString image = ImageWithSides();
    const QString data = Scratch.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    // Null if the variable was not set, which differs from set but empty. The last line of the
    // test relies on this to restore either state.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The home trash lies below XDG_DATA_HOME, so this moves it into Scratch and keeps the test's
    // files out of the real user's trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));

    // The confirmation sees the record marked as being deleted.
    struct TWatching : TScriptedMessageDialogs {
        TImageItem* Item = nullptr;
        QString Seen;
        TModalResult ShowMessageDialog(const TMessageDialogRequest& Request) override
        {
            // The mark exists only while DeleteFile runs, so it has to be read at the moment the
            // question is asked.
            Seen = Item->Remark;
            return TScriptedMessageDialogs::ShowMessageDialog(Request);
        }
    } dialogs;
    auto item = Item(image);
    item->Remark = QStringLiteral("note");
    dialogs.Item = item.get();
    dialogs.Press(mbYes);
    {
        TMessageDialogsScope scope(&dialogs);
        ASSERT_TRUE(item->DeleteFile(true, true));
    }
    EXPECT_EQ(dialogs.Seen, QStringLiteral("InDel"));
    // The mark is cleared, not exchanged for the earlier text: the remark ends up empty although
    // it was "note" before the call.
    EXPECT_TRUE(item->Remark.isEmpty());
    EXPECT_EQ(Names(Src), QStringList{"IMG_10.XMP"});

    QProcess list;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    list.setProcessEnvironment(env);
    list.start(QStringLiteral("trash-list"), {});
    // Also false if the program could not be started, hence the message naming the package.
    ASSERT_TRUE(list.waitForFinished(60000)) << "trash-list (Debian package trash-cli) is needed";
    const QString listed = QString::fromUtf8(list.readAllStandardOutput());
    // trash-list prints the path each entry was deleted from, so the full source path of all four
    // files can be looked for.
    for (const char* name : {"IMG_1.jpg", "IMG_1.WAV", "IMG_1.XMP", "IMG_1.thm"})
        EXPECT_TRUE(listed.contains(Src + "/" + name)) << name << "\n" << listed.toStdString();
    EXPECT_FALSE(listed.contains(QLatin1String("IMG_10")));

    // "No" to the question: nothing deleted, the mark gone all the same.
    const QString second = Put(Src + "/keep.jpg", "keep");
    auto kept = Item(second);
    TScriptedMessageDialogs no;
    no.Press(mbNo);
    {
        TMessageDialogsScope scope(&no);
        EXPECT_FALSE(kept->DeleteFile(true, true));
    }
    EXPECT_TRUE(kept->Remark.isEmpty());
    EXPECT_EQ(Content(second), QByteArray("keep"));

    // Without the trash, through DeleteFromDisk.
    Put(Src + "/keep.Thm", "thm");
    kept->DeleteFromDisk(false);
    // The side file keep.Thm went with its image in spite of the mixed case of its extension. What
    // remains is the file of IMG_10 from the start of the test.
    EXPECT_EQ(Names(Src), QStringList{"IMG_10.XMP"});
    // Later tests run in the same process and would otherwise go on using the data folder set
    // here.
    if (oldData.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(ImageFilesTest, ARecordNamingAFolderNeverDeletesItsContent)
{
    Put(Src + "/album/a.jpg", "a");
    Put(Src + "/album/inner/b.jpg", "b");
    ASSERT_TRUE(QFile::link(Src + "/album", Src + "/link"));
    // Static because qInstallMessageHandler takes a plain function pointer. The lambda may
    // therefore capture nothing and can reach only variables that are not locals of the running
    // call.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Type == QtWarningMsg) warnings << Text;
    });
    // Puts the former handler back on every way out of the test. It captures the pointer by value,
    // so it depends on no other local.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const struct {
        const char* Name;
        // With a slash at the end, the part after the last slash is empty. The folder has to be
        // recognised in this spelling too.
        QString FileName;
        bool ToTrash;
    } folders[] = {{"folder", Src + "/album", false}, {"folder with a slash", Src + "/album/", false}};
    for (const auto& c : folders) {
        SCOPED_TRACE(c.Name);
        warnings.clear();
        auto item = Item(c.FileName);
        EXPECT_FALSE(item->DeleteFile(false, c.ToTrash));
        // Counted before DeleteFromDisk runs, so exactly one warning must come from DeleteFile
        // itself. The list is cleared for each case to keep the count separate.
        EXPECT_EQ(warnings.filter(QStringLiteral("is a folder")).size(), 1) << warnings.join(" | ").toStdString();
        item->DeleteFromDisk(c.ToTrash);
        EXPECT_EQ(Content(Src + "/album/a.jpg"), QByteArray("a"));
        EXPECT_EQ(Content(Src + "/album/inner/b.jpg"), QByteArray("b"));
    }
    // A link to a folder goes as a link; the folder stays.
    auto link = Item(Src + "/link");
    // The link's target is the folder refused above. Deleting must act on the link itself, because
    // following it would reach the album's files.
    EXPECT_TRUE(link->DeleteFile(false, false));
    EXPECT_FALSE(QFileInfo(Src + "/link").isSymLink());
    EXPECT_EQ(Content(Src + "/album/inner/b.jpg"), QByteArray("b"));
}

TEST_F(ImageFilesTest, FileReadOnlyBothWays)
{
    const QString image = ImageWithSides();
    auto item = Item(image);
    // Returns the permission bits alone. The structure starts zeroed, so a file that cannot be
    // examined gives 0.
    auto mode = [](const QString& f) {
        struct stat st {};
        ::stat(QFile::encodeName(f).constData(), &st);
        return st.st_mode & 0777;
    };
    ::chmod(QFile::encodeName(image).constData(), 0666);
    ASSERT_TRUE(item->FileReadOnly(true));
    // 0222 covers the write bits of owner, group and others. All three must be gone from the image
    // and its side files, which takes the image from 0666 to 0444.
    for (const char* name : {"IMG_1.jpg", "IMG_1.WAV", "IMG_1.XMP", "IMG_1.thm"})
        EXPECT_EQ(mode(Src + "/" + name) & 0222, 0u) << name;
    EXPECT_EQ(mode(image), 0444u);
    EXPECT_NE(mode(Src + "/IMG_10.XMP") & 0200, 0u);
    ASSERT_TRUE(item->FileReadOnly(false));
    // Going back gives write permission to the owner alone. The image had 0666 at the start but
    // does not regain the write bits of group and others.
    for (const char* name : {"IMG_1.jpg", "IMG_1.WAV", "IMG_1.XMP", "IMG_1.thm"})
        EXPECT_EQ(mode(Src + "/" + name) & 0222, 0200u) << name;
    EXPECT_FALSE(Item(Src + "/none.jpg")->FileReadOnly(true));
}

TEST_F(ImageFilesTest, UpdateFileInfoReadsSizeStampAndMedium)
{
    const QString image = Put(Src + "/a.jpg", QByteArray(1500, 'x'));
    auto item = Item(image);
    item->SetMediumName(QStringLiteral("old"));
    item->SetMediumSerial(5);
    item->UpdateFileInfo(true);
    EXPECT_EQ(item->FileSize, 1500u);
    EXPECT_EQ(item->FileStamp, FileStampGMT(image));
    EXPECT_NE(item->FileStamp, 0.0);
    // The type is taken from a volume that has a serial number; the stored one stays otherwise.
    TVolumeInformation volume;
    ASSERT_TRUE(GetVolumeInformation(Src, volume));
    // The result depends on the machine the test runs on, so the expected type is worked out from
    // the real volume. Without a serial number the new record keeps its type, mtFixed.
    const TMediumType type = volume.VolumeSerialNumber != 0 ? GetMediumType(Src) : mtFixed;
    EXPECT_EQ(item->MediumType(), type);
    // A fixed medium is stored without name and serial, so the "old" and 5 set above must be
    // cleared in that case as well.
    EXPECT_EQ(item->MediumName(), type == mtFixed ? QString() : volume.VolumeName.trimmed());
    EXPECT_EQ(item->MediumSerial(), type == mtFixed ? 0 : volume.VolumeSerialNumber);

    // The photo date and dimensions are asked again unless kept.
    int asked = 0;
    // Counts how often the photo date is looked up. The date 40000 differs from the 30000 stored
    // below, which shows whether the answer was taken over.
    ImageItemHooks().DeterminePhotoDate = [&](TImageItem&) { ++asked; return TDateTime(40000); };
    ImageItemHooks().ImageDimensions = [](TImageItem&) { return QStringLiteral("640x480"); };
    item->SetPhotoDate(30000);
    // The argument true keeps the stored photo date, so the hook is not called. With false,
    // further down, it is called once.
    item->UpdateFileInfo(true);
    EXPECT_EQ(asked, 0);
    item->UpdateFileInfo(false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(item->CleanExifPhotoDate(), 40000.0);
    EXPECT_EQ(item->ImageSize, QStringLiteral("640x480"));

    // A missing file: size and stamp 0, the metadata not asked.
    auto missing = Item(Src + "/none.jpg");
    // Starts with a size that is not 0, so the 0 expected below must have been written by the
    // call.
    missing->FileSize = 9;
    missing->UpdateFileInfo(false);
    EXPECT_EQ(missing->FileSize, 0u);
    EXPECT_EQ(missing->FileStamp, 0.0);
    // Still 1 although the call passed false: for a missing file the date hook is not reached.
    EXPECT_EQ(asked, 1);

    // 4 GiB and more are stored as 4294967295.
    const QString sparse = Put(Src + "/huge.tif", "");
    // 4 << 30 is 4294967296, one more than 32 bits can hold. The cast comes first because the
    // shift would overflow an int. Resizing an empty file makes a sparse one where the file system
    // supports it, so little disk space is used.
    ASSERT_TRUE(QFile::resize(sparse, qint64(4) << 30));
    auto huge = Item(sparse);
    huge->UpdateFileInfo(true);
    // Cutting the size to 32 bits would give 0, the value stored for a missing file, so the
    // largest value is kept instead.
    EXPECT_EQ(huge->FileSize, 4294967295u);
}

}  // namespace
}  // namespace brs::test
