// The burn list and the upload state: entries, folders on the disc, duplicates, adding folders with their
// callback, disc serials, the stored forms assembled by hand, look-ups that follow the lists, stamps across a
// save and load, and saves that fail.
#include "FakeVolumes.h"
#include "ModelTestSupport.h"

#include "foundation/system/omPublic_File.h"

#include <QBuffer>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace brs::test {

namespace {

using Transfer = DataModelTest;

using TBurnList = TOwnedPtr<TBurnFiles>;
TBurnList NewBurnList() { return TBurnList(NewObject<TBurnFiles>()); }
using TUploadState = TOwnedPtr<TFTPFileModel>;
TUploadState NewUploadState() { return TUploadState(NewObject<TFTPFileModel>()); }

// Gives one "folder|file" text per entry, joined by commas in list order, so a single string
// comparison checks the count, the order and both fields. An entry in the disc's root starts with
// a bare "|".
QString FileNames(const TBurnFiles& List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i) names << List.Items(i)->TargetFolder() + "|" + List.Items(i)->FileName();
    return names.join(QLatin1Char(','));
}

// Installs a drive-letter resolver and a volume provider for as long as it lives.
class TFakeDrives {
public:
    // Each setter hands back what was installed before, and that is kept for the destructor. The
    // resolver is swapped first because FOld is declared before FOldVolumes.
    explicit TFakeDrives(TDriveLetterResolver Resolver, std::unique_ptr<TFakeVolumes> Volumes)
        : FOld(SetDriveLetterResolver(std::move(Resolver))), FOldVolumes(SetVolumeProvider(std::move(Volumes)))
    {
    }
    ~TFakeDrives()
    {
        // The former resolver and provider go back first and the cache is cleared last, so that
        // nothing cached while the fakes were installed is used by a later test.
        SetDriveLetterResolver(std::move(FOld));
        SetVolumeProvider(std::move(FOldVolumes));
        ClearMediaCache();
    }

private:
    TDriveLetterResolver FOld;
    std::unique_ptr<TVolumeProvider> FOldVolumes;
};

}  // namespace

// ---- The burn list ----------------------------------------------------------------------------------------

