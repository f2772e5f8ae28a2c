// The processor's file commands on real files: renaming and saving under masks (side files in mixed letter
// case, the overwrite question, unique names, hostile masks and metadata, failures midway), redating checked
// with exiftool, the properties and XMP import merged into images and side files, removing EXIF and
// reloading, with a catalogue stand-in recording the calls.
#include "RawTestSupport.h"

#include "model/tests/MetaTestSupport.h"

#include "foundation/base/Variant.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "testing/NoPermissionOverride.h"

#include <QDirIterator>
#include <QImage>
#include <csignal>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace brs::test {

namespace {

// The QDateTime has no time zone of its own, so the values are wall-clock time of the machine's
// zone. Settings and expected stamps both go through here and so mean the same moment.
TDateTime Local(int Y, int Mo, int D, int H, int Mi, int S)
{
    return QDateTimeToDateTime(QDateTime(QDate(Y, Mo, D), QTime(H, Mi, S)));
}

// Dates are compared as ISO text such as "2020-01-03T03:04:06". The text has no fraction of a
// second, so two values that differ only by milliseconds count as equal, and a failed check prints
// readable dates.
QString Stamp(TDateTime Value) { return DateTimeToQDateTime(Value).toString(Qt::ISODate); }

// The detail's packet: two properties to write and one of each namespace a detail never carries.
const QStringList DetailXMP = {
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
    " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\">",
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>",
    "<photoshop:Headline>Morning</photoshop:Headline>",
    "<tiff:Make>Detail camera</tiff:Make>",
    "<exif:ExposureProgram>7</exif:ExposureProgram>",
    "<aux:Lens>Detail lens</aux:Lens>",
    "</rdf:Description>",
    "</rdf:RDF>",
    "</x:xmpmeta>",
};

}  // namespace

// The fixture of the file commands. The images lie in Folder, one level below Scratch, so a
// command that wrote into the parent folder would still land in Scratch, where tests that compare
// the whole Scratch tree see it.
class Commands : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // Both folders are temporary members of the fixture. gtest builds a new fixture object for
        // each test, so no XMP data passes from one test to the next.
        InitializeXMPUnit(FXmpData.path(), FXmpInstalled.path());
        Folder = Scratch.filePath(QStringLiteral("photos"));
        QDir().mkpath(Folder);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. The temporary folders are members, so they still
        // exist while the XMP unit shuts down.
        FinalizeXMPUnit();
        EffectTest::TearDown();
    }
    QString In(const QString& Name) const { return Folder + QLatin1Char('/') + Name; }
    // The image "IMG_1.jpg" with its camera side file "IMG_1.thm" and its XMP side file "IMG_1.XMP".
    void MakeImageWithSideFiles()
    {
        // The three files have different bytes, so a tree listing shows which file ended up under
        // which name. The upper-case ".XMP" makes the command find a side file whose extension is
        // not spelled in lower case.
        WriteBytes(In("IMG_1.jpg"), Source);
        WriteBytes(In("IMG_1.thm"), Thumb);
        WriteBytes(In("IMG_1.XMP"), SideXMP);
    }
    // The caller owns the result. The tests mostly pass Mask(...).get() straight into a command:
    // the temporary lives until the end of that statement, which is long enough for the call but
    // not for keeping the pointer.
    TOwnedPtr<TRenameSettings> Mask(const QString& Text, bool Unique = false)
    {
        TOwnedPtr<TRenameSettings> s(NewObject<TRenameSettings>(nullptr));
        s->Mask = Text;
        s->Unique = Unique;
        return s;
    }
    // Records the catalogue calls as lines.
    void RecordCatalogCalls()
    {
        // The hooks are reached through a shared object, not through the fixture, and this one
        // captures the fixture. It must not be called once the test is over.
        auto& calls = EffectCatalogCalls();
        calls.RenameFileName = [this](TCatalog* C, const QString& Old, TMediumType Type, const QString& New, int32_t Serial,
                                      const QString& Medium) {
            EXPECT_EQ(C, FakeCatalog());
            // File names are recorded without their folder, since the scratch path changes with
            // every run. The rename to "new.jpg" gives "RenameFileName IMG_1.jpg 0 new.jpg 0 []".
            CatalogCalls << QStringLiteral("RenameFileName %1 %2 %3 %4 [%5]")
                                .arg(QFileInfo(Old).fileName())
                                .arg(int(Type))
                                .arg(QFileInfo(New).fileName())
                                .arg(Serial)
                                .arg(Medium);
        };
    }

    // Source is 24x16 and Existing 30x10, so the size alone tells whose picture a file or a record
    // holds, also after it was encoded again and its bytes can no longer be compared.
    const QByteArray Source = JpegBytes(24, 16);
    const QByteArray Thumb = SolidJpeg(8, 8, MakeRgb(1, 2, 3));
    const QByteArray SideXMP = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n";
    const QByteArray Existing = JpegBytes(30, 10);
    QString Folder;
    QStringList CatalogCalls;

private:
    QTemporaryDir FXmpData, FXmpInstalled;
};

// ---- Rename ---------------------------------------------------------------------------------------------

