// Copy and paste of images and sub-collections through the text form of an image model: the text a copy
// writes, pastes between folder and gallery collections in a scratch tree (files, side files, names taken,
// read-only and vanished sources, a cut pasted twice, a catalogue target), hostile texts, and a move to
// another file system that fails midway.
#include "ShellTestSupport.h"
#include "testing/FileSizeLimit.h"

#include "shell/uCollectionClipboard.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Model.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>

#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {
namespace {

// A host that notes what the paste told it.
class TRecordingHost : public TPasteHost {
public:
    TImageModel* Model() override { return FModel; }
    TImageItem* FindOrAddImage(TImageCollection* Collection, const QString& FileName, TMediumType MediumType,
                               const QString& MediumName, int32_t MediumSerial) override
    {
        // The throw comes before the base call, so the image gets no record although its file may
        // already stand in the target. The isEmpty test must stay, because endsWith is true for an
        // empty string and would otherwise fail each image.
        if (!RaiseOnRecord.isEmpty() && FileName.endsWith(RaiseOnRecord)) throw Exception(QStringLiteral("no record"));
        return TPasteHost::FindOrAddImage(Collection, FileName, MediumType, MediumName, MediumSerial);
    }
    bool AllowSource(const QString& Path) override
    {
        // Raising here stops a paste before the file concerned is copied, unlike RaiseOnRecord,
        // which strikes after the copy. With no suffix set, each source is allowed.
        if (!RaiseOnSource.isEmpty() && Path.endsWith(RaiseOnSource)) throw Exception(QStringLiteral("no source"));
        return true;
    }
    TCatalog* Catalog() override { return FCatalog; }
    void NewSubCollection(TImageCollection* Parent, TImageCollection* Sub) override
    {
        // Events is one list for new sub-collections and deletions alike, compared whole, so tests
        // pin down the order of these calls as well as their number.
        Events << QStringLiteral("new sub %1 in %2").arg(Sub->CollectionName, Parent->CollectionName);
    }
    void DeleteImage(TImageItem* Image, TImageCollection* Collection, bool& Handled) override
    {
        Events << QStringLiteral("delete image %1 from %2").arg(Image->FileNameOnly(), Collection->CollectionName);
    }
    void DeleteCollection(TImageCollection* Collection) override
    {
        Events << QStringLiteral("delete collection %1").arg(Collection->GUID());
    }
    bool Progress(int Done, int Total, const QString& Name) override
    {
        // The step is noted before the answer is given, so the step that cancels is in the list
        // too: CancelAt 2 with three images leaves 0/3, 1/3 and 2/3.
        Steps << QStringLiteral("%1/%2").arg(Done).arg(Total);
        // The hook runs on the paste's own call, between two images, which lets a test change the
        // disk in the middle of a paste.
        if (OnStep) OnStep(Done);
        // Done counts the images finished so far. With CancelAt 2 the answers for 0 and 1 are true
        // and the one for 2 is false, so two images are kept.
        return CancelAt < 0 || Done < CancelAt;
    }
    void SetModified() override { ++Modified; }