TEST_F(Transfer, TheListsEdgeCases)
{
    // The sizes matter below: a.jpg has 4 bytes, the number some rows expect. c.txt lies in the
    // sub-folder, so one row can leave it out by its mask and another by not descending.
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    Put(img + QStringLiteral("/a.jpg"), "aaaa");
    Put(img + QStringLiteral("/x/b.jpg"), "bb");
    Put(img + QStringLiteral("/x/c.txt"), "c");

    // Actual is a function, so a row does its work only when the loop at the end calls it, with a
    // list of its own. Several results are packed into one text; a bool prints as 1 or 0.
    struct TRow {
        const char* Case;
        std::function<QString()> Actual;
        QString Expected;
    };
    const TRow rows[] = {
        {"a leading and a trailing backslash are dropped",
         [&] {
             TBurnList list = NewBurnList();
             return list->AddFile(QStringLiteral("\\Photos\\2008\\"), img + "/a.jpg", "R")->TargetFolder();
         },
         "Photos\\2008"},
        {"the same file in the folder written in other letters is a duplicate",
         [&] {
             TBurnList list = NewBurnList();
             list->AddFile(QStringLiteral("\\Photos\\2008\\"), img + "/a.jpg", "R");
             // AddFile returns null when the pair of file and folder is already listed. The folder
             // is compared without its outer backslashes and without regard to case, so
             // "photos\2008" meets "Photos\2008" and the count stays 1.
             const bool none = !list->AddFile(QStringLiteral("photos\\2008"), img + "/a.jpg", "S");
             return QStringLiteral("%1 %2").arg(none).arg(list->Count());
         },
         "1 1"},
        {"a file of another letter case is another file",
         [&] {
             TBurnList list = NewBurnList();
             list->AddFile(QStringLiteral("Photos"), img + "/a.jpg", "");
             // Only the folder's letter case is ignored. The file name is compared exactly, and
             // A.jpg gets an entry although no such file was created.
             return QString::number(list->AddFile(QStringLiteral("Photos"), img + "/A.jpg", "") != nullptr);
         },
         "1"},
        {"slashes at either end are dropped too, the size is the file's",
         [&] {
             TBurnList list = NewBurnList();
             TBurnFile* e = list->AddFile(QStringLiteral("/Photos/"), img + "/a.jpg", "");
             // A file that does not exist is still listed, with size 0; AddFile does not refuse
             // it.
             TBurnFile* m = list->AddFile(QString(), img + "/missing.jpg", "");
             return QStringLiteral("%1 %2 %3").arg(e->TargetFolder()).arg(e->FileSize).arg(m->FileSize);
         },
         "Photos 4 0"},
        {"the file on the disc",
         [&] {
             TBurnList list = NewBurnList();
             // Only the last part of the source path, a.jpg, appears in the name on the disc. The
             // source's own folder /img plays no part.
             TBurnFile* e = list->AddFile(QStringLiteral("Photos"), QStringLiteral("/img/a.jpg"), "");
             e->DriveLetter = QLatin1Char('E');
             const QString inFolder = e->TargetFileName();
             // With an empty folder both separators remain, so the root form has two backslashes
             // after the colon. The expected text pins this form.
             e->SetTargetFolder(QString());
             const QString inRoot = e->TargetFileName();
             // A TargetName that is set takes the place of the source's file name. While it is
             // empty, as in the two results before, the name comes from FileName.
             e->TargetName = QStringLiteral("renamed.jpg");
             return inFolder + " " + inRoot + " " + e->TargetFileName();
         },
         "E:\\Photos\\a.jpg E:\\\\a.jpg E:\\\\renamed.jpg"},
        {"a folder's files go below the target folder by their own folder",
         [&] {
             TBurnList list = NewBurnList();
             // The mask keeps c.txt out. x/b.jpg keeps its path relative to the added folder, so
             // its target becomes "Disc\x".
             list->AddFolder(img, QStringLiteral("Disc"), QStringLiteral("*.jpg"), true, nullptr);
             return FileNames(*list);
         },
         "Disc|" + img + "/a.jpg,Disc\\x|" + img + "/x/b.jpg"},
        {"without sub-folders, into the root",
         [&] {
             TBurnList list = NewBurnList();
             // The mask may be a comma-separated list of bare extensions. The slash after the
             // folder must not show up doubled in the entries' names. c.txt fits the mask but lies
             // in x, which is not searched here.
             list->AddFolder(img + "/", QString(), QStringLiteral(".jpg,.txt"), false, nullptr);
             return FileNames(*list);
         },
         "|" + img + "/a.jpg"},
        {"the sort key of upload entries",
         [&] {
             TUploadState state = NewUploadState();
             QStringList keys;
             // The expected keys fit 1000 for each separator, of either kind, plus the length of
             // the name: "a/b/c.htm" has two separators and 9 characters, giving 2009, while
             // "index.htm" gives 9. The state file's name gets 99999999 whatever its folder, so
             // that it sorts behind the others.
             for (const char* name : {"a/b/c.htm", "index.htm", "a\\b\\c.htm", "x/VSK_FTPMODEL.vskftp"}) {
                 TFTPFileItem* e = state->FTPItems()->Add();
                 e->SetFTPFileName(QString::fromLatin1(name));
                 keys << QString::number(e->SortLength());
             }
             return keys.join(' ');
         },
         "2009 9 2009 99999999"},
        {"a remote name differing only in case is the listed entry",
         [&] {
             TUploadState state = NewUploadState();
             TFTPFileItem* listed = state->FTPItems()->Add();
             listed->SetFTPFileName(QStringLiteral("Gallery/Index.htm"));
             listed->ImageItemFileSize = 10;
             // The candidate is created without a collection and so is not itself listed.
             // HasChanged looks up the listed entry by remote name and compares size and stamp
             // with it.
             TOwnedPtr<TFTPFileItem> candidate(NewObject<TFTPFileItem>(nullptr));
             candidate->SetFTPFileName(QStringLiteral("gallery/index.HTM"));
             candidate->ImageItemFileSize = 10;
             const bool same = state->FTPItems()->HasChanged(candidate.get());
             candidate->ImageItemFileSize = 11;
             const bool size = state->FTPItems()->HasChanged(candidate.get());
             candidate->ImageItemFileSize = 10;
             // Stamps count days, so one millisecond is 1 / 86400000. Even this small a difference
             // from the listed stamp of 0 counts as a change; the comparison has no tolerance.
             candidate->ImageItemFileStamp = 1.0 / 86400000.0;  // one millisecond later
             const bool stamp = state->FTPItems()->HasChanged(candidate.get());
             // A remote name that is not listed counts as changed, since there is no entry to
             // compare it with.
             candidate->SetFTPFileName(QStringLiteral("other.htm"));
             return QStringLiteral("%1 %2 %3 %4").arg(same).arg(size).arg(stamp).arg(
                 state->FTPItems()->HasChanged(candidate.get()));
         },
         "0 1 1 1"},
        {"adding a listed local file changes nothing; with force it is listed again",
         [&] {
             TUploadState state = NewUploadState();
             const QString file = img + "/a.jpg";
             TFTPFileItem* first = state->Add(file);
             const bool again = state->Add(file) == nullptr;
             // The fifth argument is the force flag: it skips the check for duplicates, so the
             // same local file now has two entries. FindFile then answers with the later one and
             // FindLocalFileName with the first, which the next lines tell apart.
             TFTPFileItem* forced = state->AddFile(file, nullptr, nullptr, nullptr, true, "1x1", "2x2");
             return QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(again)
                 .arg(state->FTPItems()->Count())
                 .arg(state->FindFile(file) == forced)
                 .arg(state->FTPItems()->FindLocalFileName(file) == first)
                 .arg(first->ImageItemFileSize);
         },
         "1 2 1 1 4"},
    };
    for (const TRow& row : rows) EXPECT_EQ(row.Actual(), row.Expected) << row.Case;
}