TEST_F(Commands, RenameMovesTheImageAndItsSideFilesInItsFolder)
{
    // aNone means that no question may come up at all: the test then expects an empty list of
    // requests. With aYes and aNo exactly one question is expected.
    enum TAnswer { aNone, aYes, aNo };
    // Record is the name the image must have in the end, which also decides below whether the row
    // counts as renamed. In "%FileName-b." the final dot of the mask brings no extension: the mask
    // expands to "IMG_1-b.", and the record's ".jpg" makes it "IMG_1-b.jpg".
    const struct {
        const char* Mask;
        bool Unique;
        bool WithExisting;  // "new.jpg" is there already
        TAnswer Answer;
        const char* Record;  // the record's file name afterwards
        // Every file afterwards: S the image, T its .thm, X its .XMP, E the existing "new.jpg".
        std::vector<std::pair<const char*, char>> Files;
    } rows[] = {
        // A folder in the mask is dropped; the record's extension is added.
        {"sub/new", false, false, aNone, "new.jpg", {{"new.jpg", 'S'}, {"new.thm", 'T'}, {"new.XMP", 'X'}}},
        {"../new", false, false, aNone, "new.jpg", {{"new.jpg", 'S'}, {"new.thm", 'T'}, {"new.XMP", 'X'}}},
        {"%FileName-b.", false, false, aNone, "IMG_1-b.jpg", {{"IMG_1-b.jpg", 'S'}, {"IMG_1-b.thm", 'T'}, {"IMG_1-b.XMP", 'X'}}},
        // Only the letter case differs: the file system tells the names apart, so the files are renamed.
        {"img_1.JPG", false, false, aNone, "img_1.JPG", {{"img_1.JPG", 'S'}, {"img_1.thm", 'T'}, {"img_1.XMP", 'X'}}},
        // The same name: nothing at all.
        {"IMG_1.jpg", false, false, aNone, "IMG_1.jpg", {{"IMG_1.jpg", 'S'}, {"IMG_1.thm", 'T'}, {"IMG_1.XMP", 'X'}}},
        {"new.jpg", true, true, aNone, "new(1).jpg",
         {{"new.jpg", 'E'}, {"new(1).jpg", 'S'}, {"new(1).thm", 'T'}, {"new(1).XMP", 'X'}}},
        {"new.jpg", false, true, aNo, "IMG_1.jpg",
         {{"IMG_1.jpg", 'S'}, {"IMG_1.thm", 'T'}, {"IMG_1.XMP", 'X'}, {"new.jpg", 'E'}}},
        {"new.jpg", false, true, aYes, "new.jpg", {{"new.jpg", 'S'}, {"new.thm", 'T'}, {"new.XMP", 'X'}}},
    };
    for (const auto& row : rows) {
        // Three rows share the mask "new.jpg", so the answer is added to the trace to tell them
        // apart; the one without an answer is the row with unique names.
        SCOPED_TRACE(row.Mask + std::string(row.Answer == aYes ? " yes" : row.Answer == aNo ? " no" : ""));
        // The row before has renamed the files, so every row starts with an empty folder and a
        // fresh set.
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        MakeImageWithSideFiles();
        if (row.WithExisting) WriteBytes(In("new.jpg"), Existing);
        CatalogCalls.clear();
        RecordCatalogCalls();
        TScriptedMessageDialogs dialogs;
        // The scope is declared after the dialogs it points to and is therefore destroyed first.
        // Answers have to be queued before the command runs, as the question comes up in the
        // middle of it.
        const TMessageDialogsScope scope(&dialogs);
        if (row.Answer == aYes) dialogs.Press(mbYes);
        if (row.Answer == aNo) dialogs.Press(mbNo);

        auto item = RecordFor(In("IMG_1.jpg"));
        // The image name starts out equal to the file name. After a rename it must be the new file
        // name; when nothing is renamed it must stay as set here.
        item->SetImageName(QStringLiteral("IMG_1.jpg"));
        TEffectProcessor p(nullptr, true);
        p.Catalog = FakeCatalog();
        TEventCount events;
        events.Attach(p);
        p.CommandRename(item.get(), Mask(QString::fromUtf8(row.Mask), row.Unique).get());

        EXPECT_EQ(item->FileName, In(QString::fromUtf8(row.Record)));
        // Built in the same shape as Tree(Folder), file name to bytes, so one comparison covers
        // missing files, extra files and files with the wrong content.
        std::map<QString, QByteArray> expected;
        for (const auto& [name, kind] : row.Files)
            expected[QString::fromUtf8(name)] = kind == 'S' ? Source : kind == 'T' ? Thumb : kind == 'X' ? SideXMP : Existing;
        const auto files = Tree(Folder);
        // The names are compared first because a mismatch prints both lists. The comparison with
        // the bytes only yields true or false and keeps binary data out of the log.
        EXPECT_EQ(Names(files), Names(expected));
        EXPECT_TRUE(files == expected);
        // The row with unique names finds "new.jpg" taken as well, but moves on to "new(1).jpg"
        // instead of asking.
        EXPECT_EQ(dialogs.Requests.size(), size_t(row.Answer == aNone ? 0 : 1));
        if (!dialogs.Requests.empty()) {
            EXPECT_EQ(dialogs.Requests[0].Message,
                      QStringLiteral("The specified file name %1 already exists. Overwrite?").arg(In("new.jpg")));
        }
        // The row that changes only the letter case counts as renamed, so the catalogue must be
        // told. The row with the same name and the one answered with No must leave the catalogue
        // alone.
        const bool renamed = QString::fromUtf8(row.Record) != QLatin1String("IMG_1.jpg");
        EXPECT_EQ(item->GetImageName(), renamed ? QFileInfo(item->FileName).fileName() : QStringLiteral("IMG_1.jpg"));
        EXPECT_EQ(CatalogCalls, renamed ? QStringList{QStringLiteral("RenameFileName IMG_1.jpg 0 %1 0 []").arg(row.Record)}
                                        : QStringList{});
        if (renamed) {
            EXPECT_EQ(item->FileSize, uint32_t(Source.size()));
        }
        // A rename is neither an effect nor a save: it fires no such event and leaves no undo step
        // behind.
        EXPECT_EQ(events.Effects + events.Saves, 0);
        EXPECT_EQ(p.UndoIndex, -1);
    }
}

// The batch run's work copy names a file that does not exist yet: it only takes the new name.
TEST_F(Commands, RenameOfAMissingFileOnlyRenamesTheRecord)
{
    RecordCatalogCalls();
    auto item = RecordFor(In("result.jpg"));
    TEffectProcessor p(nullptr, false);
    p.Catalog = FakeCatalog();
    // The mask has no extension, so the ".jpg" of the record's current name is added, even though
    // there is no file to look at.
    p.CommandRename(item.get(), Mask(QStringLiteral("final")).get());
    EXPECT_EQ(item->FileName, In("final.jpg"));
    EXPECT_EQ(CatalogCalls, QStringList{"RenameFileName result.jpg 0 final.jpg 0 []"});
    // The catalogue is still told of the new name, but no file may appear in the folder.
    EXPECT_TRUE(Tree(Folder).empty());
    // Nothing without a record or settings.
    p.CommandRename(nullptr, Mask(QStringLiteral("x")).get());
    p.CommandRename(item.get(), nullptr);
}

TEST_F(Commands, RenameRefusesNamesThatAreNoFileNames)
{
    MakeImageWithSideFiles();
    WriteBytes(In("new.jpg"), Existing);
    QDir().mkpath(In("taken.jpg"));  // a folder of the name
    // Taken over all of Scratch and not just the photo folder, so a file moved to the parent by a
    // mask like ".." would show up.
    const auto before = Tree(Scratch.path());
    // "sub/" is refused because nothing is left once its folder is dropped, and the last two hold
    // control characters. The literal "a\x01" "b" is split on purpose: written as one, the b would
    // be read as a further hex digit and give the single character 0x1b.
    for (const char* mask : {"..", ".", "sub/", "", "a\x01" "b", "a\x7f"}) {
        SCOPED_TRACE(mask);
        auto item = RecordFor(In("IMG_1.jpg"));
        TEffectProcessor p(nullptr, false);
        EXPECT_THROW(p.CommandRename(item.get(), Mask(QString::fromUtf8(mask)).get()), Exception);
        EXPECT_EQ(item->FileName, In("IMG_1.jpg"));
    }
    // A folder of the new name is not replaced, also after Yes.
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // With Yes queued, an unanswered question cannot be the reason for the refusal: the exception
    // has to come from the folder that holds the name.
    dialogs.Press(mbYes);
    auto item = RecordFor(In("IMG_1.jpg"));
    TEffectProcessor p(nullptr, false);
    EXPECT_THROW(p.CommandRename(item.get(), Mask(QStringLiteral("taken.jpg")).get()), Exception);
    EXPECT_EQ(item->FileName, In("IMG_1.jpg"));
    EXPECT_TRUE(Tree(Scratch.path()) == before);
}

// A rename that the file system refuses raises and keeps every file and the record's name.
TEST_F(Commands, AFailedRenameKeepsEveryFile)
{
    MakeImageWithSideFiles();
    WriteBytes(In("new.jpg"), Existing);
    const auto before = Tree(Folder);
    // Without write permission on the folder no entry in it can be added, removed or renamed,
    // while its files stay readable for the comparison. The permission is given back before the
    // end, or the scratch folder could not be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0555), 0);
    // Root too meets the folder's permissions here.
    const TNoPermissionOverride asAnyUser;
    // The first pass renames to the free name "other.jpg", the second to "new.jpg", which exists
    // and is to be overwritten after Yes. The second is the riskier one: the old file must not be
    // gone when the rename fails.
    for (const bool replace : {false, true}) {
        TScriptedMessageDialogs dialogs;
        const TMessageDialogsScope scope(&dialogs);
        dialogs.Press(mbYes);
        auto item = RecordFor(In("IMG_1.jpg"));
        TEffectProcessor p(nullptr, false);
        EXPECT_THROW(p.CommandRename(item.get(), Mask(replace ? QStringLiteral("new") : QStringLiteral("other")).get()),
                     Exception);
        EXPECT_EQ(item->FileName, In("IMG_1.jpg"));
    }
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
    // Compares names and bytes, so the image, both side files and the existing "new.jpg" must all
    // be what they were.
    EXPECT_TRUE(Tree(Folder) == before);
}