    // Not owned: the fixture's Model owns the object and SetUp sets this pointer anew.
    TImageModel* FModel = nullptr;
    TCatalog* FCatalog = nullptr;
    QStringList Events;
    QStringList Steps;
    // A negative value means the paste is never cancelled.
    int CancelAt = -1;
    int Modified = 0;
    // Raise while the record of a file ending so is made, or while a source ending so is looked at.
    QString RaiseOnRecord;
    QString RaiseOnSource;
    std::function<void(int)> OnStep;
};

// Each test starts with a fresh model holding two collections backed by real folders, Src and Dst,
// and one without a folder, Gallery. Tests mark what they want, turn it into text with
// CopySelection and hand that text to Paste, then compare the files on disk, the records in the
// collections and the calls the host noted.
class CollectionPasteTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The note of a cut outlives the object that pastes it, so it is cleared before and after
        // each test; otherwise a cut from one test could change how a later one is pasted.
        ForgetOwnCut();
        Model.reset(NewObject<TImageModel>(nullptr));
        Host.FModel = Model.get();
        TImageCollections* top = Model->Galleries()->Items(0)->Collections();
        Src = FolderCollection(top, QStringLiteral("src"));
        Dst = FolderCollection(top, QStringLiteral("dst"));
        // Gallery gets neither SetFromExplorer nor a CollectionSource: it lists records whose
        // files may lie anywhere, and it has no folder of its own.
        Gallery = top->Add();
        Gallery->SetGUID(NewGUID());
        Gallery->CollectionName = QStringLiteral("gallery");
    }
    void TearDown() override
    {
        Model.reset();
        ForgetOwnCut();
        ShellTest::TearDown();
    }

    QString Path(const QString& Relative) const { return Scratch.path() + QLatin1Char('/') + Relative; }

    TImageCollection* FolderCollection(TImageCollections* Parent, const QString& Relative)
    {
        // mkpath also succeeds for a folder that is already there, so a collection can be laid
        // over an existing folder, as the hostile case with src/child does.
        QDir().mkpath(Path(Relative));
        TImageCollection* c = Parent->Add();
        c->SetGUID(NewGUID());
        c->SetFromExplorer(true);
        // The name is the last part of the path while the source is the full path: "src/s1" gives
        // a collection named s1 whose source ends in src/s1.
        c->CollectionName = QFileInfo(Relative).fileName();
        c->CollectionSource = Path(Relative);
        return c;
    }
    // A JPEG (and its XMP side file when asked) with a record in the collection.
    TImageItem* Picture(TImageCollection* Collection, const QString& Relative, bool Xmp = false)
    {
        // The file need not lie in the collection's own folder: gallery tests put pictures under
        // "elsewhere", which no collection shows.
        QDir().mkpath(QFileInfo(Path(Relative)).absolutePath());
        const QString file = WriteBytes(Path(Relative), JpegBytes(16, 12));
        // chopped(4) takes off the extension, so "src/a.jpg" gets the side file "src/a.xmp".
        // Relative must therefore end in an extension of three letters and its dot.
        if (Xmp)
            WriteBytes(Path(Relative).chopped(4) + QStringLiteral(".xmp"),
                       QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>"));
        TImageItem* image = Collection->Items()->Add();
        image->FileName = file;
        image->SetGUID(NewGUID());
        // Marked from the start, since CopySelection takes the marked objects; a test that wants
        // an image left out clears the mark afterwards.
        image->SetMarked(true);
        return image;
    }
    TImageCollection* SubFolder(TImageCollection* Parent, const QString& Relative)
    {
        // Creates the folder on disk and the collection under Parent, but no pictures. The mark
        // makes CopySelection take it along.
        TImageCollection* sub = FolderCollection(Parent->SubFolders(), Relative);
        sub->SetMarked(true);
        return sub;
    }
    QStringList Files(const QString& Relative) const { return FilesBelow(Path(Relative)); }
    // Every file of the scratch tree outside the folder, with a hash of its bytes.
    QStringList TreeOutside(const QString& Relative) const
    {
        QStringList entries;
        QDirIterator it(Scratch.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // Naming a folder that does not exist skips nothing, which is how the refused texts are
        // checked against the whole tree.
        const QString skip = Path(Relative);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash is part of the comparison so that a neighbour is not skipped by mistake:
            // with "dst" as the folder, "dst/a.jpg" is left out and "dst2/a.jpg" is kept.
            if (path == skip || path.startsWith(skip + QLatin1Char('/'))) continue;
            QFile file(path);
            QByteArray hash;
            // Folders, and files that cannot be opened, are listed with an empty hash: their
            // coming and going is noticed, but not a change of content.
            if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
                hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
            entries << QDir(Scratch.path()).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(hash);
        }
        // QDirIterator promises no order, so two listings can be compared only after sorting.
        entries.sort();
        return entries;
    }
    QStringList Names(TImageCollection* Collection) const
    {
        QStringList names;
        // Left in list order and not sorted, so a comparison also checks the order in which the
        // paste added its records.
        for (int i = 0; i < Collection->Images(); ++i) names << Collection->Items()->Items(i)->FileNameOnly();
        return names;
    }
    // Pastes the text into the target; the failures' file names (last element) in order.
    QStringList Paste(const QString& Text, TImageCollection* Target)
    {
        // A new object for each paste: whatever carries over from one paste to the next, such as a
        // spent cut, is held outside it.
        TCollectionPaste paste(Host);
        EXPECT_TRUE(paste.PasteText(Text, Target));
        // Read after the paste, because the mode that was used can differ from the one in the
        // text: a cut pasted a second time reports C.
        LastMode = paste.Mode();
        QStringList failed;
        // A failure reads as a path, a colon with a space, and a reason. Cutting at the first such
        // colon and keeping the file name turns the failure of src/gone.jpg into "gone.jpg".
        for (const QString& f : paste.Failures) failed << QFileInfo(f.section(QLatin1String(": "), 0, 0)).fileName();
        return failed;
    }

    TOwnedPtr<TImageModel> Model;
    TRecordingHost Host;
    TImageCollection* Src = nullptr;
    TImageCollection* Dst = nullptr;
    TImageCollection* Gallery = nullptr;
    QString LastMode;
};

// ---- The text of a copy ---------------------------------------------------------------------------------------

TEST_F(CollectionPasteTest, CopiedTextHoldsOneCollectionWithTheMarkedObjectsAndTheirSources)
{
    // One of two sub-collections and two of three images carry a mark, so each kind has a member
    // that must be missing from the text.
    TImageCollection* album = Gallery->SubFolders()->Add();
    album->SetGUID(NewGUID());
    album->CollectionName = QStringLiteral("album");
    album->SetMarked(true);
    TImageCollection* other = Gallery->SubFolders()->Add();
    other->SetGUID(NewGUID());
    other->CollectionName = QStringLiteral("unmarked");
    Picture(Gallery, QStringLiteral("one.jpg"));
    Picture(Gallery, QStringLiteral("two.jpg"));
    Picture(Gallery, QStringLiteral("three.jpg"))->SetMarked(false);

    const QString text = CopySelection(Gallery, QStringLiteral("C"));
    // The text ends its lines with CR LF on this platform too, so splitting at a bare line feed
    // would leave a CR on each line and the comparison of the first line would fail.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(), "object TImageModel");
    QStringList trimmed;
    // Nested objects are indented by depth; trimming lets a property be counted as a whole line
    // wherever it stands.
    for (const QString& line : lines) trimmed << line.trimmed();
    // Whole lines are counted instead of searching the text, so that CollectionName = 'C' cannot
    // be met inside a longer line.
    const auto count = [&](const QString& Line) { return trimmed.count(Line); };
    EXPECT_EQ(count(QStringLiteral("Description = 'CopyPasteModel'")), 1);
    EXPECT_EQ(count(QStringLiteral("CollectionName = 'C'")), 1);
    EXPECT_EQ(count(QStringLiteral("CollectionName = 'album'")), 1);
    EXPECT_EQ(count(QStringLiteral("CollectionName = 'unmarked'")), 0);
    // The sub-collection names its own GUID, each image the collection it was copied from.
    EXPECT_EQ(count(QStringLiteral("Remark = '%1'").arg(album->GUID())), 1);
    // Two, one for each marked image; album has no images and names itself, so it adds none.
    EXPECT_EQ(count(QStringLiteral("Remark = '%1'").arg(Gallery->GUID())), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("one.jpg")));
    EXPECT_TRUE(text.contains(QStringLiteral("two.jpg")));
    EXPECT_FALSE(text.contains(QStringLiteral("three.jpg")));

    // Read back: one collection "C" in the first gallery with one sub-collection and two images.
    TOwnedPtr<TImageModel> read(NewObject<TImageModel>(nullptr));
    read->FromString(text);
    // An ASSERT, because the next line takes item 0 of this list.
    ASSERT_EQ(read->Galleries()->Items(0)->Collections()->Count(), 1);
    TImageCollection* copied = read->Galleries()->Items(0)->Collections()->Items(0);
    EXPECT_EQ(copied->CollectionName, "C");
    EXPECT_EQ(copied->SubFolders()->Count(), 1);
    EXPECT_EQ(copied->Images(), 2);
    EXPECT_EQ(read->Description, "CopyPasteModel");
}