// Checks which texts the callback hears and in what order, and that setting Cancel stops the work
// right after that call.
TEST_F(Transfer, AddFolderReportsItsStepsAndStopsWhenCancelled)
{
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Put(img + "/" + name, "x");

    struct TRow {
        const char* Case;
        QString CancelAt;  // the text at which the callback cancels
        // Includes the text at which the callback cancelled, since that text has been heard by
        // then.
        QStringList Heard;
        int Added;
    };
    // A file is reported after its entry is made. Cancelling at b.jpg therefore leaves two
    // entries, a.jpg and b.jpg, and nothing is taken back. Cancelling at either step text comes
    // before the first entry and leaves none.
    const TRow rows[] = {
        {"not cancelled", "", {"searching files...", "adding files...", "a.jpg", "b.jpg", "c.jpg"}, 3},
        {"cancelled at the second file", "b.jpg", {"searching files...", "adding files...", "a.jpg", "b.jpg"}, 2},
        {"cancelled while searching", "searching files...", {"searching files..."}, 0},
        {"cancelled before adding", "adding files...", {"searching files...", "adding files..."}, 0},
    };
    for (const TRow& row : rows) {
        TBurnList list = NewBurnList();
        QStringList heard;
        QList<bool> fromList;
        list->AddFolder(img, QStringLiteral("D"), QStringLiteral("*.jpg"), false,
                        [&](TPersistent* Sender, const QString& Text, bool& Cancel) {
                            heard << Text;
                            fromList << (Sender == list.get());
                            if (Text == row.CancelAt) Cancel = true;
                        });
        EXPECT_EQ(heard, row.Heard) << row.Case;
        EXPECT_EQ(list->Count(), row.Added) << row.Case;
        // The first two texts, the step messages, come from a sender other than the list. From
        // index 2 on the texts are file names and the sender is the list itself.
        for (int i = 0; i < fromList.size(); ++i) EXPECT_EQ(fromList[i], i >= 2) << row.Case << i;
    }

    // A file listed already is not reported again.
    TBurnList list = NewBurnList();
    list->AddFile(QStringLiteral("D"), img + "/b.jpg", "");
    QStringList heard;
    list->AddFolder(img, QStringLiteral("D"), QStringLiteral("*.jpg"), false,
                    [&](TPersistent*, const QString& Text, bool&) { heard << Text; });
    // mid(2) skips the two step messages. b.jpg was turned away as a duplicate, so the callback
    // hears only the two files that were really added, and the count goes from 1 to 3.
    EXPECT_EQ(heard.mid(2), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(list->Count(), 3);
}

TEST_F(Transfer, AddFolderWithoutACallbackKeepsTheDuplicateRule)
{
    // More files than one run of the search, in two folders, so that entries are made while the search goes on
    // (and their sizes read meanwhile, past the duplicates turned away).
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    QStringList files;
    for (int i = 0; i < 300; ++i) {
        // The numbers are padded to three digits so that the order of names is the order of
        // numbers. Sizes run from 1 to 7 bytes and differ between neighbours, so a size given to
        // the entry next to its own would be noticed.
        files << QStringLiteral("%1/%2/IMG_%3.jpg").arg(img, i < 150 ? "a" : "b").arg(i, 3, 10, QLatin1Char('0'));
        Put(files.last(), QByteArray(i % 7 + 1, 'x'));
    }
    // Takes an index into files and gives the disc folder that AddFolder(img, "Disc") must choose
    // for that file.
    const auto folderOf = [](int i) { return QString(i < 150 ? "Disc\\a" : "Disc\\b"); };

    struct TRow {
        const char* Case;
        std::function<void(TBurnFiles&)> Before;  // what the list holds before AddFolder(img, "Disc")
        int Added;                                // entries AddFolder adds
    };
    // A duplicate needs both the same file and the same folder, the folder compared without regard
    // to case. The same files under "Other" therefore turn nothing away and all 300 are added
    // again, while "DISC" turns all of them away.
    const TRow rows[] = {
        {"empty list", [](TBurnFiles&) {}, 300},
        {"the same folder added before", [&](TBurnFiles& l) { l.AddFolder(img, "Disc", "*", true, nullptr); }, 0},
        {"added before into a folder differing in case",
         [&](TBurnFiles& l) { l.AddFolder(img, "DISC", "*", true, nullptr); }, 0},
        {"added before into another folder", [&](TBurnFiles& l) { l.AddFolder(img, "Other", "*", true, nullptr); },
         300},
        // Entries no look-up has seen yet: made through Add and the published properties.
        {"entries never looked up",
         [&](TBurnFiles& l) {
             // The first and last picks lie inside the two folders, and 149 and 150 on either side
             // of the border between them. These four are turned away, leaving 296 to add.
             for (int i : {7, 149, 150, 299}) {
                 TBurnFile* entry = l.Add();
                 entry->SetFileName(files[i]);
                 entry->SetTargetFolder(folderOf(i));
             }
         },
         296},
        {"an entry added under the same file but another folder",
         [&](TBurnFiles& l) { l.AddFile("Disc\\b", files[0], ""); }, 300},
    };
    for (const TRow& row : rows) {
        TBurnList list = NewBurnList();
        row.Before(*list);
        // The entries a row puts in beforehand stay at the front; what AddFolder adds is counted
        // and checked from this index on.
        const int before = list->Count();
        list->AddFolder(img, QStringLiteral("Disc"), QStringLiteral("*"), true, nullptr);
        ASSERT_EQ(list->Count() - before, row.Added) << row.Case;
        // The new entries follow in the search's order, and a look-up afterwards knows each of them.
        for (int i = before, k = 0; i < list->Count(); ++i) {
            while (k < files.size() && files[k] != list->Items(i)->FileName()) ++k;
            // k only moves forward, so an entry out of the search's order would run it to the end
            // and fail here, before files[k] is read out of range. Files turned away are skipped:
            // with file 7 listed before, k goes from 6 to 8.
            ASSERT_LT(k, files.size()) << row.Case << " " << i;
            EXPECT_EQ(list->Items(i)->TargetFolder(), folderOf(k)) << row.Case;
            // Expected from k, not from i, because the two drift apart once duplicates are
            // skipped. File 8 has 2 bytes; had it been given the size of the skipped file 7, it
            // would show 1.
            EXPECT_EQ(list->Items(i)->FileSize, k % 7 + 1) << row.Case << " " << i;  // its own file's size
        }
        // Asks for each file again with its folder in lower case. A null for all 300 shows that
        // the new entries and the ones from before are both known to the look-up, and the count
        // after the loop shows that asking added nothing.
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(list->AddFile(folderOf(i).toLower(), files[i], ""), nullptr) << row.Case << " " << i;
        EXPECT_EQ(list->Count(), before + row.Added) << row.Case;
    }
}

TEST_F(Transfer, AListAtItsMaximumStopsAddFolderKeepingTheEntriesBeforeIt)
{
    // The entries are made ahead on other threads: those that never join go with the search (the sanitizer
    // build tells a leak or a double free).
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    // Three folders, 0 to 2, of 200 files each. The maximum of 250 set below falls inside folder
    // 1, so the list fills up in the middle of a folder with many files still to come.
    for (int i = 0; i < 600; ++i)
        Put(QStringLiteral("%1/%2/IMG_%3.jpg").arg(img).arg(i / 200).arg(i, 3, 10, QLatin1Char('0')), "x");
    // The limit must act the same with and without a callback, so both calls are made with
    // otherwise equal arguments.
    for (const bool withCallback : {false, true}) {
        TBurnList list = NewBurnList();
        list->Max = 250;
        const TBurnProgressCallback callback = [](TPersistent*, const QString&, bool&) {};
        EXPECT_THROW(list->AddFolder(img, QStringLiteral("Disc"), QStringLiteral("*"), true,
                                     withCallback ? callback : nullptr),
                     EXOMError)
            << withCallback;
        // The exception does not undo the work: the 250 entries that fitted stay. The check must
        // stop the test on failure because the next lines read entry 249.
        ASSERT_EQ(list->Count(), 250) << withCallback;
        // Counting from 0, entry 249 is file 249 of the search, in folder 249 / 200 = 1. This
        // shows that the kept entries are the first ones in order, not just any 250.
        EXPECT_TRUE(list->Items(249)->FileName().endsWith(QStringLiteral("/1/IMG_249.jpg")));
        EXPECT_EQ(list->Items(249)->FileSize, 1);
    }
}

// Entries made by AddFolder must behave like those made one by one: they carry their sizes, and
// the check for duplicates follows later changes of file name and folder.
TEST_F(Transfer, FolderEntriesHaveTheirSizesAndFollowRenames)
{
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    Put(img + "/a.jpg", "1234");
    Put(img + "/Sub/b.jpg", "0123456789");
    Put(img + "/Sub/c.jpg", "");
    TBurnList list = NewBurnList();
    list->AddFolder(img, QStringLiteral("\\Disc\\"), QStringLiteral("*.jpg"), true, nullptr);
    QStringList entries;
    for (int i = 0; i < list->Count(); ++i)
        entries << QStringLiteral("%1 %2").arg(list->Items(i)->TargetFolder()).arg(list->Items(i)->FileSize);
    // The files of the folder itself come before those of its sub-folder. The backslashes around
    // "Disc" are dropped before "\Sub" is appended, and the empty file is listed with size 0.
    EXPECT_EQ(entries, (QStringList{"Disc 4", "Disc\\Sub 10", "Disc\\Sub 0"}));
    // The files of one folder share their disc folder's text.
    EXPECT_TRUE(list->Items(1)->TargetFolder().isSharedWith(list->Items(2)->TargetFolder()));

    // An entry made by AddFolder and renamed afterwards is found under its new name only.
    list->Items(1)->SetFileName(img + "/renamed.jpg");
    // The duplicate is recognised by the entry's present name. No file of that name exists on
    // disk, so the answer comes from the list alone.
    EXPECT_EQ(list->AddFile(QStringLiteral("disc\\sub"), img + "/renamed.jpg", ""), nullptr);
    // The old name is free again after the rename, so this makes a new entry and reads the size
    // from the file.
    TBurnFile* again = list->AddFile(QStringLiteral("Disc\\Sub"), img + "/Sub/b.jpg", "");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->FileSize, 10);
    // The same two checks for a changed folder: the new pair is taken, in any letter case, and the
    // old pair is free.
    list->Items(0)->SetTargetFolder(QStringLiteral("Other"));
    EXPECT_EQ(list->AddFile(QStringLiteral("OTHER"), img + "/a.jpg", ""), nullptr);
    EXPECT_NE(list->AddFile(QStringLiteral("Disc"), img + "/a.jpg", ""), nullptr);
    // Three entries from AddFolder plus the two re-added under their old names. The two calls that
    // returned null added nothing.
    EXPECT_EQ(list->Count(), 5);
}