// ---- Save -----------------------------------------------------------------------------------------------

TEST_F(Commands, SaveWritesBelowTheImagesFolder)
{
    // The output's ".JPG" replaces an extension the mask writes: "x.png" becomes "x.JPG". A name
    // that already has the wanted extension in another letter case keeps its spelling, so
    // "IMG_1.jpg" still names the source itself and is written only with AllowOverwrite.
    const struct {
        const char* Mask;
        bool Unique;
        bool AllowOverwrite;
        const char* Target;  // none: nothing is written
    } rows[] = {
        {"sub/%FileName", false, false, "sub/IMG_1.JPG"},
        {"sub\\deeper\\x.png", false, false, "sub/deeper/x.JPG"},
        {"/etc/x", false, false, "etc/x.JPG"},  // one leading separator is dropped
        {"IMG_1.jpg", false, false, nullptr},   // the source itself
        {"IMG_1.jpg", false, true, "IMG_1.jpg"},
        {"other", false, false, "other.JPG"},   // replaced without a question
        {"other", true, false, "other(1).JPG"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Mask);
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        WriteBytes(In("IMG_1.jpg"), Source);
        WriteBytes(In("other.JPG"), Existing);
        // Not const: the entry of the target is put in below, which turns the listing from before
        // the save into the one expected after it.
        auto before = Tree(Folder);
        TScriptedMessageDialogs dialogs;
        const TMessageDialogsScope scope(&dialogs);

        auto item = RecordFor(In("IMG_1.jpg"));
        TOwnedPtr<TSaveSettings> save(NewObject<TSaveSettings>(nullptr));
        save->AllowOverwrite = row.AllowOverwrite;
        TEffectProcessor p(nullptr, true);
        TEventCount events;
        events.Attach(p);
        p.CommandSave(item.get(), save.get(), Mask(QString::fromUtf8(row.Mask), row.Unique).get());

        // Unlike a rename, a save has no question to ask: it replaces, picks a unique name or
        // leaves the file alone, as the settings say.
        EXPECT_TRUE(dialogs.Requests.empty());
        EXPECT_EQ(item->FileName, In("IMG_1.jpg"));
        const auto after = Tree(Folder);
        if (!row.Target) {
            // Saving over the source without permission is skipped quietly. There is no exception,
            // so the empty remark and the missing save event are what tells a caller that no file
            // was written.
            EXPECT_TRUE(after == before) << Names(after).toStdString();
            EXPECT_TRUE(item->Remark.isEmpty());
            EXPECT_EQ(events.Saves, 0);
            continue;
        }
        const QString target = QString::fromUtf8(row.Target);
        // The encoded bytes cannot be known beforehand, so they are taken from the result. If the
        // target is missing, an empty entry is added instead, and the check of the names fails
        // with both lists rather than with an exception from at().
        before[target] = after.count(target) ? after.at(target) : QByteArray();
        EXPECT_EQ(Names(after), Names(before));
        ASSERT_TRUE(after.count(target));
        // 24x16 is the size of the source, which shows that "other.JPG" no longer holds its old
        // 30x10 picture. The different bytes show that the picture was encoded anew and not just
        // copied.
        EXPECT_EQ(JpegSize(after.at(target)), QSize(24, 16));
        EXPECT_NE(after.at(target), Source);
        // The file that was not the target keeps its bytes.
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("IMG_1.jpg"), Source}, std::pair{QStringLiteral("other.JPG"), Existing}})
            EXPECT_TRUE(name == target || after.at(name) == bytes) << name.toStdString();
        // The record goes on naming the source; the full path of the file written is handed back
        // in Remark.
        EXPECT_EQ(item->Remark, In(target));
        EXPECT_EQ(events.Saves, 1);
        EXPECT_EQ(events.Effects, 0);
    }
}

TEST_F(Commands, SaveRefusesTargetsOutsideTheImagesFolder)
{
    WriteBytes(In("IMG_1.jpg"), Source);
    // A plain file named like a folder of the mask: "blocker/x" is a proper name below the image's
    // folder, but the folder for it cannot be made.
    WriteBytes(In("blocker"), "a file where a folder would go");
    const auto before = Tree(Scratch.path());
    // "//x" fails because only one leading separator is dropped and an empty part remains.
    // "sub/./x" and "sub//x" would stay inside the folder, yet they are refused too: every part
    // has to be a plain name, and paths are not tidied up first.
    for (const char* mask : {"../x", "a/../../x", "\\..\\x", "//x", "..", "a\x01" "b", "sub/./x", "sub//x", "sub/",
                             "blocker/x"}) {
        SCOPED_TRACE(mask);
        auto item = RecordFor(In("IMG_1.jpg"));
        TOwnedPtr<TSaveSettings> save(NewObject<TSaveSettings>(nullptr));
        TEffectProcessor p(nullptr, false);
        // Written out instead of EXPECT_THROW because the text of the error matters for
        // "blocker/x": it must name the folder that could not be made. For the other masks an
        // Exception of any text will do.
        try {
            p.CommandSave(item.get(), save.get(), Mask(QString::fromUtf8(mask)).get());
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            if (QByteArray(mask) == "blocker/x") {
                EXPECT_EQ(e.Message(), QStringLiteral("Can not create output folder %1").arg(In("blocker")));
            }
        }
        EXPECT_EQ(item->FileName, In("IMG_1.jpg"));
        EXPECT_TRUE(Tree(Scratch.path()) == before) << Names(Tree(Scratch.path())).toStdString();
    }
}

// Names built from random pieces of separators, dots and control characters: a name that is accepted is a
// file in the image's folder (rename) or below it (save), every part of it a plain name.
TEST(CommandNames, NoExpansionLeavesTheImagesFolder)
{
    const QStringList pieces = {"a", ".", "..", "/", "\\", "x.JPG", " ", "\x01", "é", "%", ":", ".png"};
    const QString image = QStringLiteral("/pics/day/IMG_1.jpg");
    // A fixed start value gives the same 20000 names on every run, so a failure can be repeated.
    // The unsigned arithmetic below wraps at 32 bits, which is well defined.
    uint32_t seed = 2024;
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        QString expanded;
        // A linear congruential step. Its low bits repeat after short cycles, so the upper bits
        // are used: the top four give k from 0 to 15, which makes 1 to 16 pieces (a k of 3 runs
        // for 3, 2, 1 and 0), and the bits from 16 up pick one of the 12 pieces.
        seed = seed * 1664525u + 1013904223u;
        for (int k = int(seed >> 28); k >= 0; --k) {
            seed = seed * 1664525u + 1013904223u;
            expanded += pieces[int((seed >> 16) % pieces.size())];
        }
        // The rule every accepted name is held to. A doubled separator or one at either end shows
        // up as an empty part after the split and fails.
        const auto plain = [](const QString& Below) {
            for (const QString& part : Below.split(QLatin1Char('/')))
                if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || !IsValidFileName(part))
                    return false;
            return true;
        };
        try {
            // Either outcome is fine for a random name, an exception or a target; only a target
            // that is handed out has to pass the checks.
            const QString target = SaveTargetName(image, expanded, QStringLiteral(".JPG"));
            ASSERT_TRUE(target.startsWith(QLatin1String("/pics/day/"))) << expanded.toStdString();
            // "/pics/day/" has 10 characters, so mid(10) is the part below the image's folder.
            ASSERT_TRUE(plain(target.mid(10))) << expanded.toStdString() << " -> " << target.toStdString();
            ASSERT_TRUE(target.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive)) << target.toStdString();
            ++accepted;
        } catch (const Exception&) {
        }
        try {
            const QString target = RenameTargetName(image, expanded);
            // Stricter than for a save: the folder must be exactly the image's own, since a rename
            // drops the folders of a mask and makes no subfolder.
            ASSERT_EQ(QFileInfo(target).path(), QStringLiteral("/pics/day")) << expanded.toStdString();
            ASSERT_TRUE(plain(target.mid(10))) << expanded.toStdString();
        } catch (const Exception&) {
        }
    }
    // Guards the test itself. If SaveTargetName refused everything, the loop would pass without
    // having checked a single name.
    EXPECT_GT(accepted, 1000);
}