// ---- Pastes in a scratch tree -----------------------------------------------------------------------------------

// Writes the seeds of the paste fuzz target when BRS_WRITE_PASTE_SEEDS names a folder (paths below the
// scratch tree as "@TREE@").
TEST_F(CollectionPasteTest, SeedsOfTheFuzzTarget)
{
    const QString out = qEnvironmentVariable("BRS_WRITE_PASTE_SEEDS");
    // An ordinary run has no such variable and ends here as skipped; the rest writes files outside
    // the scratch tree.
    if (out.isEmpty()) GTEST_SKIP() << "BRS_WRITE_PASTE_SEEDS is not set";
    Picture(Src, QStringLiteral("src/a.jpg"), true);
    Picture(SubFolder(Src, QStringLiteral("src/s1")), QStringLiteral("src/s1/b.jpg"));
    TImageCollection* album = Gallery->SubFolders()->Add();
    album->SetGUID(NewGUID());
    album->CollectionName = QStringLiteral("album");
    album->SetMarked(true);
    Picture(album, QStringLiteral("src/a.jpg"));
    // This record shares its file with Src and with album, so one path appears in all three texts.
    Gallery->Items()->Add()->FileName = Path(QStringLiteral("src/a.jpg"));
    Gallery->Items()->Items(0)->SetMarked(true);
    const std::vector<std::pair<const char*, QString>> seeds = {
        {"folder-copy", CopySelection(Src, QStringLiteral("C"))},
        {"folder-cut", CopySelection(Src, QStringLiteral("X"))},
        {"gallery-copy", CopySelection(Gallery, QStringLiteral("C"))},
    };
    for (const auto& [name, text] : seeds) {
        QString seed = text;
        // The scratch path is different in each run. With a placeholder in its place the seeds
        // stay the same kind of text and can be set up below another tree.
        seed.replace(Scratch.path(), QStringLiteral("@TREE@"));
        WriteBytes(out + QLatin1Char('/') + QLatin1String(name), seed.toUtf8());
    }
}

// Both modes run through the same steps and must give the same target; they differ in what remains
// at the source and in what the host is told.
TEST_F(CollectionPasteTest, FolderToFolderCopyLeavesTheSourcesAndCutMovesThem)
{
    for (const char* mode : {"C", "X"}) {
        SCOPED_TRACE(mode);
        // The mode is part of the folder names, giving srcC and dstC, then srcX and dstX. The cut
        // thus starts with an empty target and no names taken by the copy before it.
        const QString src = QStringLiteral("src") + QLatin1String(mode);
        const QString dst = QStringLiteral("dst") + QLatin1String(mode);
        TImageCollection* from = FolderCollection(Model->Galleries()->Items(0)->Collections(), src);
        TImageCollection* to = FolderCollection(Model->Galleries()->Items(0)->Collections(), dst);
        Picture(from, src + QStringLiteral("/a.jpg"), true);
        Picture(SubFolder(from, src + QStringLiteral("/s1")), src + QStringLiteral("/s1/b.jpg"));
        Host.Events.clear();

        EXPECT_EQ(Paste(CopySelection(from, QLatin1String(mode)), to), QStringList());
        EXPECT_EQ(LastMode, QLatin1String(mode));
        // The side file comes with its image though the text has no record for it, and the
        // sub-folder keeps its place below the target.
        EXPECT_EQ(Files(dst), QStringList({"a.jpg", "a.xmp", "s1/b.jpg"}));
        EXPECT_EQ(Names(to), QStringList({"a.jpg"}));
        // The new record must name the copy, not the source, or it would point at a file that a
        // cut has taken away.
        EXPECT_EQ(to->Items()->Items(0)->FileName, Path(dst + QStringLiteral("/a.jpg")));
        if (QLatin1String(mode) == QLatin1String("C")) {
            EXPECT_EQ(Files(src), QStringList({"a.jpg", "a.xmp", "s1/b.jpg"}));
            EXPECT_EQ(Names(from), QStringList({"a.jpg"}));
            // No event for the sub-folder: between two folders it goes as a folder on disk, and no
            // sub-collection is announced to the host.
            EXPECT_EQ(Host.Events, QStringList());
        } else {
            EXPECT_EQ(Files(src), QStringList());
            EXPECT_EQ(Names(from), QStringList());
            // One event for the one image record of the collection itself. The sub-folder's
            // picture has moved too, as the empty file list shows, but neither it nor its
            // collection is reported as deleted.
            EXPECT_EQ(Host.Events, QStringList({"delete image a.jpg from " + src}));
        }
    }
}