// A folder added to the list brings only its own files: a link to a tree beside it is not followed, one to a
// folder inside it is (each folder once).
TEST_F(Transfer, AddFolderFollowsNoLinkOutOfTheFolder)
{
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    Put(img + "/a.jpg", "1");
    Put(img + "/Sub/b.jpg", "2");
    Put(Scratch.filePath(QStringLiteral("Beside/x.jpg")), "3");
    // Out leads to a folder beside Img, so nothing below it may be listed. In, made next, leads to
    // Sub inside Img and may be followed.
    ASSERT_TRUE(QFile::link(Scratch.filePath(QStringLiteral("Beside")), img + "/Out"));
    ASSERT_TRUE(QFile::link(img + "/Sub", img + "/In"));
    for (const bool startsEmpty : {true, false}) {
        SCOPED_TRACE(startsEmpty ? "into an empty list" : "into a list with entries");
        TBurnList list = NewBurnList();
        if (!startsEmpty) list->AddFile(QStringLiteral("Other"), img + "/a.jpg", "");
        list->AddFolder(img, QStringLiteral("Disc"), QStringLiteral("*.jpg"), true, nullptr);
        QStringList names;
        // Skips the entry put in by hand when there is one, and cuts the folder and its slash off
        // the names.
        for (int i = startsEmpty ? 0 : 1; i < list->Count(); ++i) names << list->Items(i)->FileName().mid(img.size() + 1);
        // In comes before Sub, so the shared folder is entered through the link and its file is
        // named "In/b.jpg". Sub is then the same folder again and is not listed a second time.
        EXPECT_EQ(names, (QStringList{"a.jpg", "In/b.jpg"}));
    }
}