// A camera model naming a path is one file-name part: neither command leaves the image's folder.
TEST_F(Commands, MetadataInTheMaskNeverLeavesTheFolder)
{
    WriteBytes(In("IMG_1.jpg"), Source);
    // The model holds separators and parent folders, the very pieces that would lead out of the
    // folder if the value were put into the path as it is.
    SetTags(In("IMG_1.jpg"), {"-Model=../../x"});
    // Everything in Scratch except the photo folder. The keys of Tree are relative to the folder
    // it is given, hence the prefix "photos/".
    const auto outside = [this] {
        auto all = Tree(Scratch.path());
        std::erase_if(all, [](const auto& entry) { return entry.first.startsWith(QLatin1String("photos/")); });
        return all;
    };
    const auto before = outside();
    const auto inFolder = Tree(Folder).size();
    auto item = RecordFor(In("IMG_1.jpg"));
    TOwnedPtr<TSaveSettings> save(NewObject<TSaveSettings>(nullptr));
    TEffectProcessor p(nullptr, false);
    // The value "../../x" becomes "___.._x": the two leading dots turn into underscores, so do
    // both separators, and the dots in the middle stay. A save may write folders from its mask, so
    // exactly one more file in the photo folder shows that the value made no path of its own.
    p.CommandSave(item.get(), save.get(), Mask(QStringLiteral("%exif:Model")).get());
    EXPECT_EQ(Tree(Folder).size(), inFolder + 1) << Names(Tree(Folder)).toStdString();
    p.CommandRename(item.get(), Mask(QStringLiteral("%exif:Model")).get());
    EXPECT_EQ(QFileInfo(item->FileName).absolutePath(), Folder);
    EXPECT_TRUE(QFileInfo::exists(item->FileName));
    EXPECT_TRUE(outside() == before) << Names(outside()).toStdString();
    // Nor does it make a hidden file, and the photo keeps its extension.
    EXPECT_EQ(QFileInfo(item->FileName).fileName(), QStringLiteral("___.._x.jpg"));
    // On Unix a leading dot hides a file. This covers the saved copy as well as the renamed photo.
    for (const auto& entry : Tree(Folder))
        EXPECT_FALSE(QFileInfo(entry.first).fileName().startsWith(QLatin1Char('.'))) << entry.first.toStdString();
}

// Where a name's extension comes from: a "." the mask writes, or the extension wanted already there; the
// dots of a value ("Ver.1.0") are part of the name.
TEST(CommandNames, DotsOfValuesMakeNoExtension)
{
    const QString image = QStringLiteral("/pics/IMG_1.jpg");
    // Mask is the text as the user wrote it, Expanded the name it gave. Both are needed, because
    // the expanded name alone does not show whether a dot came from the mask or from a value.
    struct TCase {
        const char* Mask;
        const char* Expanded;
        const char* Renamed;
        const char* Saved;  // with the output format ".JPG"
    };
    // "%FileName.png" writes its own dot, so ".png" is an extension: the rename keeps it and the
    // save replaces it. In "my.trip" the dot comes from the value, so the extension is added
    // behind it. In the %code row the slash sits inside the script and separates no folder. With
    // an empty mask nothing is known about the dots, and "a.png" is read as a name with an
    // extension.
    const TCase cases[] = {
        {"%exif:Model", "DMC-FZ1000 Ver.1.0", "DMC-FZ1000 Ver.1.0.jpg", "DMC-FZ1000 Ver.1.0.JPG"},
        {"%FileName", "my.trip", "my.trip.jpg", "my.trip.JPG"},
        {"%FileName.%FileExtension", "IMG_1.jpg", "IMG_1.jpg", "IMG_1.jpg"},
        {"%FileName.png", "IMG_1.png", "IMG_1.png", "IMG_1.JPG"},
        {"%ImageName", "IMG_1.jpg", "IMG_1.jpg", "IMG_1.jpg"},
        {"%FileName-%exif:Model", "IMG_1-St. Moritz", "IMG_1-St. Moritz.jpg", "IMG_1-St. Moritz.JPG"},
        {"out/%exif:Model", "out/Ver.2", "Ver.2.jpg", "out/Ver.2.JPG"},
        {"%code Result := 'a/b'; %/code", "x.y", "x.y.jpg", "x.y.JPG"},
        {"", "a.png", "a.png", "a.JPG"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mask);
        // The rename wants the image's ".jpg" and the save the output's ".JPG", so one expanded
        // name can give two results: "Ver.2" becomes "Ver.2.jpg" and, in the folder that a save
        // keeps, "out/Ver.2.JPG".
        EXPECT_EQ(RenameTargetName(image, QString::fromUtf8(c.Expanded), QString::fromUtf8(c.Mask)),
                  QStringLiteral("/pics/") + QString::fromUtf8(c.Renamed));
        EXPECT_EQ(SaveTargetName(image, QString::fromUtf8(c.Expanded), QStringLiteral(".JPG"), QString::fromUtf8(c.Mask)),
                  QStringLiteral("/pics/") + QString::fromUtf8(c.Saved));
    }
}

// The child of ASaveFailingMidwayKeepsEveryFile: its exit code names the first check that failed (0: all held).
[[noreturn]] void FailingSaveChild(const QString& Folder)
{
    int failed = 0;
    // Keeps the first failed number, because later checks often fail only as a consequence. The
    // numbers are 1 for setting the limit, 2 for the missing exception, 3 for changed files and 4
    // for a changed record.
    auto check = [&failed](bool Held, int Number) {
        if (!Held && failed == 0) failed = Number;
    };
    const auto before = Tree(Folder);
    auto item = RecordFor(Folder + QStringLiteral("/noise.jpg"));
    TOwnedPtr<TSaveSettings> save(NewObject<TSaveSettings>(nullptr));
    TOwnedPtr<TRenameSettings> mask(NewObject<TRenameSettings>(nullptr));
    mask->Mask = QStringLiteral("other");
    // By default this signal ends the process when a file grows past the limit. When it is
    // ignored, the write fails with an error code instead, and the save has to deal with an
    // ordinary write error.
    std::signal(SIGXFSZ, SIG_IGN);
    // 16 KiB for any single file written, as both the soft and the hard limit. The limit holds for
    // the whole process, which is why this runs in a child: the other tests must be able to write
    // larger files.
    const rlimit limit{16 * 1024, 16 * 1024};
    check(setrlimit(RLIMIT_FSIZE, &limit) == 0, 1);
    bool raised = false;
    try {
        TEffectProcessor(nullptr, false).CommandSave(item.get(), save.get(), mask.get());
    } catch (const Exception&) {
        raised = true;
    }
    check(raised, 2);
    // Covers the existing "other.JPG" with its old bytes as well as leftovers: a partly written or
    // temporary file would be an extra entry.
    check(Tree(Folder) == before, 3);
    check(item->FileName == Folder + QStringLiteral("/noise.jpg"), 4);
    // Ends the process at once, without destructors or exit handlers, so that the exit code is the
    // number found and nothing that runs later can change it.
    _exit(failed);
}