// Both directions between a gallery and a folder: towards the folder files are copied, towards the
// gallery only records are made and the disk stays as it was.
TEST_F(CollectionPasteTest, GalleryAndFolderPastesCarryRecordsAndFiles)
{
    // Gallery to folder: the records' files and a sub-collection become files and a folder.
    TImageItem* a = Picture(Gallery, QStringLiteral("elsewhere/a.jpg"), true);
    // A caption of the image's own, so that the check below can tell a carried record from one
    // made afresh from the file.
    a->SetImageName(QStringLiteral("Harbour"));
    TImageCollection* album = Gallery->SubFolders()->Add();
    album->SetGUID(NewGUID());
    // The name becomes a folder name in the target, blank included; album has no folder of its own
    // to take one from.
    album->CollectionName = QStringLiteral("my album");
    album->SetMarked(true);
    Picture(album, QStringLiteral("elsewhere/c.jpg"));
    EXPECT_EQ(Paste(CopySelection(Gallery, QStringLiteral("C")), Dst), QStringList());
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"a.jpg", "a.xmp", "my album/c.jpg"}));
    EXPECT_EQ(Host.Events, QStringList({"new sub my album in dst"}));
    ASSERT_EQ(Dst->Images(), 1);
    // Properties of the record travel in the text and are not read from the copied file.
    EXPECT_EQ(Dst->Items()->Items(0)->GetImageName(), "Harbour");
    EXPECT_EQ(Dst->SubFolders()->Count(), 0);  // a folder is read again when shown
    EXPECT_EQ(Files(QStringLiteral("elsewhere")), QStringList({"a.jpg", "a.xmp", "c.jpg"}));

    // Folder to gallery: records only, the sub-folder read from disk.
    TImageCollection* target = Model->Galleries()->Items(0)->Collections()->Add();
    target->SetGUID(NewGUID());
    target->CollectionName = QStringLiteral("target");
    Picture(Src, QStringLiteral("src/d.jpg"));
    Picture(SubFolder(Src, QStringLiteral("src/s2")), QStringLiteral("src/s2/e.jpg"));
    Host.Events.clear();
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), target), QStringList());
    EXPECT_EQ(Names(target), QStringList({"d.jpg"}));
    // In a gallery the record keeps naming the original file, so src/d.jpg is now listed by two
    // collections.
    EXPECT_EQ(target->Items()->Items(0)->FileName, Path(QStringLiteral("src/d.jpg")));
    ASSERT_EQ(target->SubFolders()->Count(), 1);
    EXPECT_EQ(Names(target->SubFolders()->Items(0)), QStringList({"e.jpg"}));
    // Source and paste live in the same model, so the pasted sub-collection needs a GUID of its
    // own to stay distinguishable.
    EXPECT_NE(target->SubFolders()->Items(0)->GUID(), Src->SubFolders()->Items(0)->GUID());
    EXPECT_EQ(Host.Events, QStringList({"new sub s2 in target"}));
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"d.jpg", "s2/e.jpg"}));
}

TEST_F(CollectionPasteTest, TakenNamesGetANumberThatNoSideFileHoldsAndTheCaptionFollows)
{
    // photo has a side file, so its new name must be free for both files. photo(1).jpg is free,
    // but photo(1).xmp belongs to something else, and taking number 1 would clash with it; the
    // number goes on to 2.
    Picture(Src, QStringLiteral("src/photo.jpg"), true);
    // The second image has no side file and nothing holds Photo2(1), so it stops at number 1.
    Picture(Src, QStringLiteral("src/Photo2.jpg"))->SetImageName(QStringLiteral("Own caption"));
    WriteBytes(Path(QStringLiteral("dst/photo.jpg")), QByteArray("taken"));
    WriteBytes(Path(QStringLiteral("dst/photo(1).xmp")), QByteArray("side file of a name"));
    WriteBytes(Path(QStringLiteral("dst/Photo2.jpg")), QByteArray("taken"));
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), Dst), QStringList());
    // Sorted by character code: capitals come before small letters, and an opening bracket before
    // a dot, hence Photo2(1).jpg ahead of Photo2.jpg.
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"Photo2(1).jpg", "Photo2.jpg", "photo(1).xmp",
                                                         "photo(2).jpg", "photo(2).xmp", "photo.jpg"}));
    EXPECT_EQ(Content(Path(QStringLiteral("dst/photo.jpg"))), "taken");
    EXPECT_EQ(Content(Path(QStringLiteral("dst/photo(1).xmp"))), "side file of a name");
    ASSERT_EQ(Dst->Images(), 2);
    // An image without a caption of its own shows its file name and so takes on the new number; a
    // caption that was set stays as it was.
    EXPECT_EQ(Dst->Items()->Items(0)->GetImageName(), "photo(2).jpg");
    EXPECT_EQ(Dst->Items()->Items(1)->GetImageName(), "Own caption");

    // A folder whose name is taken is pasted beside it, never merged into it.
    SubFolder(Src, QStringLiteral("src/album"));
    // Written without a record, so its arrival in the target shows that a folder is copied from
    // what is on disk, not from the records in the text.
    WriteBytes(Path(QStringLiteral("src/album/x.jpg")), JpegBytes(8, 8));
    QDir().mkpath(Path(QStringLiteral("dst/album")));
    WriteBytes(Path(QStringLiteral("dst/album/x.jpg")), QByteArray("kept"));
    // With the images unmarked, album is the one thing left to copy, and the pictures of the first
    // paste are not pasted again.
    for (int i = 0; i < Src->Images(); ++i) Src->Items()->Items(i)->SetMarked(false);
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), Dst), QStringList());
    EXPECT_EQ(Content(Path(QStringLiteral("dst/album/x.jpg"))), "kept");
    EXPECT_EQ(Content(Path(QStringLiteral("dst/album(1)/x.jpg"))), JpegBytes(8, 8));
}

// The side files of an image are the files (links to files too) of its base name in any letter case, never a
// folder of such a name; a folder in the target takes its name as a file does.
TEST_F(CollectionPasteTest, SideFilesAreFilesInAnyCaseAndFoldersTakeNamesInTheTarget)
{
    Picture(Src, QStringLiteral("src/a.jpg"));
    WriteBytes(Path(QStringLiteral("src/a.XMP")), QByteArray("xmp"));
    WriteBytes(Path(QStringLiteral("src/A.Wav")), QByteArray("wav"));
    WriteBytes(Path(QStringLiteral("outside.bin")), QByteArray("linked"));
    // A link counts as a side file. The target gets the content of what it points at, not another
    // link, so the copy does not depend on outside.bin.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside.bin")), Path(QStringLiteral("src/a.mp3"))));
    // Its name fits a side file but it is a folder, so it must stay behind together with the file
    // inside it.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src/a.thm"))));
    WriteBytes(Path(QStringLiteral("src/a.thm/inside")), QByteArray("in a folder"));
    // The base name here is ".a" and not "a", so this file does not belong to a.jpg.
    WriteBytes(Path(QStringLiteral("src/.a.exif")), QByteArray("hidden, another base"));
    // A folder already holds the name a.jpg, so the image and its side files all move on to a(1),
    // and the folder keeps its content.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dst/a.jpg"))));
    WriteBytes(Path(QStringLiteral("dst/a.jpg/keep")), QByteArray("a folder of the name"));

    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), Dst), QStringList());
    // The number changes the base name alone: the extensions keep the letter case they had, and
    // A.Wav takes the base name of its image.
    QStringList expected({"a(1).jpg", "a(1).XMP", "a(1).Wav", "a(1).mp3", "a.jpg/keep"});
    expected.sort();
    EXPECT_EQ(Files(QStringLiteral("dst")), expected);
    EXPECT_EQ(Content(Path(QStringLiteral("dst/a(1).mp3"))), "linked");
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("dst/a(1).mp3"))).isSymLink());
    EXPECT_EQ(Content(Path(QStringLiteral("dst/a(1).Wav"))), "wav");
    EXPECT_EQ(Names(Dst), QStringList({"a(1).jpg"}));
}