TEST_F(Transfer, EveryEntryOfALargeFolderTreeHasItsOwnSize)
{
    // Enough files for the sizes to be read in several runs on several threads, runs that cross from one folder
    // into the next, a link to a file (its file's size) and a link to nothing (0).
    const QString img = Scratch.filePath(QStringLiteral("Img"));
    QStringList expected;
    for (int i = 0; i < 700; ++i) {
        // Dividing by 230 gives folders f0 to f2 with 230 files each and f3 with the last 10. Four
        // padded digits keep the order of names equal to the order of numbers, which the
        // comparison at the end relies on.
        const QString name = QStringLiteral("%1/f%2/IMG_%3.jpg").arg(img).arg(i / 230).arg(i, 4, 10, QLatin1Char('0'));
        // Sizes go from 0 to 96 and start over, so neighbours always differ and a size that
        // slipped to another entry would show.
        Put(name, QByteArray(i % 97, 'x'));
        expected << QStringLiteral("%1 %2").arg(name).arg(i % 97);
    }
    ASSERT_TRUE(QFile::link(img + "/f0/IMG_0005.jpg", img + "/f3/link.jpg"));
    ASSERT_TRUE(QFile::link(img + "/f0/missing", img + "/f3/lost.jpg"));
    // Both links lie in f3 and sort behind the IMG_ files there, "link" before "lost". The first
    // has the 5 bytes of IMG_0005.jpg.
    expected << img + "/f3/link.jpg 5" << img + "/f3/lost.jpg 0";
    TBurnList list = NewBurnList();
    list->AddFolder(img, QStringLiteral("Disc"), QStringLiteral("*.jpg"), true, nullptr);
    QStringList entries;
    for (int i = 0; i < list->Count(); ++i)
        entries << QStringLiteral("%1 %2").arg(list->Items(i)->FileName()).arg(list->Items(i)->FileSize);
    // Compares names and sizes in order at once: a missing, swapped or repeated entry fails as
    // surely as a wrong size.
    EXPECT_EQ(entries, expected);
}

TEST_F(Transfer, BurnStateResetAndDiscSerials)
{
    TBurnList list = NewBurnList();
    for (const char* name : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) list->AddFile("F", QString::fromLatin1(name), "");
    EXPECT_FALSE(list->HasBurnedFiles());
    EXPECT_TRUE(list->HasUnburnedFiles());
    const struct {
        int Disc;
        char Letter;
        const char* Volume;
    } burned[] = {{1, 'E', "ONE"}, {2, 'F', "TWO"}};
    // Only the first two of the three entries are marked as burned.
    for (int i = 0; i < 2; ++i) {
        TBurnFile* e = list->Items(i);
        e->DiscNumber = burned[i].Disc;
        e->DriveLetter = QLatin1Char(burned[i].Letter);
        e->DiscVolumeName = QString::fromLatin1(burned[i].Volume);
    }
    EXPECT_TRUE(list->HasBurnedFiles());
    EXPECT_TRUE(list->Items(0)->IsBurned());

    {
        // The provider is filled completely before it is handed over, because the move into
        // TFakeDrives gives up this pointer.
        auto volumes = std::make_unique<TFakeVolumes>();
        volumes->Media.push_back({"/media/disc1", mtSwapable, {}, true});
        volumes->Media.back().Info.VolumeSerialNumber = 0x1234;
        volumes->Media.push_back({"/media/disc2", mtSwapable, {}, false});  // not in the drive
        // Lives to the end of this block. The part after the block depends on that: by then the
        // destructor has put the former resolver and provider back.
        const TFakeDrives drives(
            [](QChar Letter) {
                return Letter == QLatin1Char('E') ? QStringLiteral("/media/disc1")
                       : Letter == QLatin1Char('F') ? QStringLiteral("/media/disc2")
                                                    : QString();
            },
            std::move(volumes));
        // A value that is neither 0 nor the fake serial, so that an entry left alone can be told
        // from one that was reset.
        list->Items(1)->DiscSerial = 77;
        // The argument is a disc number, not an index: 1 picks the entry whose DiscNumber is 1,
        // and the serial is read through that entry's drive letter, here E.
        list->UpdateDiscSerial(1);
        EXPECT_EQ(list->Items(0)->DiscSerial, 0x1234);
        EXPECT_EQ(list->Items(1)->DiscSerial, 77);  // another disc: untouched
        list->UpdateDiscSerial(2);
        EXPECT_EQ(list->Items(1)->DiscSerial, 0);  // the volume does not answer
    }
    // Without a resolver no drive answers.
    list->Items(0)->DiscSerial = 5;
    // The serial is set to 0 when no drive answers, not left at the former 5, so an old serial is
    // never taken for a current one.
    list->UpdateDiscSerial(1);
    EXPECT_EQ(list->Items(0)->DiscSerial, 0);

    list->Reset();
    EXPECT_FALSE(list->HasBurnedFiles());
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_EQ(list->Items(i)->DiscNumber, 0);
        // The letter of an entry that is not burned is a blank, not a null character.
        EXPECT_EQ(list->Items(i)->DriveLetter, QLatin1Char(' '));
        EXPECT_TRUE(list->Items(i)->DiscVolumeName.isEmpty());
    }
}