TEST_F(Commands, ASaveFailingMidwayKeepsEveryFile)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Noise compresses badly: the picture is far over the size limit of the child.
    TJpegGraphic jpeg;
    // In the "threadsafe" style gtest starts the program again for the child and runs this test up
    // to EXPECT_EXIT, so the files prepared here exist for the child too.
    jpeg.Assign(NoisePicture(200, 200, 99).get());
    jpeg.SaveToFile(In("noise.jpg"));
    // The child saves under "other", which leads to this very file. A save that opened its target
    // directly would have cut it short before failing.
    WriteBytes(In("other.JPG"), Existing);
    EXPECT_EXIT(FailingSaveChild(Folder), ::testing::ExitedWithCode(0), "");
}

// ---- Redate ---------------------------------------------------------------------------------------------

TEST_F(Commands, RedateWritesTheExifDatesAndStampsTheFile)
{
    const TDateTime taken = Local(2020, 1, 2, 3, 4, 6);
    // The first two rows give the file the new EXIF date, the others the settings' date or just
    // its day. "file day" joins 2019-05-05 from the settings with 11:22:34 from the stamp the file
    // had.
    const struct {
        const char* Name;
        bool Exif;
        TDateChangeStyle Style;
        bool AsExif, TimeAlso;
        const char* ExifAfter;  // DateTimeOriginal and ModifyDate; empty: none
        TDateTime StampAfter;
    } rows[] = {
        {"shifted", true, csShifted, true, true, "2020:01:03 03:04:06", Local(2020, 1, 3, 3, 4, 6)},
        {"single", true, csSingle, true, true, "2015:06:07 08:09:10", Local(2015, 6, 7, 8, 9, 10)},
        {"file date", true, csShifted, false, true, "2020:01:03 03:04:06", Local(2019, 5, 5, 10, 20, 30)},
        // The time of day the file had (set below), on the settings' date.
        {"file day", true, csShifted, false, false, "2020:01:03 03:04:06", Local(2019, 5, 5, 11, 22, 34)},
        // No photo date to shift: no EXIF is invented, the file takes the settings' date.
        {"no exif", false, csShifted, true, true, "", Local(2019, 5, 5, 10, 20, 30)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = In(QString::fromUtf8(row.Name) + QStringLiteral(".jpg"));
        WriteBytes(file, Source);
        if (row.Exif)
            SetTags(file, {"-DateTimeOriginal=2020:01:02 03:04:06", "-ModifyDate=2020:01:02 03:04:06"});
        else
            SetTags(file, {"-all="});
        // Set after the tags: exiftool rewrites the file and would give it the current time.
        ASSERT_TRUE(SetFileStamp(file, Local(2018, 1, 1, 11, 22, 34)));
        auto item = RecordFor(file);
        item->UpdateFileInfo(true);
        TOwnedPtr<TRedateSettings> s(NewObject<TRedateSettings>(nullptr));
        s->ExifChangeStyle = row.Style;
        s->ExifShiftDays = 1;
        s->ExifDateTime = Local(2015, 6, 7, 8, 9, 10);
        s->FileDateAsExif = row.AsExif;
        s->FileTimeAlso = row.TimeAlso;
        s->FileDate = Local(2019, 5, 5, 0, 0, 0);
        // The difference of two moments on the same day leaves just the time of day as a fraction
        // of a day: 10:20:30 is 37230 of 86400 seconds, about 0.431.
        s->FileTime = Local(2019, 5, 5, 10, 20, 30) - Local(2019, 5, 5, 0, 0, 0);
        TEffectProcessor p(nullptr, true);
        p.CommandRedate(item.get(), s.get());

        EXPECT_EQ(TagOf(file, "DateTimeOriginal"), QString::fromUtf8(row.ExifAfter));
        EXPECT_EQ(TagOf(file, "ModifyDate"), QString::fromUtf8(row.ExifAfter));
        // The empty tags alone would also fit an EXIF block without dates; this makes sure that no
        // EXIF block was made at all.
        if (!row.Exif) {
            EXPECT_TRUE(Exiftool({"-s3", "-EXIF:all", file}).trimmed().isEmpty());
        }
        EXPECT_EQ(Stamp(FileStamp(file)), Stamp(row.StampAfter));
        // The record must follow the file, or whoever uses it afterwards would go on with the
        // stamp from before the command.
        EXPECT_EQ(Stamp(item->FileStamp), Stamp(row.StampAfter));
        // The photo date read afresh: the EXIF date, else the file's stamp.
        const TDateTime photo = row.Exif ? (row.Style == csSingle ? Local(2015, 6, 7, 8, 9, 10) : taken + 1) : row.StampAfter;
        // Adding 1 to a TDateTime moves it by one day, which is the shift set above. In the row
        // without EXIF the photo date falls back to the stamp the command has just set.
        EXPECT_EQ(Stamp(item->CleanExifPhotoDate()), Stamp(photo));
        EXPECT_EQ(p.UndoIndex, -1);
    }
}

// Before 1899-12-30 the day counts backwards and the time of day away from zero: the dates the settings
// name, a shift and the file's own time of day land on the wall-clock moments they name. The files live on
// tmpfs, which keeps stamps before 1901 (many disk file systems stop at 1901-12-13).
TEST_F(Commands, RedateBefore1900LandsOnTheDatesNamed)
{
    QTemporaryDir folder(QStringLiteral("/dev/shm/brs-redate-XXXXXX"));
    ASSERT_TRUE(folder.isValid()) << "the test needs tmpfs at /dev/shm: " << folder.errorString().toStdString();
    // 1899-12-29 23:30 is stored as about -1.97917. Simply adding 1:01:02, about 0.04238 of a day,
    // would give about -1.93678, which reads as 22:28:58 of the same day: the clock would run
    // backwards. The last row takes such a date across day zero with a shift of 1 day 1:01:02 and
    // must arrive at 1899-12-31 00:31:02.
    const struct {
        const char* Name;
        const char* ExifBefore;  // DateTimeOriginal; empty: no EXIF
        bool ChangeExif, AsExif, TimeAlso;
        const char* ExifAfter;
        TDateTime StampAfter;
    } rows[] = {
        {"entered", "", false, false, true, "", Local(1850, 12, 30, 12, 0, 0)},
        {"file's time of day", "", false, false, false, "", Local(1850, 12, 30, 6, 30, 2)},
        {"shifted", "1850:12:30 12:00:00", true, true, true, "1850:12:31 13:01:02", Local(1850, 12, 31, 13, 1, 2)},
        {"shifted over 1899-12-30", "1899:12:29 23:30:00", true, true, true, "1899:12:31 00:31:02",
         Local(1899, 12, 31, 0, 31, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = folder.filePath(QString::fromUtf8(row.Name) + QStringLiteral(".jpg"));
        WriteBytes(file, Source);
        if (*row.ExifBefore)
            SetTags(file, {"-DateTimeOriginal=" + QString::fromLatin1(row.ExifBefore)});
        else
            SetTags(file, {"-all="});
        ASSERT_TRUE(SetFileStamp(file, Local(1850, 6, 1, 6, 30, 2)));
        // Reads the stamp back before the command runs, so a file system that cannot hold the date
        // is reported as that and not as a wrong result of the command.
        ASSERT_EQ(Stamp(FileStamp(file)), Stamp(Local(1850, 6, 1, 6, 30, 2))) << "the file system cuts old stamps";
        auto item = RecordFor(file);
        item->UpdateFileInfo(true);
        TOwnedPtr<TRedateSettings> s(NewObject<TRedateSettings>(nullptr));
        // The shift is filled in for all rows, but with ChangeExifDate off it must have no effect,
        // as in the first two rows.
        s->ChangeExifDate = row.ChangeExif;
        s->ExifChangeStyle = csShifted;
        s->ExifShiftDays = 1;
        s->ExifShiftHours = 1;
        s->ExifShiftMinutes = 1;
        s->ExifShiftSeconds = 2;
        s->FileDateAsExif = row.AsExif;
        s->FileTimeAlso = row.TimeAlso;
        s->FileDate = EncodeDate(1850, 12, 30);
        // Noon shows where the time came from: "entered" takes 12:00:00 from here, while "file's
        // time of day" must keep the 6:30:02 of the old stamp.
        s->FileTime = EncodeTime(12, 0, 0, 0);
        TEffectProcessor(nullptr, true).CommandRedate(item.get(), s.get());
        EXPECT_EQ(TagOf(file, "DateTimeOriginal"), QString::fromLatin1(row.ExifAfter));
        EXPECT_EQ(Stamp(FileStamp(file)), Stamp(row.StampAfter));
    }
}

TEST_F(Commands, RedateLeavesTheFileDateWhenAsked)
{
    const QString file = In("a.jpg");
    WriteBytes(file, Source);
    SetTags(file, {"-DateTimeOriginal=2020:01:02 03:04:06"});
    ASSERT_TRUE(SetFileStamp(file, Local(2018, 1, 1, 11, 22, 34)));
    auto item = RecordFor(file);
    TOwnedPtr<TRedateSettings> s(NewObject<TRedateSettings>(nullptr));
    // With both changes switched off the command has nothing to do. The stamp is checked too,
    // because rewriting the file with the same EXIF data would already show there as a new time.
    s->ChangeExifDate = false;
    s->ChangeFileDate = false;
    TEffectProcessor(nullptr, false).CommandRedate(item.get(), s.get());
    EXPECT_EQ(TagOf(file, "DateTimeOriginal"), QStringLiteral("2020:01:02 03:04:06"));
    EXPECT_EQ(Stamp(FileStamp(file)), Stamp(Local(2018, 1, 1, 11, 22, 34)));
}

// A PNG's EXIF is read but not written in place: a Redate step that shifts its EXIF date says the date was not
// changed (an error line of the run) instead of passing for done; the file date is still set, the bytes kept.
TEST_F(Commands, RedateSaysWhenTheExifDateCannotBeWritten)
{
    const QString file = In("shot.png");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(file, "PNG"));
    SetTags(file, {"-DateTimeOriginal=2020:01:02 03:04:06"});
    // Makes sure that the picture really carries a readable EXIF date. Otherwise there would be
    // nothing to shift, and the error expected below would not be put to the test.
    ASSERT_EQ(TagOf(file, "DateTimeOriginal"), QStringLiteral("2020:01:02 03:04:06"));
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    auto item = RecordFor(file);
    item->UpdateFileInfo(true);
    TOwnedPtr<TRedateSettings> s(NewObject<TRedateSettings>(nullptr));
    s->ChangeExifDate = true;
    s->ExifChangeStyle = csShifted;
    s->ExifShiftDays = 1;
    s->FileDateAsExif = false;
    s->FileTimeAlso = true;
    s->FileDate = EncodeDate(2019, 5, 6);
    s->FileTime = EncodeTime(7, 8, 10, 0);
    // The exact text is compared because it becomes a line of the run, where the user has to learn
    // which file was left unchanged and why.
    try {
        TEffectProcessor(nullptr, true).CommandRedate(item.get(), s.get());
        ADD_FAILURE() << "the step passed for done";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The EXIF date of " + file + " was not changed: its EXIF data cannot be written into the file");
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(TagOf(file, "DateTimeOriginal"), QStringLiteral("2020:01:02 03:04:06"));
    // The file date is set even though the command ends with an exception, so a caller must not
    // take the exception to mean that the file is untouched. The day comes from FileDate, the time
    // from FileTime.
    EXPECT_EQ(Stamp(FileStamp(file)), Stamp(Local(2019, 5, 6, 7, 8, 10)));
}

// ---- Properties and XMP ---------------------------------------------------------------------------------

class CommandProperties : public Commands {
protected:
    // The fields cover the cases of a merge: UDF1 has a value, UDF3 holds only blanks and UDF2 is
    // not set. The blanks tell the two modes apart, since skipping empty fields must treat them as
    // empty.
    TOwnedPtr<TImageDetail> Detail()
    {
        TOwnedPtr<TImageDetail> d(NewObject<TImageDetail>(nullptr));
        d->XMP()->SetList(DetailXMP);
        d->ImageItem()->SetImageName(QStringLiteral("Harbour at dawn"));
        d->ImageItem()->UDF1 = QStringLiteral("one");
        d->ImageItem()->UDF3 = QStringLiteral("  ");
        return d;
    }
    // A JPEG with a packet of its own (dc:creator) and its record with fields set.
    TOwnedPtr<TImageItem> Image(const QString& Name)
    {
        // The fields mirror those of Detail: "old one" is there to be replaced, and "keep"
        // survives only if the blanks of the detail are skipped. The creator is in the image's
        // packet alone, so finding it afterwards proves a merge and not a replacement.
        WriteBytes(In(Name), Source);
        SetTags(In(Name), {"-XMP-dc:Creator=Ann"});
        auto item = RecordFor(In(Name));
        item->UDF1 = QStringLiteral("old one");
        item->UDF3 = QStringLiteral("keep");
        return item;
    }
};

TEST_F(CommandProperties, OutputLinesGetTheMergedPacketAndTheFileStays)
{
    for (const bool skipEmpty : {true, false}) {
        SCOPED_TRACE(skipEmpty ? "skip empty" : "copy all");
        auto item = Image(QStringLiteral("a.jpg"));
        const QByteArray before = ReadBytes(In("a.jpg"));
        TStringList lines;
        // A line from before the call, to show that the command replaces the content of the list
        // and does not append to it.
        lines.Add(QStringLiteral("old line"));
        const QString guid = item->GUID();
        TEffectProcessor p(nullptr, true);
        // The list of lines decides where the packet goes: with a list it is put there, with a
        // null pointer it is written to the image or its side file.
        p.CommandProperties(item.get(), Detail().get(), skipEmpty, false, &lines);

        EXPECT_EQ(ReadBytes(In("a.jpg")), before);
        EXPECT_FALSE(QFileInfo::exists(In("a.xmp")));
        const QString text = lines.List().join(QLatin1Char('\n'));
        EXPECT_FALSE(text.contains(QLatin1String("old line")));
        // "Ann" comes from the image's own packet, the other two from the detail.
        for (const char* present : {"Ann", "Harbour", "Morning"}) EXPECT_TRUE(text.contains(QLatin1String(present))) << present;
        // The camera's properties describe how one picture was taken, so those in the detail must
        // not spread to other images.
        for (const char* absent : {"Detail camera", "Detail lens", "ExposureProgram"})
            EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
        EXPECT_EQ(item->GetImageName(), QStringLiteral("Harbour at dawn"));
        EXPECT_EQ(item->UDF1, QStringLiteral("one"));
        // When everything is copied, the blanks of the detail overwrite "keep"; when empty fields
        // are skipped, the old text stays.
        EXPECT_EQ(item->UDF3, skipEmpty ? QStringLiteral("keep") : QStringLiteral("  "));
        EXPECT_EQ(item->UDF2, QString());
        // The GUID identifies the image, and the one of the detail's own item must not be copied
        // along with the other fields.
        EXPECT_EQ(item->GUID(), guid);
        EXPECT_EQ(p.UndoIndex, -1);
    }
}

TEST_F(CommandProperties, ThePacketGoesIntoTheImageOrItsSideFile)
{
    // A JPEG takes the packet itself, its IPTC and TIFF tags synchronised.
    auto jpeg = Image(QStringLiteral("a.jpg"));
    TEffectProcessor p(nullptr, false);
    p.CommandProperties(jpeg.get(), Detail().get(), true, false, nullptr);
    QJsonObject tags = ExiftoolJson(In("a.jpg"));
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Harbour"));
    EXPECT_EQ(tags.value("XMP-photoshop:Headline").toString(), QStringLiteral("Morning"));
    // The creator stood only in the image, so the packet was merged and not exchanged.
    EXPECT_EQ(JsonTexts(tags.value("XMP-dc:Creator")), QStringList{"Ann"});
    for (const char* absent : {"XMP-tiff:Make", "XMP-aux:Lens", "XMP-exif:ExposureProgram"})
        EXPECT_FALSE(tags.contains(QLatin1String(absent))) << absent;
    EXPECT_FALSE(QFileInfo::exists(In("a.xmp")));

    // A PNG cannot take it: the side file does, the picture stays as it is.
    {
        std::unique_ptr<TDibGraphic> g = NewDibGraphic(In("b.png"));
        PaintMarked(*g, 16, 8);
        g->SaveToFile(In("b.png"));
    }
    const QByteArray png = ReadBytes(In("b.png"));
    auto item = RecordFor(In("b.png"));
    // The rest depends on this: only for an image that cannot take the packet itself does the side
    // file come into play.
    ASSERT_FALSE(item->CanUpdateExif());
    p.CommandProperties(item.get(), Detail().get(), true, false, nullptr);
    EXPECT_EQ(ReadBytes(In("b.png")), png);
    // The side file takes the image's base name with ".xmp", here "b.xmp" beside "b.png". It did
    // not exist before and is made by the command.
    tags = ExiftoolJson(In("b.xmp"));
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Harbour"));
    EXPECT_EQ(tags.value("XMP-photoshop:Headline").toString(), QStringLiteral("Morning"));
    for (const char* absent : {"XMP-tiff:Make", "XMP-aux:Lens", "XMP-exif:ExposureProgram"})
        EXPECT_FALSE(tags.contains(QLatin1String(absent))) << absent;
}

// A step stored in the older form (every field, the empty ones too): its empty fields take nothing away,
// its keyword joins the image's, its title replaces the image's; the IPTC and EXIF the step does not
// fill stay as they were.
TEST_F(CommandProperties, AStepMergesTheDetailsItCarriesIntoEachImage)
{
    const QStringList stored = {
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">",
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>",
        "<dc:subject><rdf:Bag><rdf:li>trip</rdf:li></rdf:Bag></dc:subject>",
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li></rdf:Alt></dc:description>",
        "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li></rdf:Alt></dc:rights>",
        "<photoshop:City></photoshop:City>",
        "<photoshop:Country/>",
        "</rdf:Description>",
        "</rdf:RDF>",
        "</x:xmpmeta>",
    };
    WriteBytes(In("m.jpg"), Source);
    // XMP and IPTC start out with the same values, so a difference afterwards can only come from
    // the step. Title and country are missing from the image, which shows what happens to a
    // property that is new.
    SetTags(In("m.jpg"), {"-XMP-dc:Subject=lake", "-XMP-dc:Subject=Ouchy", "-IPTC:Keywords=lake", "-IPTC:Keywords=Ouchy",
                          "-IPTC:City=Lausanne", "-XMP-photoshop:City=Lausanne", "-IPTC:Caption-Abstract=Quay",
                          "-XMP-dc:Description=Quay", "-EXIF:Copyright=(c) Ann", "-XMP-dc:Rights=(c) Ann"});
    auto item = RecordFor(In("m.jpg"));
    TOwnedPtr<TImageDetail> detail(NewObject<TImageDetail>(nullptr));
    detail->XMP()->SetList(stored);
    TEffectProcessor p(nullptr, false);
    p.CommandProperties(item.get(), detail.get(), true, false, nullptr);
    const QJsonObject tags = ExiftoolJson(In("m.jpg"));
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Harbour"));
    // The image had no title in either form. The XMP title is carried over to its IPTC counterpart
    // as well.
    EXPECT_EQ(tags.value("IPTC:ObjectName").toString(), QStringLiteral("Harbour"));
    // Lists are joined: the image's keywords stay in front and in order, and "trip" is added
    // behind them, in XMP and IPTC alike.
    EXPECT_EQ(JsonTexts(tags.value("XMP-dc:Subject")), (QStringList{"lake", "Ouchy", "trip"}));
    EXPECT_EQ(JsonTexts(tags.value("IPTC:Keywords")), (QStringList{"lake", "Ouchy", "trip"}));
    EXPECT_EQ(tags.value("IPTC:City").toString(), QStringLiteral("Lausanne"));
    EXPECT_EQ(tags.value("XMP-photoshop:City").toString(), QStringLiteral("Lausanne"));
    EXPECT_EQ(tags.value("IPTC:Caption-Abstract").toString(), QStringLiteral("Quay"));
    EXPECT_EQ(tags.value("XMP-dc:Description").toString(), QStringLiteral("Quay"));
    EXPECT_EQ(tags.value("IFD0:Copyright").toString(), QStringLiteral("(c) Ann"));
    // An empty property of the step takes nothing away, and it is not added as an empty one
    // either.
    EXPECT_FALSE(tags.contains("XMP-photoshop:Country"));
}

TEST_F(CommandProperties, TheCatalogueGetsTheItemAndItsPacket)
{
    QStringList calls;
    QString title;
    auto& c = EffectCatalogCalls();
    // The item is handed back through the reference parameter. The hooks that follow check that
    // they receive this same pointer.
    c.FindOrAddImageItem = [&](TCatalog* Catalog, TImageItem* Image, TCatalogItem*& Item, bool KeepDate) {
        EXPECT_EQ(Catalog, FakeCatalog());
        calls << QStringLiteral("FindOrAddImageItem %1 %2").arg(QFileInfo(Image->FileName).fileName()).arg(int(KeepDate));
        Item = FakeCatalogItem();
        return true;
    };
    c.PopFromImage = [&](TCatalogItem* Item, TImageItem* Image, bool WithThumb) {
        EXPECT_EQ(Item, FakeCatalogItem());
        // Writing down UDF1 shows the order of the work: "one" instead of "old one" means that the
        // record had already taken the detail's fields when the catalogue item was filled from it.
        calls << QStringLiteral("PopFromImage %1 %2").arg(Image->UDF1).arg(int(WithThumb));
    };
    c.StoreItemToDataBase = [&](TCatalog* Catalog, TCatalogItem* Item, bool Auto) {
        EXPECT_EQ(Catalog, FakeCatalog());
        EXPECT_EQ(Item, FakeCatalogItem());
        calls << QStringLiteral("StoreItemToDataBase %1").arg(int(Auto));
    };
    c.WriteXMPTagsForItem = [&](TCatalog* Catalog, TCatalogItem* Item, TXMP* XMP) {
        EXPECT_EQ(Catalog, FakeCatalog());
        EXPECT_EQ(Item, FakeCatalogItem());
        calls << QStringLiteral("WriteXMPTagsForItem");
        // Despite its name, the variable holds the headline. Reading it from the packet passed in
        // shows that the catalogue gets the properties of the detail too.
        if (TMacroParam* t = XMP->XMPDesign()->FindCommand(QStringLiteral("photoshop:Headline"), true)) title = t->StrContent();
    };
    auto item = Image(QStringLiteral("a.jpg"));
    TEffectProcessor p(nullptr, false);
    p.Catalog = FakeCatalog();
    p.CommandProperties(item.get(), Detail().get(), true, false, nullptr);
    // The order counts: the item has to exist before it is filled, and it is filled before it is
    // stored. The tags come last.
    EXPECT_EQ(calls, (QStringList{"FindOrAddImageItem a.jpg 0", "PopFromImage one 0", "StoreItemToDataBase 0",
                                  "WriteXMPTagsForItem"}));
    EXPECT_EQ(title, QStringLiteral("Morning"));

    // Output lines: the file and the catalogue stay as they are.
    calls.clear();
    TStringList lines;
    p.CommandProperties(item.get(), Detail().get(), true, false, &lines);
    EXPECT_TRUE(calls.isEmpty());

    // A catalogue that changes the record's GUID and then fails: the error passes on, the GUID is restored.
    c.StoreItemToDataBase = [](TCatalog*, TCatalogItem*, bool) { throw Exception(QStringLiteral("catalogue down")); };
    // Runs before the failing store, as the order above shows, so the record already has a foreign
    // GUID when the exception is thrown. It must get its own back on the way out.
    c.PopFromImage = [](TCatalogItem*, TImageItem* Image, bool) { Image->SetGUID(NewGUID()); };
    const QString guid = item->GUID();
    EXPECT_THROW(p.CommandProperties(item.get(), Detail().get(), true, false, nullptr), Exception);
    EXPECT_EQ(item->GUID(), guid);
}

// A packet that cannot be read is never replaced by the merge.
TEST_F(CommandProperties, ADamagedSideFileIsLeftAlone)
{
    WriteBytes(In("a.jpg"), Source);
    // Breaks off in the middle of a tag, so no XML parser can take it for a complete packet.
    const QByteArray damaged = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF";
    WriteBytes(In("a.xmp"), damaged);
    auto item = RecordFor(In("a.jpg"));
    const QByteArray image = ReadBytes(In("a.jpg"));
    TEffectProcessor p(nullptr, false);
    // The image is a JPEG that could hold the packet itself, but the damaged side file beside it
    // still stops the command, before the image is touched.
    EXPECT_THROW(p.CommandProperties(item.get(), Detail().get(), true, false, nullptr), Exception);
    EXPECT_THROW(p.CommandImportXMP(item.get(), In("a.xmp")), Exception);
    EXPECT_EQ(ReadBytes(In("a.xmp")), damaged);
    EXPECT_EQ(ReadBytes(In("a.jpg")), image);
}

TEST_F(CommandProperties, ImportXMPMergesASideFileIntoTheImage)
{
    auto item = Image(QStringLiteral("a.jpg"));
    // The title is there to be replaced by the import, and the city to be left alone, since the
    // side file has none.
    SetTags(In("a.jpg"), {"-XMP-dc:Title=Old", "-XMP-photoshop:City=Oslo"});
    QDir().mkpath(Scratch.filePath(QStringLiteral("import")));
    // Another folder and another base name than the image's, so the file can be found only through
    // the path passed to the command.
    const QString side = Scratch.filePath(QStringLiteral("import/in.xmp"));
    // With no input file, exiftool makes a new file of the given tags at the place named by -o.
    Exiftool({"-q", "-XMP-dc:Title=Imported", "-XMP-photoshop:Headline=Evening", "-o", side});
    ASSERT_TRUE(QFileInfo::exists(side));
    const QByteArray sideBytes = ReadBytes(side);
    TEffectProcessor p(nullptr, false);
    p.CommandImportXMP(item.get(), side);
    const QJsonObject tags = ExiftoolJson(In("a.jpg"));
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Imported"));
    EXPECT_EQ(tags.value("XMP-photoshop:Headline").toString(), QStringLiteral("Evening"));
    EXPECT_EQ(tags.value("XMP-photoshop:City").toString(), QStringLiteral("Oslo"));
    EXPECT_EQ(JsonTexts(tags.value("XMP-dc:Creator")), QStringList{"Ann"});
    // The import only reads the side file; the merged packet goes into the image.
    EXPECT_EQ(ReadBytes(side), sideBytes);

    // A file that does not exist changes nothing; nor does a missing record.
    const QByteArray image = ReadBytes(In("a.jpg"));
    p.CommandImportXMP(item.get(), Scratch.filePath(QStringLiteral("import/none.xmp")));
    p.CommandImportXMP(nullptr, side);
    EXPECT_EQ(ReadBytes(In("a.jpg")), image);
}

TEST_F(Commands, RemoveExifTakesEXIFAndIPTCOut)
{
    WriteBytes(In("a.jpg"), Source);
    SetTags(In("a.jpg"), {"-Model=Camera", "-DateTimeOriginal=2020:01:02 03:04:06", "-IPTC:ObjectName=Harbour"});
    auto item = RecordFor(In("a.jpg"));
    TEffectProcessor p(nullptr, false);
    p.CommandRemoveExif(item.get());
    // A missing record is accepted and does nothing.
    p.CommandRemoveExif(nullptr);
    EXPECT_EQ(TagOf(In("a.jpg"), "Model"), QString());
    EXPECT_EQ(TagOf(In("a.jpg"), "ObjectName"), QString());
    EXPECT_EQ(TagOf(In("a.jpg"), "DateTimeOriginal"), QString());
    // The picture is still a readable JPEG of the same size after the metadata was cut out.
    EXPECT_EQ(JpegSize(ReadBytes(In("a.jpg"))), QSize(24, 16));
}

// ---- Load -----------------------------------------------------------------------------------------------

TEST_F(Commands, LoadReloadsThePixelsAndKeepsTheName)
{
    WriteBytes(In("a.jpg"), Source);
    WriteBytes(In("b.jpg"), Existing);
    auto item = RecordFor(In("a.jpg"));
    item->Load(0, 0);
    // The starting point for what follows: 24 wide is the picture of "a.jpg", 30 would be that of
    // "b.jpg".
    ASSERT_EQ(item->Graphic()->Width(), 24);
    TEffectProcessor p(nullptr, true);
    TEventCount events;
    events.Attach(p);

    // A missing file raises no error: the record keeps the pixels it has, so a caller cannot learn
    // from an exception that nothing was loaded.
    p.CommandLoad(item.get(), In("missing.jpg"), false);
    EXPECT_EQ(item->Graphic()->Width(), 24);
    EXPECT_EQ(item->FileName, In("a.jpg"));

    p.CommandLoad(item.get(), In("b.jpg"), false);
    EXPECT_EQ(QSize(item->Graphic()->Width(), item->Graphic()->Height()), QSize(30, 10));
    EXPECT_EQ(item->FileName, In("a.jpg"));
    // Only the pixels change hands. Name and size still describe "a.jpg", so a later command on
    // the record works on that file and not on "b.jpg".
    EXPECT_EQ(item->FileSize, uint32_t(Source.size()));
    // The load counts neither as an effect nor as a save, and no undo step is recorded for it.
    EXPECT_EQ(events.Effects + events.Saves, 0);
    EXPECT_EQ(p.UndoIndex, -1);
}

class CommandLoadRaw : public RawReaderFixture {};

// The quick load is the RAW reader's fast load: the camera's preview instead of a development.
TEST_F(CommandLoadRaw, QuickLoadTakesTheRawPreview)
{
    InstallStandIn();
    WriteDng(File("sensor.dng"));
    WriteBytes(File("a.jpg"), JpegBytes(8, 8));
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "developed");
        // Removes the log of the pass before, so that the count at the end of the loop belongs to
        // one load only.
        QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
        auto item = RecordFor(File("a.jpg"));
        TEffectProcessor(nullptr, false).CommandLoad(item.get(), File("sensor.dng"), quick);
        EXPECT_EQ(item->FileName, File("a.jpg"));
        // The size tells where the picture came from: 32x24 is the preview stored in the file, 4x2
        // the result of developing it.
        EXPECT_EQ(QSize(item->Graphic()->Width(), item->Graphic()->Height()), quick ? QSize(32, 24) : QSize(4, 2));
        // The quick load must do without the RAW program altogether, while the full load runs it
        // exactly once.
        EXPECT_EQ(ReadRawCalls().size(), quick ? 0 : 1);
    }
}

}  // namespace brs::test