TEST_F(CollectionPasteTest, ACutKeepsReadOnlyAndVanishedSourcesAndIsSpentOnce)
{
    TImageItem* ro = Picture(Src, QStringLiteral("src/ro.jpg"), true);
    // A read-only source may be copied but not taken away, so a cut leaves it, its side file and
    // its record in place.
    ASSERT_TRUE(ro->FileReadOnly(true));
    Picture(Src, QStringLiteral("src/gone.jpg"));
    Picture(Src, QStringLiteral("src/moves.jpg"));
    const QString text = CopySelection(Src, QStringLiteral("X"));
    // Removed after the text was made, so the text still names it; the paste has to find out by
    // itself that the file is gone.
    QFile::remove(Path(QStringLiteral("src/gone.jpg")));

    // The read-only file is copied and keeps its record; the vanished one is reported and keeps its record.
    EXPECT_EQ(Paste(text, Dst), QStringList({"gone.jpg"}));
    EXPECT_EQ(LastMode, "X");
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"ro.jpg", "ro.xmp"}));
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"moves.jpg", "ro.jpg", "ro.xmp"}));
    // A record goes when its file has moved. gone.jpg did not move, so its record stays even
    // though there is no file behind it.
    EXPECT_EQ(Names(Src), QStringList({"ro.jpg", "gone.jpg"}));
    EXPECT_EQ(Host.Events, QStringList({"delete image moves.jpg from src"}));

    // The same text again is a copy: nothing moves, the missing sources are reported.
    Host.Events.clear();
    // The first paste used up the cut. moves.jpg now fails as well, because that paste took it out
    // of src.
    EXPECT_EQ(Paste(text, Dst), QStringList({"gone.jpg", "moves.jpg"}));
    EXPECT_EQ(LastMode, "C");
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"ro.jpg", "ro.xmp"}));
    // ro.jpg is copied a second time and meets its first copy, so it arrives as ro(1) with its
    // side file.
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"moves.jpg", "ro(1).jpg", "ro(1).xmp", "ro.jpg", "ro.xmp"}));
    EXPECT_EQ(Host.Events, QStringList());
    ro->FileReadOnly(false);
}

TEST_F(CollectionPasteTest, ACatalogueCollectionTakesImagesOnly)
{
    // The setting outlasts this block and is deleted at the end. The checks in between are
    // EXPECTs, which carry on after a failure; an ASSERT here would return early and leave it set.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    Host.FCatalog = catalog.get();
    TImageCollection* labels = Model->Galleries()->Items(0)->Collections()->Add();
    labels->SetGUID(NewGUID());
    labels->SetFromCatalog(true);
    Picture(Src, QStringLiteral("src/a.jpg"));
    Picture(SubFolder(Src, QStringLiteral("src/s")), QStringLiteral("src/s/b.jpg"));
    // The sub-folder is left out without being counted as a failure, so the list is empty although
    // only one of two marked objects arrived.
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), labels), QStringList());
    EXPECT_EQ(Names(labels), QStringList({"a.jpg"}));
    EXPECT_EQ(labels->SubFolders()->Count(), 0);
    // Assigning images to a catalogue collection leaves the files where they are.
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"a.jpg", "s/b.jpg"}));

    // A moved file's catalogue entry follows it.
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("X")), Dst), QStringList());
    EXPECT_TRUE(catalog->Calls.contains(QStringLiteral("UpdateFileName")));
    DeleteFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"));
}

TEST_F(CollectionPasteTest, CancelKeepsWhatWasPasted)
{
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) Picture(Src, QStringLiteral("src/") + QLatin1String(name));
    Host.CancelAt = 2;
    // Cancelling is not a failure, so nothing is listed for the third image.
    EXPECT_EQ(Paste(CopySelection(Src, QStringLiteral("C")), Dst), QStringList());
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"1.jpg", "2.jpg"}));
    EXPECT_EQ(Host.Steps, QStringList({"0/3", "1/3", "2/3"}));
}