// The look-ups answer as a walk in list order would, whatever happened to the list since.
TEST_F(Transfer, LookUpsFollowTheListsChanges)
{
    // One list goes through renames, an exchange and a free, with a look-up after each kind of
    // change, since an index left behind by any of them would give a wrong answer at the next
    // step.
    TBurnList list = NewBurnList();
    TBurnFile* a = list->AddFile("F", "/p/a.jpg", "");
    TBurnFile* b = list->AddFile("F", "/p/b.jpg", "");
    ASSERT_TRUE(a && b);
    // Renamed directly, through the property engine, moved and freed.
    b->SetFileName(QStringLiteral("/p/a.jpg"));
    // b now has the same file and folder as a, so a has a double although a itself was not
    // touched.
    EXPECT_TRUE(list->IsDuplicate(a));
    b->SetFileName(QStringLiteral("/p/c.jpg"));
    EXPECT_FALSE(list->IsDuplicate(a));
    EXPECT_EQ(list->AddFile("f", "/p/c.jpg", ""), nullptr);
    list->Exchange(0, 1);
    EXPECT_EQ(list->AddFile("F", "/p/a.jpg", ""), nullptr);
    // From here on a points to a freed object and must not be used. Its pair of file and folder is
    // no longer listed, so the next AddFile makes a new entry.
    Free(a);
    EXPECT_NE(list->AddFile("F", "/p/a.jpg", ""), nullptr);

    TUploadState state = NewUploadState();
    TFTPFileItems* items = state->FTPItems();
    // The force flag is needed for the third name, which repeats the first and would otherwise be
    // turned away.
    for (const char* name : {"/w/x.htm", "/w/y.htm", "/w/x.htm"}) state->AddFile(name, nullptr, nullptr, nullptr, true, "", "");
    EXPECT_EQ(items->FindLocalFileName("/w/x.htm"), items->Items(0));
    EXPECT_EQ(state->FindFile("/w/x.htm"), items->Items(2));
    EXPECT_EQ(state->FindFile("/w/X.htm"), nullptr);  // local names compare exactly
    EXPECT_EQ(items->FindFTPFileName("/W/Y.HTM"), items->Items(1));
    // The order is now y, x, x. The last entry for x.htm is still at index 2, so FindFile's answer
    // stays the same.
    items->Exchange(0, 1);
    EXPECT_EQ(state->FindFile("/w/x.htm"), items->Items(2));
    // The order is now x, x, y, with the former last entry at the front. The first match follows
    // the positions in the list, not the order in which the entries were made.
    items->Exchange(0, 2);
    EXPECT_EQ(items->FindLocalFileName("/w/x.htm"), items->Items(0));
    items->Items(1)->SetImageItemGUID(QStringLiteral("{G}"));
    items->Items(1)->SetImageItemFileName(QStringLiteral("/src/y.jpg"));
    EXPECT_EQ(items->FindLocalGUID("{G}"), items->Items(1));
    // An empty GUID finds nothing, although the other entries have no image GUID set and would
    // match by plain comparison.
    EXPECT_EQ(items->FindLocalGUID(""), nullptr);
    EXPECT_EQ(items->FindImageItemFileName("/src/y.jpg"), items->Items(1));
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = QStringLiteral("/src/y.jpg");
    // The image and the entry share only the source file name, so the match is made through it. An
    // empty local name puts no further condition; one that is given must match too, as the next
    // two checks show.
    EXPECT_EQ(items->FindImageItem(image.get(), QString()), items->Items(1));
    EXPECT_EQ(items->FindImageItem(image.get(), items->Items(1)->LocalFileName()), items->Items(1));
    EXPECT_EQ(items->FindImageItem(image.get(), "/w/other.htm"), nullptr);
    EXPECT_EQ(items->FindImageItem(nullptr, QString()), nullptr);
    // Through the property engine, as a script or an assignment sets it.
    SetPropValue(*items->Items(0), QStringLiteral("LocalFileName"), Variant(QStringLiteral("/w/z.htm")));
    EXPECT_EQ(items->FindLocalFileName("/w/z.htm"), items->Items(0));
    // Entry 0 was renamed to z.htm just before, so only one x.htm is left to remove. z.htm and
    // y.htm remain.
    state->Remove("/w/x.htm");
    EXPECT_EQ(items->Count(), 2);
    EXPECT_EQ(state->FindFile("/w/x.htm"), nullptr);
}

// With every key of one hash, the index still answers each key with its own items alone, in list order,
// through keying part of the appended items, removals of keyed and pending items, and a changed key.
TEST_F(Transfer, AnIndexAnswersEachKeyAloneWhenKeysShareTheirHash)
{
    TBurnList list = NewBurnList();
    // The first function reads an item's key, the second is the hash. Since it gives 7 for every
    // key, only the comparison of the keys themselves can keep the items apart.
    TListKeyIndex index([](TListKeyIndex::TItem Item) { return static_cast<const TBurnFile*>(Item)->FileName(); },
                        [](const QString&, size_t) -> size_t { return 7; });
    // The index follows the list as its owner would tell it.
    const auto add = [&](const char* Name) {
        // The entry is announced while it still has no name, and KeyChanged follows once the name
        // is set. The index must therefore cope with a key that changes while the item is still
        // pending.
        TBurnFile* entry = list->Add();
        index.Added(entry, true);
        index.ListChanged();
        entry->SetFileName(QString::fromLatin1(Name));
        index.KeyChanged(entry);
        return entry;
    };
    const auto remove = [&](TBurnFile* Entry) {
        // The index is told before the entry is freed, because it holds the pointer and reads keys
        // through it.
        index.Removed(Entry);
        Free(Entry);
        index.ListChanged();
    };
    const auto items = [](const TListKeyIndex::TBucket& Bucket) {
        return std::vector<TListKeyIndex::TItem>(Bucket.cbegin(), Bucket.cend());
    };
    using TItems = std::vector<TListKeyIndex::TItem>;

    // The elements of a braced list are evaluated from left to right, so the array's order is the
    // list's order, and e[i] stands for entry i in the checks below.
    TBurnFile* e[] = {add("a"), add("b"), add("a"), add("c"), add("b")};
    // Keys the first two of the five pending items and leaves three. KeyedBucket looks only among
    // the keyed ones, so the second "a", e[2], and the only "c" are not found yet.
    index.KeyPending(*list, 2);
    EXPECT_EQ(index.Pending(), 3);
    EXPECT_EQ(items(index.KeyedBucket("a")), TItems{e[0]});
    EXPECT_EQ(items(index.KeyedBucket("b")), TItems{e[1]});
    EXPECT_TRUE(index.KeyedBucket("c").isEmpty());

    const struct {
        const char* Key;
        TItems Expected;
    } all[] = {{"a", {e[0], e[2]}}, {"b", {e[1], e[4]}}, {"c", {e[3]}}, {"z", {}}};
    // Bucket, unlike KeyedBucket, first keys what is still pending, so the answers are complete
    // and the pending count is 0 afterwards. "z" has the same hash as the others and must still
    // come back empty.
    for (const auto& row : all) EXPECT_EQ(items(index.Bucket(*list, row.Key)), row.Expected) << row.Key;
    EXPECT_EQ(index.Pending(), 0);

    remove(e[0]);
    EXPECT_EQ(items(index.Bucket(*list, "a")), TItems{e[2]});
    // A keyed item takes another key: the list is keyed again, in its order.
    e[3]->SetFileName(QStringLiteral("a"));
    index.KeyChanged(e[3]);
    // e[3] stands behind e[2] in the list and so comes second. Its old key "c" has no item left.
    EXPECT_EQ(items(index.Bucket(*list, "a")), (TItems{e[2], e[3]}));
    EXPECT_TRUE(index.Bucket(*list, "c").isEmpty());

    // Pending items, one keyed of two, the other removed before the next look-up.
    TBurnFile* f = add("c");
    TBurnFile* g = add("b");
    // Of the two pending items the earlier one, f, is keyed, so g is still pending when it is
    // removed. The count must then drop to 0 without g ever having been keyed.
    index.KeyPending(*list, 1);
    EXPECT_EQ(index.Pending(), 1);
    remove(g);
    EXPECT_EQ(index.Pending(), 0);
    EXPECT_EQ(items(index.Bucket(*list, "c")), TItems{f});
    EXPECT_EQ(items(index.Bucket(*list, "b")), (TItems{e[1], e[4]}));
}