// Many images copied into a folder: the copies run ahead of the records on threads of their own, and the outcome
// is the one of copies made one after the other (CopyThreads 0): free names in list order with clashes inside
// the paste, a name taken after the folder was listed, a vanished source and a copy that fails, a Cancel, and an
// error raised while a record is made (what was copied ahead goes again) or while a source is looked at.
TEST_F(CollectionPasteTest, CopiesAheadOfTheRecordsEndAsCopiesOneByOne)
{
    // The file reports itself as a regular one, yet reading it from the start fails because
    // address zero is not mapped. This also holds for root, whom taking away read permission would
    // not stop.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/proc/self/mem")).isFile()) << "a file that cannot be read is needed";
    // Two digits with a leading zero, so 5 gives p05 and the names sort in list order; this holds
    // for fewer than 100 images.
    const auto name = [](int N) { return QStringLiteral("p%1").arg(N, 2, 10, QLatin1Char('0')); };
    // Minus one switches a field off. The two raise fields hold the number of an image, so 12
    // means p12.jpg, while CancelAt is a count of finished images.
    struct TCase {
        const char* Name;
        int Images;           // src/p00.jpg ...; the even ones with an XMP side file
        int CancelAt = -1;
        int RaiseOnRecord = -1;
        int RaiseOnSource = -1;
        bool Extras = false;  // a vanished source, /proc/self/mem, src2/p05.jpg twice; p03 taken, p12 taken late
    };
    const std::vector<TCase> cases = {
        {"clashes and failures", 30, -1, -1, -1, true},
        {"cancel", 30, 25},
        {"raise while a record is made", 30, -1, 12},
        {"raise while a source is looked at", 30, -1, -1, 12},
    };
    for (const TCase& c : cases) {
        // Zero threads copies one by one and four copy ahead. The expectations below do not look
        // at the number, so the two ways must end alike.
        for (const int threads : {0, 4}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 threads").arg(QLatin1String(c.Name)).arg(threads).toStdString());
            // Each round uses the same folder names; files left from the round before would count
            // as taken names and change the numbers.
            QDir(Path(QStringLiteral("many"))).removeRecursively();
            QDir(Path(QStringLiteral("many2"))).removeRecursively();
            QDir(Path(QStringLiteral("out"))).removeRecursively();
            TImageCollections* top = Model->Galleries()->Items(0)->Collections();
            TImageCollection* from = FolderCollection(top, QStringLiteral("many"));
            TImageCollection* to = FolderCollection(top, QStringLiteral("out"));
            // Adds a record without writing a file, for a path that cannot be written and for a
            // second record of a file that exists.
            const auto record = [&](const QString& FileName) {
                TImageItem* image = from->Items()->Add();
                image->FileName = FileName;
                image->SetGUID(NewGUID());
                image->SetMarked(true);
            };
            for (int i = 0; i < c.Images; ++i) {
                // The two bad sources stand in the middle of the list, so copying has to go on
                // after each of them.
                if (c.Extras && i == 10) Picture(from, QStringLiteral("many/gone.jpg"));
                if (c.Extras && i == 15) record(QStringLiteral("/proc/self/mem"));
                Picture(from, QStringLiteral("many/%1.jpg").arg(name(i)), i % 2 == 0);
            }
            if (c.Extras) {
                // These clash with names given out in the same paste: many/p05.jpg keeps p05, and
                // the two records of many2/p05.jpg become p05(1) and p05(2).
                Picture(from, QStringLiteral("many2/p05.jpg"), true);
                record(Path(QStringLiteral("many2/p05.jpg")));
                // Differs from p03.jpg in letter case alone. The name still counts as taken, even
                // on a file system where both could exist side by side.
                WriteBytes(Path(QStringLiteral("out/P03.JPG")), QByteArray("taken"));
            }
            // The text is taken while gone.jpg is still there; it is removed on the next line,
            // before the paste.
            const QString text = CopySelection(from, QStringLiteral("C"));
            if (c.Extras) QFile::remove(Path(QStringLiteral("many/gone.jpg")));
            Host.Steps.clear();
            Host.CancelAt = c.CancelAt;
            Host.RaiseOnRecord = c.RaiseOnRecord < 0 ? QString() : name(c.RaiseOnRecord) + QStringLiteral(".jpg");
            Host.RaiseOnSource = c.RaiseOnSource < 0 ? QString() : name(c.RaiseOnSource) + QStringLiteral(".jpg");
            // p12 is taken after the folder was listed (at the first image): its copy meets the name on disk.
            Host.OnStep = [&](int Done) {
                // Written once, when the first image is done. By then the listing of the folder is
                // out of date for p12.
                if (c.Extras && Done == 1) WriteBytes(Path(QStringLiteral("out/p12.jpg")), QByteArray("late"));
            };

            // Built by hand and not through Paste, which neither sets the number of threads nor
            // expects an exception.
            TCollectionPaste paste(Host);
            paste.CopyThreads = threads;
            const bool raises = c.RaiseOnRecord >= 0 || c.RaiseOnSource >= 0;
            if (raises)
                EXPECT_THROW(paste.PasteText(text, to), Exception);
            else
                EXPECT_TRUE(paste.PasteText(text, to));
            // The hook refers to variables of this round by reference, so it must be dropped
            // before the round ends; the other switches are reset for the same clean start.
            Host.OnStep = nullptr;
            Host.CancelAt = -1;
            Host.RaiseOnRecord.clear();
            Host.RaiseOnSource.clear();

            // What the target holds and which records it got, in list order.
            QStringList files, records, failures;
            // Images whose files must be in the target. A Cancel at 25 leaves p00 to p24. A raise
            // at record 12 leaves p00 to p12, since that file was copied before its record failed.
            // A raise at source 12 leaves p00 to p11.
            const int copied = c.CancelAt >= 0 ? c.CancelAt
                               : c.RaiseOnRecord >= 0 ? c.RaiseOnRecord + 1  // its file went, its record did not
                               : c.RaiseOnSource >= 0 ? c.RaiseOnSource
                                                      : c.Images;
            // One less than the files when making a record raised: 13 files but 12 records.
            const int recorded = c.RaiseOnRecord >= 0 ? c.RaiseOnRecord : copied;
            for (int i = 0; i < copied; ++i) {
                QString base = name(i);
                if (c.Extras && (i == 3 || i == 12)) base += QStringLiteral("(1)");
                files << base + QStringLiteral(".jpg");
                // The side file takes the number of its image, so p12 gives p12(1).jpg and
                // p12(1).xmp.
                if (i % 2 == 0) files << base + QStringLiteral(".xmp");
                if (i < recorded) records << base + QStringLiteral(".jpg");
            }
            if (c.Extras) {
                // many/p05.jpg is odd and has no side file, while many2/p05.jpg has one, so both
                // numbered copies come with an .xmp and the plain p05.jpg does not.
                files << QStringLiteral("P03.JPG") << QStringLiteral("p12.jpg") << QStringLiteral("p05(1).jpg")
                      << QStringLiteral("p05(1).xmp") << QStringLiteral("p05(2).jpg") << QStringLiteral("p05(2).xmp");
                records << QStringLiteral("p05(1).jpg") << QStringLiteral("p05(2).jpg");
                // In list order: gone.jpg stands before p10 and mem before p15, whichever thread
                // notices its failure first.
                failures << QStringLiteral("gone.jpg") << QStringLiteral("mem");
            }
            files.sort();
            // The whole folder is compared, so a file copied ahead and left behind after a Cancel
            // or an exception would show up as one too many.
            EXPECT_EQ(Files(QStringLiteral("out")), files);
            EXPECT_EQ(Names(to), records);
            QStringList failed;
            for (const QString& f : paste.Failures) failed << QFileInfo(f.section(QLatin1String(": "), 0, 0)).fileName();
            EXPECT_EQ(failed, failures);
            // The check above does not stop the test, so the size is tested again before the two
            // entries are read.
            if (c.Extras && paste.Failures.size() == 2) {
                EXPECT_TRUE(paste.Failures[0].endsWith(QStringLiteral("does not exist")));
                EXPECT_TRUE(paste.Failures[1].endsWith(QStringLiteral("could not be copied")));
                EXPECT_EQ(Content(Path(QStringLiteral("out/p12.jpg"))), "late");
                EXPECT_EQ(Content(Path(QStringLiteral("out/P03.JPG"))), "taken");
            }
            EXPECT_EQ(Content(Path(QStringLiteral("out/p00.jpg"))), Content(Path(QStringLiteral("many/p00.jpg"))));
            // A step for every image planned, and the one a Cancel came at.
            if (c.CancelAt >= 0) EXPECT_EQ(Host.Steps.size(), c.CancelAt + 1);
            // The next round adds collections of the same names, so these are freed rather than
            // left to pile up in the model.
            Free(from);
            Free(to);
        }
    }
}