// ---- Stored forms -------------------------------------------------------------------------------------------

// A new entry of each list, assembled from the stream format and the entries' stream order: empty texts,
// 64-bit and float zeros stay out, ordinal values without a declared default are written.
TEST_F(Transfer, NewEntriesAreTheirGoldenStreams)
{
    TBurnList burn = NewBurnList();
    TBurnFile* entry = burn->Add();
    // The GUID is set to a fixed text so that the bytes can be foretold.
    entry->SetGUID(QStringLiteral("B"));
    TBytes b;
    b.Identity("", "B", "omInserted");
    b.Name("DriveLetter").Str(" ");
    b.Name("DiscNumber").Raw({vaInt8, 0});
    // Compared as spaced hex, so that a failure prints readable bytes.
    EXPECT_EQ(Written(*entry).toHex(' '), b.Data.toHex(' '));

    TUploadState state = NewUploadState();
    state->FTPItems()->Add()->SetGUID(QStringLiteral("F"));
    const QByteArray expected = ModelStream("TFTPFileModel", [](TBytes& m) {
        m.Name("FTPItems").Raw({vaCollection, vaList});
        m.Identity("", "F", "omInserted");
        m.Name("ImageItemDimensions").Str("0x0");
        m.Name("ThumbItemDimensions").Str("0x0");
        m.Name("ImageItemFileSize").Raw({vaInt8, 0});
        m.Raw({0, 0});  // end of the entry, end of the list
    });
    const QString file = Scratch.filePath(QStringLiteral("state.bin"));
    state->Save(file, false);
    EXPECT_EQ(state->ResultCode, 0);
    // The expected stream has a single entry: the state file is added to the list only after the
    // stream is written, so it is not in its own first save.
    EXPECT_EQ(Content(file).toHex(' '), expected.toHex(' '));

    // After the save the state file itself is listed, for the next save.
    ASSERT_EQ(state->FTPItems()->Count(), 2);
    EXPECT_EQ(state->FTPItems()->Items(1)->LocalFileName(), file);
    TUploadState read = NewUploadState();
    read->Load(file, false);
    ASSERT_EQ(read->FTPItems()->Count(), 1);
    EXPECT_EQ(read->FTPItems()->Items(0)->GUID(), "F");
    EXPECT_EQ(read->FTPItems()->Items(0)->ImageItemDimensions, "0x0");
}

TEST_F(Transfer, UntouchedFilesReadUnchangedAfterTheStateIsSavedAndLoaded)
{
    // The slash at the end belongs to the root. Remote names are the local names without this
    // prefix, as in "g/p0.htm".
    const QString root = Scratch.filePath(QStringLiteral("site")) + "/";
    const QString sources = Scratch.filePath(QStringLiteral("src"));
    constexpr int Count = 1000;
    TUploadState state = NewUploadState();
    state->Prepare(root, QStringLiteral("TAG"));
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>());
    TImageGallery* gallery = model->Galleries()->Items(0);
    TImageCollection* collection = gallery->Collections()->Add();
    for (int i = 0; i < Count; ++i) {
        const QString source = Put(sources + QStringLiteral("/img%1.jpg").arg(i), QByteArray(i % 7 + 1, 'x'));
        const QString local = Put(root + QStringLiteral("g/p%1.htm").arg(i), "<html>");
        TImageItem* image = collection->Items()->Add();
        image->FileName = source;
        // Size and stamp are taken from the real source file, because HasOriginalChanged later
        // compares the stored values with the file on disk.
        image->FileSize = uint32_t(SizeOfFile(source));
        image->FileStamp = FileStampGMT(source);
        // Added without force. Each local name is new, so a null here would mean a wrongly
        // reported duplicate.
        ASSERT_TRUE(state->AddFile(local, gallery, collection, image, false, "640x480", "100x75"));
    }
    const QString file = root + QLatin1String(UploadStateFileName);
    state->Save(file, true);
    ASSERT_EQ(state->ResultCode, 0) << state->ResultText.toStdString();
    state->Save(file, true);  // now with the state file listed
    ASSERT_EQ(state->ResultCode, 0) << state->ResultText.toStdString();

    TUploadState read = NewUploadState();
    read->Load(file, true);
    TFTPFileItems* items = read->FTPItems();
    // The first save listed the state file after writing, and the second wrote it as an entry,
    // which accounts for the one beyond Count.
    ASSERT_EQ(items->Count(), Count + 1);
    EXPECT_EQ(items->TemplateTag, "TAG");
    EXPECT_EQ(items->LocalRoot, root);
    EXPECT_FALSE(items->VersionInfo.isEmpty());
    const TFTPFileItem* first = items->Items(0);
    EXPECT_EQ(first->FTPFileName(), "g/p0.htm");
    EXPECT_EQ(first->ImageItemDimensions, "640x480");
    EXPECT_EQ(first->ImageItemCollectionGUID, collection->GUID());
    EXPECT_EQ(first->ImageItemGalleryGUID, gallery->GUID());
    EXPECT_EQ(first->ImageItemGUID(), collection->Items()->Items(0)->GUID());
    int changed = 0;
    for (int i = 0; i < Count; ++i) changed += items->HasOriginalChanged(items->Items(i));
    EXPECT_EQ(changed, 0);

    // One source grows, one gets an older stamp, one local file goes.
    Put(sources + "/img3.jpg", "grown by some bytes");
    // Moves the stamp back by one day. An older stamp counts as a change just as a newer one does.
    ASSERT_TRUE(SetFileStamp(sources + "/img4.jpg", FileStamp(sources + "/img4.jpg") - 1));
    // The source of this entry stays as it was; the missing local file alone makes it count as
    // changed.
    QFile::remove(root + "g/p5.htm");
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(items->HasOriginalChanged(items->Items(i)), i >= 3 && i <= 5) << i;
    EXPECT_TRUE(items->HasOriginalChanged(items->Items(Count)));  // the state file has no source

    // The state file sorts last, shallower files first.
    read->SortByLocation();
    EXPECT_EQ(items->Items(Count)->LocalFileName(), file);
    EXPECT_EQ(items->Items(0)->FTPFileName(), "g/p0.htm");
    EXPECT_EQ(items->Items(1)->FTPFileName(), "g/p1.htm");
    // Names of the same depth are ordered by length first: the ten names p0 to p9 come before p10.
    // Plain text order would put p10 right behind p1.
    EXPECT_EQ(items->Items(10)->FTPFileName(), "g/p10.htm");
    // Sorting moves the entries, so the look-up is tried again afterwards.
    EXPECT_EQ(items->FindLocalFileName(file), items->Items(Count));

    // The local files' sizes now (one is gone).
    EXPECT_EQ(items->FileSizeSum(), (Count - 1) * 6 + int(SizeOfFile(file)));
}