// A copy into a folder whose file fails part-way (a size limit on the process) leaves no partial file; the images
// beside it are copied with their records.
TEST_F(CollectionPasteTest, ACopyFailingPartWayLeavesNoPartialFile)
{
    Picture(Src, QStringLiteral("src/a.jpg"), true);
    TImageItem* big = Picture(Src, QStringLiteral("src/big.jpg"), true);
    // Replaces the small picture with one of more than 256 KiB, four times the limit below. It is
    // written before the limit holds, since it could not be written under it.
    WriteBytes(big->FileName, QByteArray(256 * 1024, 'x') + JpegBytes(16, 12));
    Picture(Src, QStringLiteral("src/c.jpg"));
    const QString text = CopySelection(Src, QStringLiteral("C"));
    TCollectionPaste paste(Host);
    {
        // The limit covers the paste alone: the block ends before the checks, and the other
        // pictures are far below 64 KiB, so big.jpg is the one that fails.
        const TFileSizeLimitScope limit(64 * 1024);
        ASSERT_TRUE(limit.Valid());
        paste.PasteText(text, Dst);
    }
    ASSERT_EQ(paste.Failures.size(), 1);
    EXPECT_TRUE(paste.Failures[0].contains(QStringLiteral("big.jpg")));
    EXPECT_EQ(Names(Dst), QStringList({"a.jpg", "c.jpg"}));
    // big.xmp would fit under the limit, but it is missing too: an image that fails takes its side
    // file with it and leaves neither in the target.
    EXPECT_EQ(Files(QStringLiteral("dst")), QStringList({"a.jpg", "a.xmp", "c.jpg"}));
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"a.jpg", "a.xmp", "big.jpg", "big.xmp", "c.jpg"}));
}

// ---- Hostile texts ----------------------------------------------------------------------------------------------

// A copy text written by hand: a collection of the mode from a folder or not, with images and sub-collections
// named as the case says.
struct THostileCase {
    const char* Name;
    // Becomes the name of the copied collection, which is where a text says whether it is a copy
    // (C) or a cut (X).
    const char* Mode;
    bool FromFolder;
    std::vector<const char*> Images;        // file names, relative to the scratch tree unless absolute
    // An empty folder leaves CollectionSource unset, as in a text copied from a gallery.
    std::vector<std::pair<const char*, const char*>> Subs;  // name, folder (relative to the scratch tree)
    // Top level of the target only, sorted, with a slash after the name of a folder.
    QStringList DstFiles;                   // what the target folder holds afterwards
    int Raises = 0;                         // 1: the paste raises
};

// Two parts: well-formed texts with awkward names, which are accepted and may write below the
// target only, then texts that are not a usable model, which must change nothing at all.
TEST_F(CollectionPasteTest, HostileTextsChangeNothingOutsideTheTarget)
{
    WriteBytes(Path(QStringLiteral("outside.jpg")), JpegBytes(8, 8));
    WriteBytes(Path(QStringLiteral("src/in.jpg")), JpegBytes(8, 8));
    QDir().mkpath(Path(QStringLiteral("src/child")));
    // In the target only the last part of a name counts: "../../x" ends as x, "a/b" as b, "/abs"
    // as abs, and the source src/child/../../outside.jpg as outside.jpg.
    const std::vector<THostileCase> cases = {
        {"dot-dot in a file name", "C", true, {"src/child/../../outside.jpg"}, {}, {"outside.jpg"}},
        {"absolute sub-collection name", "C", false, {}, {{"/abs", ""}}, {"abs/"}},
        {"dot-dot sub-collection name", "C", false, {}, {{"../../x", ""}}, {"x/"}},
        {"path as sub-collection name", "C", false, {}, {{"a/b", ""}}, {"b/"}},
        {"folder into its own child", "C", true, {}, {{"src", "src"}}, {}},
        {"cut not written here", "X", true, {"src/in.jpg"}, {}, {"in.jpg"}},
        {"missing source", "C", true, {"src/none.jpg", "/no/such/file.jpg"}, {}, {}},
        {"not a picture", "C", true, {"src/child"}, {}, {}},
    };
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Path(QStringLiteral("dst"))).removeRecursively();
        QDir().mkpath(Path(QStringLiteral("dst")));
        // The text is built from a model and not by CopySelection, so no cut has been noted for
        // it; that is why the case with mode X must run as a copy.
        TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
        TImageCollection* copied = model->Galleries()->Items(0)->Collections()->Add();
        copied->CollectionName = QLatin1String(c.Mode);
        copied->SetFromExplorer(c.FromFolder);
        for (const char* image : c.Images) {
            TImageItem* i = copied->Items()->Add();
            i->FileName = QLatin1String(image).startsWith('/') ? QLatin1String(image) : Path(QLatin1String(image));
            // The place where an image names the collection it was copied from. It points at Src,
            // so a paste that treated the text as a cut would know where to delete.
            i->Remark = Src->GUID();
            i->SetGUID(NewGUID());
        }
        for (const auto& [name, folder] : c.Subs) {
            TImageCollection* s = copied->SubFolders()->Add();
            s->CollectionName = QLatin1String(name);
            s->SetFromExplorer(c.FromFolder);
            if (*folder) s->CollectionSource = Path(QLatin1String(folder));
        }
        TImageCollection* target = Dst;
        if (QLatin1String(c.Name) == QLatin1String("folder into its own child")) {
            target = FolderCollection(Model->Galleries()->Items(0)->Collections(), QStringLiteral("src/child"));
        }
        // Taken after the target and its folder are set up, so that the only changes it can reveal
        // are those of the paste.
        const QStringList before = TreeOutside(QStringLiteral("dst"));
        const int sourceRecords = Src->Images();
        QString text = model->AsString();
        TCollectionPaste paste(Host);
        EXPECT_TRUE(paste.PasteText(text, target));
        // C for each case, the one that asks for X included.
        EXPECT_EQ(paste.Mode(), "C");
        QStringList dst;
        // Without the Subdirectories flag only the direct entries are listed; what a pasted folder
        // contains is not part of the expectation.
        QDirIterator it(Path(QStringLiteral("dst")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        while (it.hasNext()) {
            const QString entry = it.next();
            dst << it.fileName() + (QFileInfo(entry).isDir() ? QStringLiteral("/") : QString());
        }
        dst.sort();
        EXPECT_EQ(dst, c.DstFiles);
        EXPECT_EQ(TreeOutside(QStringLiteral("dst")), before);
        EXPECT_EQ(Src->Images(), sourceRecords);
        if (QLatin1String(c.Name) == QLatin1String("folder into its own child")) {
            ASSERT_EQ(paste.Failures.size(), 1);
            EXPECT_TRUE(paste.Failures[0].contains(QStringLiteral("itself")));
        }
    }

    // Texts the reader refuses, and texts of anything else: nothing changes.
    Picture(Src, QStringLiteral("src/in.jpg"));
    // A text that would paste without trouble. Three of the refused texts are made from it, so
    // each is refused for its one defect.
    const QString good = CopySelection(Src, QStringLiteral("C"));
    const QStringList before = TreeOutside(QStringLiteral("no such folder"));
    struct TRefused {
        const char* Name;
        QString Text;
        qsizetype Cap;
    };
    // The first text is whole and one character over its cap, so size alone refuses it. The
    // unknown class goes in before the last "end", inside the outermost object, where the reader
    // meets it after much of the text has already been read.
    const std::vector<TRefused> refused = {
        {"oversize", good, good.size() - 1},
        {"garbage after the prefix", QStringLiteral("object TImageModel\n  Description = {{{\n"), MaxModelStreamSize},
        {"cut short", good.left(good.size() / 2), MaxModelStreamSize},
        {"unknown class inside",
         QString(good).insert(good.lastIndexOf(QStringLiteral("end")), QStringLiteral("  object X: TNoSuchThing\n  end\n")),
         MaxModelStreamSize},
    };
    const int images = Dst->Images();
    for (const TRefused& r : refused) {
        SCOPED_TRACE(r.Name);
        TCollectionPaste paste(Host);
        paste.MaxTextSize = r.Cap;
        // An exception, because the text starts like a model and then turns out to be unusable;
        // text that is not a model at all gives false instead, as below.
        EXPECT_THROW(paste.PasteText(r.Text, Dst), Exception);
        EXPECT_EQ(Dst->Images(), images);
    }
    TCollectionPaste paste(Host);
    // The opening words are compared with their letter case, so a capital O makes this ordinary
    // text; the next line has the right form but another class.
    EXPECT_FALSE(paste.PasteText(QStringLiteral("Object TImageModel"), Dst));
    EXPECT_FALSE(paste.PasteText(QStringLiteral("object TCatalog\nend\n"), Dst));
    EXPECT_EQ(Dst->Images(), images);
    EXPECT_EQ(TreeOutside(QStringLiteral("no such folder")), before);
}

// ---- A move to another file system that fails midway ----------------------------------------------------------

TEST_F(CollectionPasteTest, AFailedMoveToAnotherFileSystemLeavesTheSourceWholeAndNoPartialTarget)
{
    // /dev/shm is a tmpfs, so with the scratch tree on another file system a rename cannot cross
    // over and the move has to copy the bytes and then remove the source. The copy is the step
    // that can fail halfway.
    QTemporaryDir shm(QStringLiteral("/dev/shm/brs-paste-XXXXXX"));
    ASSERT_TRUE(shm.isValid()) << "a tmpfs folder is needed in /dev/shm";
    TImageCollection* target = Model->Galleries()->Items(0)->Collections()->Add();
    target->SetGUID(NewGUID());
    target->SetFromExplorer(true);
    // The folder exists already, so the collection is set up by hand; FolderCollection would place
    // it inside the scratch tree.
    target->CollectionSource = shm.path();
    TImageItem* big = Picture(Src, QStringLiteral("src/big.jpg"), true);
    WriteBytes(big->FileName, QByteArray(256 * 1024, 'x') + JpegBytes(16, 12));
    // Kept before the paste, to show afterwards that the source is unchanged to the byte and not
    // merely present.
    const QByteArray bytes = Content(big->FileName);
    const QString text = CopySelection(Src, QStringLiteral("X"));

    // The paste runs in a child whose files may not grow past 64 KiB; the parent looks at the result.
    const int exitCode = RunWithFileSizeLimit(64 * 1024, [&] {
        TCollectionPaste paste(Host);
        paste.PasteText(text, target);
        // Changes the child makes in memory do not reach the parent, so the result travels in the
        // exit code: 0 for exactly one failure, otherwise 10 plus the number, such as 10 for none
        // and 12 for two.
        return paste.Failures.size() == 1 ? 0 : 10 + int(paste.Failures.size());
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Content(Path(QStringLiteral("src/big.jpg"))), bytes);
    EXPECT_EQ(Files(QStringLiteral("src")), QStringList({"big.jpg", "big.xmp"}));
    // Neither a part of big.jpg nor its side file may remain, though the small side file would
    // have fitted under the limit.
    EXPECT_EQ(FilesBelow(shm.path()), QStringList());
}

}  // namespace
}  // namespace brs::test