TEST_F(Transfer, TheSizeSumStopsAtTheLargestInteger)
{
    const QString big = Scratch.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 3 << 30 is 3221225472, too large for a 32-bit
        // int. The inner block closes the file before its size is read.
        ASSERT_TRUE(f.resize(int64_t(3) << 30));  // sparse: 3 GB
    }
    TUploadState state = NewUploadState();
    state->Add(big);
    // The sum is held at the largest 32-bit integer instead of wrapping to a negative number.
    EXPECT_EQ(state->FTPItems()->FileSizeSum(), 2147483647);
    state->Add(Put(Scratch.filePath(QStringLiteral("small.bin")), "x"));
    // With the big file's entry pointing to nothing, only the single byte of small.bin is left.
    // The sum is taken anew from the disk at each call and does not stick at the maximum.
    state->FTPItems()->Items(0)->SetLocalFileName(QStringLiteral("/missing"));
    EXPECT_EQ(state->FTPItems()->FileSizeSum(), 1);
}

// Under a file-size limit the save fails: the model reports it, raises nothing, and the old file is whole.
TEST_F(Transfer, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    const QString file = Scratch.filePath(QString::fromLatin1(UploadStateFileName));
    TUploadState state = NewUploadState();
    state->Add(QStringLiteral("/w/a.htm"));
    state->Save(file, false);
    ASSERT_EQ(state->ResultCode, 0);
    const QByteArray before = Content(file);
    // Makes the new state far larger than the 4096 bytes allowed below, so that the save is bound
    // to run into the limit.
    for (int i = 0; i < 2000; ++i) state->AddFile(QStringLiteral("/w/p%1.htm").arg(i), nullptr, nullptr, nullptr, true, "", "");

    // The limit holds for a whole process and cannot be raised again without privileges, so it is
    // set in a child that ends right after the save.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is crossed. Ignored, it lets the
        // write fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            state->Save(file, false);
            // Both are required for a reported failure: a result code other than 0 and a text to
            // go with it.
            if (state->ResultCode == 0 || state->ResultText.isEmpty()) code = 2;
        } catch (...) {
            code = 3;
        }
        // Leaves without running destructors or exit handlers. The child has copies of the
        // parent's objects, and their clean-up could touch files that the parent still needs.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no error reported, 3: the save raised";
    // Read in the parent after the child has ended: the file must have the same bytes as after the
    // first save, not a part of the new state.
    EXPECT_EQ(Content(file), before);
}

// Damaged state files raise a read error and leave the model as it was.
TEST_F(Transfer, DamagedStateFilesLeaveTheModelAsItWas)
{
    TUploadState state = NewUploadState();
    for (int i = 0; i < 5; ++i) state->Add(QStringLiteral("/w/p%1.htm").arg(i));
    const QString good = Scratch.filePath(QStringLiteral("good.bin"));
    state->Save(good, false);
    const QByteArray bytes = Content(good);

    // The second row replaces five bytes in place: 60 are kept, five put in, and the rest follows
    // from 65, so the total size stays the same and only the length read there is wrong.
    const struct {
        const char* Case;
        QByteArray Data;
    } rows[] = {
        {"cut short", bytes.left(bytes.size() / 2)},
        {"a huge text length", bytes.left(60) + QByteArray("\x0C\xFF\xFF\xFF\x7F", 5) + bytes.mid(65)},
        {"not a stream", QByteArray(300, '\x5A')},
    };
    for (const auto& row : rows) {
        TUploadState read = NewUploadState();
        // An entry that was there before the load, to show that a failed load neither clears the
        // list nor adds what it had read by then.
        read->Add(QStringLiteral("/kept.htm"));
        const QString file = Put(Scratch.filePath(QStringLiteral("bad.bin")), row.Data);
        EXPECT_THROW(read->Load(file, false), Exception) << row.Case;
        ASSERT_EQ(read->FTPItems()->Count(), 1) << row.Case;
        // The look-up is checked as well as the count, because it must still lead to the entry
        // that was kept.
        EXPECT_EQ(read->FindFile("/kept.htm"), read->FTPItems()->Items(0)) << row.Case;
    }
}

}  // namespace brs::test
