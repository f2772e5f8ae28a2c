// The image record's EXIF access: which file holds the metadata, the questions, the orientation tables and
// the writes, checked against files tagged and read back by exiftool.
#include "ExifTestSupport.h"

#include "foundation/system/omPublic_File.h"
#include "model/uWallSched_Medium.h"
#include "setup/uPublic.h"
#include "metadata/TagDictionary.h"

#include <QDir>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace brs::test {

// ---- Orientation tables ------------------------------------------------------------------------------------

TEST(ExifOrientation, NewOrientationByAngle)
{
    // Absolute angles ignore Old and give the value for that angle: whole turns are taken off
    // first, so 450 and 810 both act as 90 and give 8, and a whole 45 falls back to 1. An angle
    // with a fraction leaves Old as it is, so 45.5 on 3 stays 3. Relative angles look up the row
    // of Old, and there 45 and -450 both keep 6; unlike the absolute case, -450 is not brought
    // down to -90, which would give 3.
    const struct {
        int Old;
        bool Relative;
        double Angle;
        int Expected;
    } cases[] = {
        // absolute
        {6, false, 0, 1}, {6, false, 360, 1}, {1, false, 90, 8}, {1, false, -270, 8}, {1, false, 180, 3},
        {1, false, -180, 3}, {1, false, 270, 6}, {1, false, -90, 6}, {3, false, 45, 1}, {8, false, -360, 1},
        {1, false, 450, 8}, {1, false, 810, 8}, {3, false, 45.5, 3}, {6, false, 90.25, 6},
        // relative, every row of the table
        {1, true, 0, 1}, {3, true, 0, 3}, {6, true, 360, 6}, {8, true, 0, 8},
        {1, true, 90, 8}, {3, true, 90, 6}, {6, true, 90, 1}, {8, true, -270, 3},
        {1, true, 180, 3}, {3, true, -180, 1}, {6, true, 180, 8}, {8, true, 180, 6},
        {1, true, 270, 6}, {3, true, 270, 8}, {6, true, -90, 3}, {8, true, 270, 1},
        {6, true, 45, 6}, {6, true, -450, 6},
        // out of range values count as 1
        {5, true, 90, 8}, {0, true, 180, 3}, {9, true, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TurnedOrientation(c.Old, c.Relative, c.Angle), c.Expected)
            << c.Old << (c.Relative ? " relative " : " absolute ") << c.Angle;
}

// OrientationTurn takes the stored value before and after a rewrite and gives the degrees that the
// thumbnail pixels must be turned by. DisplayTurn gives the degrees that show a picture upright,
// which for 3, 6 and 8 is the same as the turn from that value to 1.
TEST(ExifOrientation, ThumbnailTurnsAndDisplayTurns)
{
    const int orientations[] = {1, 3, 6, 8};
    // Rows are the old value and columns the new one, both in the order 1, 3, 6, 8. Going there
    // and back must cancel out: 1 to 6 is -90 and 6 to 1 is 90, while 180 is its own opposite.
    // Change an entry only together with its mirror entry.
    const int turns[4][4] = {{0, 180, -90, 90}, {180, 0, 90, -90}, {90, -90, 0, 180}, {-90, 90, 180, 0}};
    for (int o = 0; o < 4; ++o)
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(OrientationTurn(orientations[o], orientations[n]), turns[o][n]) << o << " to " << n;
    EXPECT_EQ(OrientationTurn(5, 3), 180);  // 5 counts as 1
    const struct {
        // The last row holds a value outside 1, 3, 6 and 8, which asks for no turn.
        int Orientation, Turn;
    } display[] = {{1, 0}, {3, 180}, {6, 90}, {8, -90}, {2, 0}};
    for (const auto& d : display) EXPECT_EQ(DisplayTurn(d.Orientation), d.Turn) << d.Orientation;
}

TEST(ExifOrientation, TurnsByTheDictionaryTexts)
{
    // The texts are matched exactly and with case, so the lower-case one in the last row gives no
    // turn. Inverting is not brought back into the range of -180 to 180: clockwise 90 becomes 270,
    // not -90, and code that compares the result has to expect that.
    const struct {
        const char* Text;
        int Plain, Inverted;
    } cases[] = {
        {"Rotated 180\u00b0", 180, 180},
        {"CounterClockwise 90\u00b0", -90, 90},
        {"Clockwise 90\u00b0", 90, 270},
        {"Normal", 0, 0},
        {"", 0, 0},
        {"clockwise 90\u00b0", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExifOrientationTurn(QString::fromUtf8(c.Text), false), c.Plain) << c.Text;
        EXPECT_EQ(ExifOrientationTurn(QString::fromUtf8(c.Text), true), c.Inverted) << c.Text;
    }
}

// ---- Which file -------------------------------------------------------------------------------------------

TEST_F(ExifTest, ExifFileIsTheSideFileInAnyCaseOrTheOfflineCopy)
{
    const QString image = WriteBytes(Path("IMG_1.CRW"), "raw");
    auto item = RecordFor(image);
    // Asked before any side file exists, so the image answers for itself. The same record is asked
    // again after the side file is written, which shows that the first answer is not kept in the
    // record.
    EXPECT_EQ(item->ExifFileName(), image);
    const QString side = WriteBytes(Path("IMG_1.Thm"), "thm");
    EXPECT_EQ(item->ExifFileName(), side);
    EXPECT_EQ(TImageItem::ThmFileOf(image), side);
    // The image itself is never its own side file.
    auto thm = RecordFor(side);
    EXPECT_EQ(thm->ExifFileName(), side);
    EXPECT_TRUE(TImageItem::ThmFileOf(side).isEmpty());

    // These two are globals, so they are put back by hand at the end. The check in between is an
    // EXPECT, not an ASSERT, because an ASSERT that failed would leave the test before the values
    // are restored.
    const QString saved = CatalogDir;
    const int level = CatalogThumbStorageLevel;
    CatalogDir = Path("cat");
    CatalogThumbStorageLevel = 3;
    item->SetGUID(QStringLiteral("{AB12CD34-0000-0000-0000-000000000001}"));
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    // The side file is still on disk, yet with the medium absent the catalog's copy is the answer.
    // At level 3 the subfolder is named by the first three characters of the GUID, brace included:
    // "{AB".
    EXPECT_EQ(item->ExifFileName(), Path("cat/Thumbs/{AB/{AB12CD34-0000-0000-0000-000000000001}.thm"));
    CatalogDir = saved;
    CatalogThumbStorageLevel = level;
}

// Within a side-file look-up scope the answers come from one listing of the folder and are the same as the
// look-ups' without one: the first spelling in the look-ups' order when several exist, links to files
// followed, folders and dangling links passed over, a name with dots before its extension, the image
// never its own side file, a folder that does not exist.
TEST_F(ExifTest, SideFilesFromAFolderListingAreTheLookupsAnswers)
{
    // A folder that bears a side file's name. It must be passed over, so a.jpg has no side file.
    QDir().mkpath(Path("sides/a.thm"));
    // The three spellings of b and the two of i need a file system that tells upper from lower
    // case; elsewhere they would be one file and the order of the spellings could not be checked.
    for (const char* name : {"a.jpg", "b.jpg", "b.thm", "b.THM", "b.tHm", "c.jpg", "c.Thm", "d.jpg", "e.jpg",
                             "g.tar.jpg", "g.tar.THM", "h.THM", "target.bin", "i.jpg", "i.xmp", "i.XMP", "j"})
        WriteBytes(Path(QStringLiteral("sides/") + QString::fromLatin1(name)), "x");
    // d gets a link whose target exists and e one whose target does not, so only d has a side
    // file.
    ASSERT_TRUE(QFile::link(Path("sides/target.bin"), Path("sides/d.tHM")));
    ASSERT_TRUE(QFile::link(Path("sides/missing.bin"), Path("sides/e.thm")));
    WriteBytes(Path("sides/j.thm"), "x");
    const QStringList images = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "g.tar.jpg", "h.THM", "h.thm", "i.jpg",
                                "j", "missing.jpg", "gone/x.jpg"};
    for (const QString& extension : {QStringLiteral("THM"), QStringLiteral("xmp")}) {
        QStringList looked, listed;
        // These answers are the reference and are taken outside any scope. The folder was changed
        // just now, so they come from trying the spellings and not from a listing kept earlier.
        for (const QString& image : images) looked << TImageItem::SideFileOf(Path(QStringLiteral("sides/") + image), extension);
        {
            // The listing mode lasts as long as this object lives, so the inner block ends it
            // before the comparison and before the next extension is looked up.
            const TSideFileLookupScope scope;
            for (const QString& image : images) listed << TImageItem::SideFileOf(Path(QStringLiteral("sides/") + image), extension);
        }
        EXPECT_EQ(listed, looked) << extension.toStdString();
        // Equal lists alone would also pass if both ways were wrong alike, so some answers are
        // pinned. By index, 1 is b.jpg with several spellings, 3 is the good link, 5 the name with
        // two dots, 0 the folder, 4 the dangling link and 6 the image that would be its own side
        // file.
        if (extension == QLatin1String("THM")) {
            EXPECT_EQ(looked.at(1), Path("sides/b.THM"));
            EXPECT_EQ(looked.at(3), Path("sides/d.tHM"));
            EXPECT_TRUE(looked.at(0).isEmpty() && looked.at(4).isEmpty() && looked.at(6).isEmpty());
            EXPECT_EQ(looked.at(5), Path("sides/g.tar.THM"));
        }
    }
}

namespace {

// Sets both the access and the modification time. Adding or removing an entry moves the folder's
// time to now, so this has to be called after the files are changed, not before. An ASSERT needs a
// void function and leaves only this helper; the calling test goes on with the failure recorded.
void SetFolderTime(const QString& Folder, time_t Seconds)
{
    const timespec times[2] = {{Seconds, 0}, {Seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Folder).constData(), times, 0), 0) << Folder.toStdString();
}

}  // namespace

// A folder left alone for a while is listed once, and its listing answers while the folder's time stays what
// it was: a side file added or removed changes that time and is seen at once, a folder changed a moment ago
// is looked up spelling by spelling, and a name the listing holds is not taken once its link lost its target.
TEST_F(ExifTest, SideFilesOfAFolderLeftAloneComeFromItsListing)
{
    const QString dir = Path("kept");
    QDir().mkpath(dir);
    const QString image = WriteBytes(dir + QStringLiteral("/IMG_1.jpg"), "x");
    // An hour back is long enough for the folder to count as left alone. The later steps add 10,
    // 20, 30 and 40 seconds, so each state of the folder has its own time and an older listing
    // cannot be taken for it, while all of them stay well in the past.
    const time_t past = time(nullptr) - 3600;
    SetFolderTime(dir, past);
    EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());
    const QString lower = WriteBytes(dir + QStringLiteral("/IMG_1.thm"), "t");
    // Writing the file moved the folder's time to the present, so the listing made for the old
    // time does not answer and the spellings are tried one by one.
    EXPECT_EQ(TImageItem::ThmFileOf(image), lower);  // changed a moment ago
    const QString upper = WriteBytes(dir + QStringLiteral("/IMG_1.THM"), "t");
    SetFolderTime(dir, past + 10);
    EXPECT_EQ(TImageItem::ThmFileOf(image), upper);  // listed: the spelling the look-ups take first
    ASSERT_TRUE(QFile::remove(upper) && QFile::remove(lower));
    SetFolderTime(dir, past + 20);
    EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());
    // The listing is what answers: a side file added behind it, with the folder's time put back, is not seen.
    WriteBytes(dir + QStringLiteral("/IMG_1.thm"), "t");
    // Exactly the time of the listing made just above, in which no side file existed. With equal
    // times the old listing stays valid and the new file remains hidden; any other value here
    // would cause a new listing that finds it.
    SetFolderTime(dir, past + 20);
    EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/IMG_1.thm")));

    // The target lies outside the listed folder on purpose. Removing it later leaves the folder's
    // time alone, so the listing still holds the link's name and only a check of the link itself
    // can turn the answer to empty.
    const QString target = WriteBytes(Path("target.bin"), "t");
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/IMG_1.Thm")));
    SetFolderTime(dir, past + 30);
    EXPECT_EQ(TImageItem::ThmFileOf(image), dir + QStringLiteral("/IMG_1.Thm"));
    ASSERT_TRUE(QFile::remove(target));
    EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());

    // Threads looking in the same folder at once get the same answers.
    const QString other = WriteBytes(dir + QStringLiteral("/IMG_2.jpg"), "x");
    const QString side = WriteBytes(dir + QStringLiteral("/IMG_2.THM"), "t");
    // A time not used before, so no listing exists for it yet and the threads start by asking for
    // one together.
    SetFolderTime(dir, past + 40);
    std::vector<std::thread> threads;
    // The threads only count wrong answers, and the one check is made after they have ended. IMG_1
    // still has its dangling link, so its right answer is empty, while IMG_2 has a real side file.
    // Four threads with 200 rounds of two questions make 1600 look-ups.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (TImageItem::ThmFileOf(other) != side || !TImageItem::ThmFileOf(image).isEmpty()) ++wrong;
        });
    // The lambdas hold references to this test's locals, so all threads must have ended before the
    // count is read and before the function returns.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Within a scope that remembers, the same file's side file is looked up once: later questions get the first
// answer, and after the scope the file system answers again.
TEST_F(ExifTest, ARememberingScopeAnswersEachFileOnce)
{
    QDir().mkpath(Path("once"));
    const QString image = WriteBytes(Path("once/IMG_1.jpg"), "x");
    {
        // The Remember mode differs from the plain scope: it keeps the answer given for a file, an
        // empty one included, even when the folder changes. Code that creates side files within
        // such a scope must not expect to find them through these look-ups.
        const TSideFileLookupScope once(TSideFileLookupScope::Remember);
        EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());
        WriteBytes(Path("once/IMG_1.THM"), "t");
        EXPECT_TRUE(TImageItem::ThmFileOf(image).isEmpty());
        EXPECT_TRUE(TImageItem::SideFileOf(image, QStringLiteral("xmp")).isEmpty());
    }
    EXPECT_EQ(TImageItem::ThmFileOf(image), Path("once/IMG_1.THM"));
}

TEST_F(ExifTest, WhichFilesMayBeUpdated)
{
    // The raw file's metadata lies in a JPEG side file, so it may be updated even with raw writing
    // switched off. This pair is the only one in the table that exists on disk; the other names
    // are judged without a file.
    WriteBytes(Path("side.cr2"), "raw");
    WriteBytes(Path("side.THM"), JpegBytes(16, 12));
    // Three things decide: an absent medium refuses in every case, the switch for raw writing
    // opens cr2, nef and orf but not raf, and dng counts with the ordinary formats that need no
    // switch. Extensions match in any case.
    const struct {
        const char* Name;
        bool RawWriting, Medium, Expected;
    } cases[] = {
        {"a.jpg", false, true, true},   {"a.JPEG", false, true, true},  {"a.jpe", false, true, true},
        {"a.thm", false, true, true},   {"a.tif", false, true, true},   {"a.TIFF", false, true, true},
        {"a.dng", false, true, true},   {"a.PSD", false, true, true},   {"a.png", false, true, false},
        {"a.cr2", false, true, false},  {"a.cr2", true, true, true},    {"a.NEF", true, true, true},
        {"a.orf", true, true, true},    {"a.nef", false, true, false},  {"a.raf", true, true, false},
        {"side.cr2", false, true, true}, {"a.jpg", false, false, false}, {"a.dng", true, false, false},
    };
    for (const auto& c : cases) {
        AllowRAWMetaWriting = c.RawWriting;
        // Copied so that the hook holds its own value; it is stored in a global and may be called
        // after the loop variable is gone.
        const bool medium = c.Medium;
        ImageItemHooks().MediumLoaded = [medium](TImageItem&) { return medium; };
        EXPECT_EQ(RecordFor(Path(QString::fromLatin1(c.Name)))->CanUpdateExif(), c.Expected)
            << c.Name << " raw writing " << c.RawWriting << " medium " << c.Medium;
    }
}

TEST_F(ExifTest, CanonTiffCountsAsRawForUpdates)
{
    const QString tif = Path("canon.tif");
    QProcess convert;
    convert.start(testing::Tool("convert"), {"-size", "8x8", "xc:gray", tif});
    ASSERT_TRUE(convert.waitForFinished(60000)) << "ImageMagick is not installed";
    // The two model texts differ only in the final S, so the model has to be compared in full; a
    // test for the shorter text as a beginning would treat both files alike.
    SetTags(tif, {"-Model=Canon EOS-1DS"});
    EXPECT_FALSE(RecordFor(tif)->CanUpdateExif());
    SetTags(tif, {"-Model=Canon EOS-1D"});
    EXPECT_TRUE(RecordFor(tif)->CanUpdateExif());
}

// ---- Questions ---------------------------------------------------------------------------------------------

TEST_F(ExifTest, QuestionsOnFilesWithAndWithoutExif)
{
    const QString tagged = MakeTaggedJpeg(Path("tagged.jpg"), 64, 48,
                                          {"-Make=Velkin", "-Model=Test 1", "-FNumber=2.8", "-ExifImageWidth=640",
                                           "-ExifImageHeight=480", "-DateTimeOriginal=2021:05:06 07:08:09"});
    const QString plain = WriteBytes(Path("plain.jpg"), JpegBytes(64, 48));
    // Forty bytes keep the start of a JPEG but cut it off before the tags are complete, which has
    // to read as no EXIF and not as an error.
    const QString truncated = WriteBytes(Path("truncated.jpg"), ReadBytes(tagged).left(40));
    const QString garbage = WriteBytes(Path("garbage.jpg"), QByteArray(300, '\x5A'));
    const QString missing = Path("missing.jpg");

    auto t = RecordFor(tagged);
    EXPECT_TRUE(t->HasExif());
    EXPECT_FALSE(t->HasExifThumb());
    EXPECT_EQ(t->ExifValue(QStringLiteral("Model")), QStringLiteral("Test 1"));
    // Model is stored in the main directory, so a question limited to the EXIF directory finds
    // nothing although the plain question above does.
    EXPECT_EQ(t->ExifValueTyped(QStringLiteral("Model"), TTifIFDTypes{itExif}), QString());
    EXPECT_FALSE(t->ShortExif().isEmpty());
    EXPECT_TRUE(t->ShortExif().contains(QStringLiteral("Test 1")));
    // "0x0" stands for a size not known yet. The answer then comes from the EXIF tags, which hold
    // 640x480 and differ on purpose from the real 64x48 so that the source can be told apart, and
    // it is stored in the record.
    t->ImageSize = QStringLiteral("0x0");
    EXPECT_EQ(t->ImageDimensions(), QStringLiteral("640x480"));
    EXPECT_EQ(t->ImageSize, QStringLiteral("640x480")) << "stored";
    t->ImageSize = QStringLiteral("1x1");
    EXPECT_EQ(t->ImageDimensions(), QStringLiteral("1x1")) << "a known size is kept";

    // The plain file is a good 64x48 picture and yet has no dimensions here, because the picture
    // itself is not measured. All four kinds of file must give empty answers to every question
    // without failing.
    for (const QString& name : {plain, truncated, garbage, missing}) {
        auto r = RecordFor(name);
        EXPECT_FALSE(r->HasExif()) << name.toStdString();
        EXPECT_FALSE(r->HasExifThumb()) << name.toStdString();
        EXPECT_TRUE(r->ExifValue(QStringLiteral("Model")).isEmpty()) << name.toStdString();
        EXPECT_TRUE(r->ShortExif().isEmpty()) << name.toStdString();
        EXPECT_TRUE(r->ImageDimensions().isEmpty()) << name.toStdString();
        TJpegGraphic thumb;
        EXPECT_FALSE(r->EnumExifThumb(&thumb)) << name.toStdString();
        TStringList list, text;
        EXPECT_FALSE(r->EnumExif(&list, &text, &thumb)) << name.toStdString();
    }
    EXPECT_EQ(ReadBytes(garbage), QByteArray(300, '\x5A')) << "questions never change a file";

    // The same record said yes above, so the medium is asked for at each question and an earlier
    // answer does not count.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    EXPECT_FALSE(t->HasExif());
    EXPECT_TRUE(t->ExifValue(QStringLiteral("Model")).isEmpty());
}

TEST_F(ExifTest, EnumExifListsTagsSummaryAndThumbnail)
{
    const QString thumbFile = WriteBytes(Path("t.jpg"), JpegBytes(160, 120));
    const QString file = MakeTaggedJpeg(Path("e.jpg"), 300, 200, {"-Make=Velkin", "-Model=Test 2", "-FNumber=4"});
    SetTags(file, {"-ThumbnailImage<=" + thumbFile});
    auto item = RecordFor(file);
    TStringList list, text;
    TJpegGraphic thumb;
    // Both lists are required, and the call refuses when either is null, even if the file has
    // EXIF.
    EXPECT_FALSE(item->EnumExif(nullptr, &text, &thumb));
    EXPECT_FALSE(item->EnumExif(&list, nullptr, &thumb));
    ASSERT_TRUE(item->EnumExif(&list, &text, &thumb));
    EXPECT_TRUE(list.Text().contains(QStringLiteral("Test 2")));
    EXPECT_TRUE(text.Text().contains(QStringLiteral("Test 2")));
    EXPECT_EQ(QSize(thumb.Width(), thumb.Height()), QSize(160, 120));
    EXPECT_TRUE(item->HasExifThumb());
}

TEST_F(ExifTest, EnumExifTellsWhetherItsReadingHeldExifAsHasExifDoes)
{
    const QString thumbFile = WriteBytes(Path("t.jpg"), JpegBytes(160, 120));
    // An EXIF directory (FNumber) beside the main one's Make: only that counts as EXIF.
    const QString withThumb = MakeTaggedJpeg(Path("w.jpg"), 320, 240, {"-Make=Velkin", "-FNumber=4"});
    SetTags(withThumb, {"-ThumbnailImage<=" + thumbFile});
    // A file can carry metadata and still have no EXIF: XMP or IPTC alone gives no listing and no
    // flag.
    const QString xmpOnly = MakeTaggedJpeg(Path("x.jpg"), 64, 48, {"-XMP-dc:Title=Only XMP"});
    const QString iptcOnly = MakeTaggedJpeg(Path("i.jpg"), 64, 48, {"-IPTC:Keywords=only"});
    const QString bare = WriteBytes(Path("b.jpg"), JpegBytes(64, 48));
    const struct {
        QString File;
        bool Listed;
        bool Exif;
        QSize Thumb;
    } cases[] = {
        {withThumb, true, true, {160, 120}},
        {xmpOnly, false, false, {}},
        {iptcOnly, false, false, {}},
        {bare, false, false, {}},
    };
    for (const auto& c : cases) {
        auto item = RecordFor(c.File);
        TStringList list, text;
        TJpegGraphic thumb;
        // Starts as the opposite of what is expected, so a call that never sets the flag fails the
        // check. This matters most where EnumExif returns false, since the flag must be set there
        // too.
        bool exif = !c.Exif;
        EXPECT_EQ(item->EnumExif(&list, &text, &thumb, &exif), c.Listed) << c.File.toStdString();
        EXPECT_EQ(exif, c.Exif) << c.File.toStdString();
        EXPECT_EQ(item->HasExif(), c.Exif) << c.File.toStdString();
        // An unset QSize is -1 by -1, while a graphic that was never loaded measures 0 by 0, hence
        // the translation.
        EXPECT_EQ(QSize(thumb.Width(), thumb.Height()), c.Thumb.isEmpty() ? QSize(0, 0) : c.Thumb)
            << c.File.toStdString();
    }
}

TEST_F(ExifTest, ExifThumbnailFromSideFileOrDocument)
{
    const QString thumbFile = WriteBytes(Path("t.jpg"), JpegBytes(160, 120));
    const QString withThumb = MakeTaggedJpeg(Path("w.jpg"), 320, 240, {"-Make=Velkin"});
    SetTags(withThumb, {"-ThumbnailImage<=" + thumbFile});
    // A damaged thumbnail: the bytes the offsets point to are overwritten.
    const QString damaged = Path("d.jpg");
    QByteArray bytes = ReadBytes(withThumb);
    // The search starts at 4 to skip the marker at the head of the file itself; the next match is
    // the start of the embedded thumbnail. At most 600 bytes from there are overwritten, so the
    // tags still point to a thumbnail that cannot be decoded.
    const qsizetype at = bytes.indexOf(QByteArray("\xFF\xD8\xFF", 3), 4);
    ASSERT_GT(at, 0);
    for (qsizetype i = at; i < at + 600 && i < bytes.size(); ++i) bytes[i] = '\x11';
    WriteBytes(damaged, bytes);
    const QString raw = WriteBytes(Path("c.crw"), "raw bytes");
    WriteBytes(Path("c.THM"), JpegBytes(40, 30));
    const QString badSide = WriteBytes(Path("b.crw"), "raw bytes");
    WriteBytes(Path("b.thm"), "not a jpeg at all");

    // A damaged thumbnail gives false, and so does a side file that is no picture. For a raw file
    // with a good side file the size is that of the side file, 40 by 30.
    const struct {
        QString File;
        bool Expected;
        QSize Size;
    } cases[] = {
        {withThumb, true, {160, 120}},
        {damaged, false, {}},
        {raw, true, {40, 30}},
        {badSide, false, {}},
    };
    for (const auto& c : cases) {
        TJpegGraphic thumb;
        EXPECT_EQ(RecordFor(c.File)->EnumExifThumb(&thumb), c.Expected) << c.File.toStdString();
        if (c.Expected) {
            EXPECT_EQ(QSize(thumb.Width(), thumb.Height()), c.Size) << c.File.toStdString();
        }
    }
    EXPECT_TRUE(RecordFor(raw)->HasExifThumb());
    // Without a graphic to fill the answer is false even for a file that has a thumbnail, so null
    // cannot be used to ask whether one exists; HasExifThumb does that.
    EXPECT_FALSE(RecordFor(withThumb)->EnumExifThumb(nullptr));
    EXPECT_FALSE(RecordFor(QString())->EnumExifThumb(nullptr));
}

TEST_F(ExifTest, ThumbnailOfASideFileIsTheWholeSideFile)
{
    const QString raw = WriteBytes(Path("cam.crw"), "raw bytes");
    const QString side = MakeTaggedJpeg(Path("cam.THM"), 160, 120, {"-Make=Velkin", "-FNumber=4"});
    auto item = RecordFor(raw);
    ASSERT_TRUE(item->CanUpdateExif());
    ASSERT_TRUE(item->HasExif());
    TJpegGraphic small;
    small.NewImage(40, 30, ifTrueColor, nullptr, 72, 72);
    small.Fill(MakeRgb(0, 200, 0));
    // With a side file there is no embedded thumbnail to replace: the side file's whole picture
    // becomes the new graphic, from 160x120 to 40x30. Its metadata has to be carried over, and the
    // raw file itself must stay byte for byte the same.
    item->UpdateExifThumbFromGraphic(&small);
    EXPECT_EQ(JpegSize(ReadBytes(side)), QSize(40, 30));
    EXPECT_EQ(TagOf(side, QStringLiteral("Make")), QStringLiteral("Velkin")) << "its metadata is written back";
    EXPECT_EQ(ReadBytes(raw), QByteArray("raw bytes"));
    // A picture that does not load is no thumbnail.
    const QString nef = WriteBytes(Path("bad.nef"), "not a picture");
    TJpegGraphic none;
    EXPECT_FALSE(RecordFor(nef)->EnumExifThumb(&none));
}

// ---- Photo date -----------------------------------------------------------------------------------------------

TEST_F(ExifTest, PhotoDateFromExifXmpOrFileStamp)
{
    const QString withExif = MakeTaggedJpeg(Path("x.jpg"), 32, 24, {"-DateTimeOriginal=2019:02:03 04:05:06"});
    const QString plain = WriteBytes(Path("p.jpg"), JpegBytes(32, 24));
    const QString withXmp = MakeTaggedJpeg(Path("m.jpg"), 32, 24, {"-XMP-dc:Title=x"});

    auto e = RecordFor(withExif);
    EXPECT_DOUBLE_EQ(e->GetPhotoDate(), EncodeDate(2019, 2, 3) + EncodeTime(4, 5, 6, 0));

    auto p = RecordFor(plain);
    // The file exists but its medium counts as absent. The 0 that comes back must not be kept as
    // the date, or the read after the hook is cleared could not find the file's stamp.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    EXPECT_EQ(p->GetPhotoDate(), 0) << "absent medium: nothing found";
    ImageItemHooks().MediumLoaded = {};
    EXPECT_EQ(p->GetPhotoDate(), FileStampGMT(plain)) << "tried again on the next read";
    // Guards the comparison above, which would also hold if both sides were 0.
    EXPECT_GT(p->GetPhotoDate(), 0);

    // The XMP step: asked only for a document with XMP, and only when EXIF gave nothing.
    int asked = 0;
    // Counts its calls while giving a fixed date. Of the three reads below only the file with XMP
    // and no EXIF date may reach it: the plain file has no XMP and the other one is already
    // answered by EXIF, so the count ends at 1.
    ExifXmpHooks().PhotoDate = [&](const TTif&) { ++asked; return TDateTime(43000.5); };
    EXPECT_DOUBLE_EQ(RecordFor(withXmp)->GetPhotoDate(), 43000.5);
    EXPECT_EQ(RecordFor(plain)->GetPhotoDate(), FileStampGMT(plain));
    EXPECT_DOUBLE_EQ(RecordFor(withExif)->GetPhotoDate(), EncodeDate(2019, 2, 3) + EncodeTime(4, 5, 6, 0));
    EXPECT_EQ(asked, 1);

    // A stored date above 0 is not looked up again; neither is anything while a model saves.
    auto stored = RecordFor(withExif);
    stored->SetPhotoDate(100);
    EXPECT_EQ(stored->GetPhotoDate(), 100);
    // -1 would normally start a look-up, and this file does have an EXIF date. While a model is
    // saving, the stored value must come back untouched. The flag is global and has to be cleared
    // again afterwards.
    stored->SetPhotoDate(-1);
    SetModelSaving(true);
    EXPECT_EQ(stored->GetPhotoDate(), -1);
    SetModelSaving(false);
}

// ---- Writes -------------------------------------------------------------------------------------------------------

TEST_F(ExifTest, OrientationRewrites)
{
    // The angles follow the same rules as TurnedOrientation: 5 counts as 1, so a quarter turn
    // gives 8, and 450 acts as 90. The file stays untouched when the result equals the stored
    // value, as with 3 at 180 or with a fraction, and when there is no Orientation tag, since none
    // is created.
    const struct {
        const char* Case;
        QStringList Tags;
        bool Relative;
        double Angle;
        QString Expected;  // empty: the file is not changed
    } cases[] = {
        {"6 turned 90", {"-Orientation=6"}, true, 90, "1"},
        {"5 turned 90", {"-Orientation=5"}, true, 90, "8"},
        {"fraction", {"-Orientation=1"}, false, 45.5, ""},
        {"450", {"-Orientation=1"}, false, 450, "8"},
        {"same value", {"-Orientation=3"}, false, 180, ""},
        {"absolute 270", {"-Orientation=8"}, false, 270, "6"},
        {"no tag", {"-Make=Velkin"}, false, 90, ""},
    };
    for (const auto& c : cases) {
        const QString file = MakeTaggedJpeg(Path(QStringLiteral("o.jpg")), 48, 32, c.Tags);
        const QByteArray before = ReadBytes(file);
        RecordFor(file)->UpdateExifRotationOrientation(c.Relative, false, c.Angle);
        if (c.Expected.isEmpty()) {
            EXPECT_EQ(ReadBytes(file), before) << c.Case;
        } else {
            EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), c.Expected) << c.Case;
        }
        QFile::remove(file);
    }
}

TEST_F(ExifTest, OrientationRewriteTurnsTheThumbnails)
{
    const QString thumbFile = WriteBytes(Path("t.jpg"), JpegBytes(160, 120));
    const QString file = MakeTaggedJpeg(Path("r.jpg"), 320, 240, {"-Orientation=1"});
    SetTags(file, {"-ThumbnailImage<=" + thumbFile});
    auto item = RecordFor(file);
    int xmpOrientation = 0;
    // The hook must stay uncalled because the file has no XMP, so the variable keeps its 0.
    ExifXmpHooks().SetOrientation = [&](TTif&, int o) { xmpOrientation = o; };
    item->UpdateExifRotationOrientation(false, true, 270);  // stored as 6: the picture is turned 90 clockwise
    EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), QStringLiteral("6"));
    EXPECT_EQ(xmpOrientation, 0) << "no XMP packet in the file";
    // The EXIF thumbnail was turned by -90 (1 to 6), the record's thumbnail shows it upright again.
    TJpegGraphic exifThumb;
    ASSERT_TRUE(item->EnumExifThumb(&exifThumb));
    // Two turns are at work. The 160x120 EXIF thumbnail is turned by -90 into 120x160 to match the
    // new value 6; the record's own thumbnail is then turned by 90 for display, which brings it
    // back to 160x120.
    EXPECT_EQ(QSize(exifThumb.Width(), exifThumb.Height()), QSize(120, 160));
    EXPECT_EQ(JpegSize(item->ThumbStream), QSize(160, 120));
    // The blue corner of the upright picture is top left again.
    TJpegGraphic shown;
    testing::LoadFromBytes(shown, item->ThumbStream);
    // JPEG does not keep exact colours, so the corners are checked against limits. Size alone
    // would not show a thumbnail that is upside down.
    EXPECT_GT(shown.GetRGB(5, 5).Blue, 200);
    EXPECT_LT(shown.GetRGB(150, 110).Blue, 60);
    EXPECT_EQ(item->FileSize, uint32_t(SizeOfFile(file))) << "the file information was refreshed";
}

TEST_F(ExifTest, CommentIsCutTo255AfterTheCharacterCode)
{
    const QString file = MakeTaggedJpeg(Path("c.jpg"), 32, 24, {"-UserComment=old"});
    // The marked letters stand at positions 250 to 254, the last five that survive the cut, so
    // losing or keeping one character too many shows at once.
    const QString text = QString(300, QLatin1Char('a')).replace(250, 5, QStringLiteral("BCDEF"));
    ASSERT_TRUE(RecordFor(file)->WriteExifComment(text));
    EXPECT_EQ(TagOf(file, QStringLiteral("UserComment")), text.left(255));
    // exiftool shows the comment without its character code, so the raw tag is read here. The
    // limit of 255 applies to the text alone: with the 8 bytes of the code the tag holds 263.
    auto tif = TOwnedPtr<TTif>(NewObject<TTif>(nullptr));
    tif->FileName = file;
    tif->Load();
    const TTifTag* tag = tif->FindTag(cUserCommentTag, AllIFDTypes);
    ASSERT_TRUE(tag);
    // The length is given because the code ends in zero bytes, at which a plain C string would
    // stop.
    EXPECT_EQ(tag->Data, QByteArray("ASCII\0\0\0", 8) + text.left(255).toLatin1());

    // A file with an Exif sub-directory and no comment gets the comment there, none in IFD 0.
    const QString bare = MakeTaggedJpeg(Path("e.jpg"), 32, 24, {"-Make=Velkin", "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05"});
    ASSERT_TRUE(RecordFor(bare)->WriteExifComment(QStringLiteral("new")));
    EXPECT_EQ(TagOf(bare, QStringLiteral("ExifIFD:UserComment")), QStringLiteral("new"));
    EXPECT_EQ(TagOf(bare, QStringLiteral("IFD0:UserComment")), QString());

    const QString none = MakeTaggedJpeg(Path("n.jpg"), 32, 24, {"-Make=Velkin"});
    const QByteArray before = ReadBytes(none);
    EXPECT_FALSE(RecordFor(none)->WriteExifComment(QStringLiteral("x"))) << "no tag is created";
    EXPECT_EQ(ReadBytes(none), before);
    const QString plain = WriteBytes(Path("p.png"), "png");
    EXPECT_FALSE(RecordFor(plain)->WriteExifComment(QStringLiteral("x")));
}

TEST_F(ExifTest, DateTimeWritesTheTagsThatExist)
{
    const TDateTime when = EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 0);
    // Each date tag is rewritten only if the file has it already, and one of the two is enough for
    // success. With neither, the call returns false, the file keeps its bytes and the record's
    // CleanExifPhotoDate is -1 instead of the new date.
    const struct {
        const char* Case;
        QStringList Tags;
        bool Expected;
        const char* DateTime;
        const char* Original;
    } cases[] = {
        {"both", {"-ModifyDate=2001:01:01 00:00:00", "-DateTimeOriginal=2001:01:01 00:00:00"}, true,
         "2020:01:02 03:04:05", "2020:01:02 03:04:05"},
        {"306 only", {"-ModifyDate=2001:01:01 00:00:00"}, true, "2020:01:02 03:04:05", ""},
        {"36867 only", {"-DateTimeOriginal=2001:01:01 00:00:00"}, true, "", "2020:01:02 03:04:05"},
        {"neither", {"-Make=Velkin"}, false, "", ""},
    };
    for (const auto& c : cases) {
        const QString file = MakeTaggedJpeg(Path(QStringLiteral("d.jpg")), 32, 24, c.Tags);
        const QByteArray before = ReadBytes(file);
        auto item = RecordFor(file);
        EXPECT_EQ(item->WriteExifDateTime(when), c.Expected) << c.Case;
        if (c.Expected) {
            EXPECT_EQ(TagOf(file, QStringLiteral("ModifyDate")), QString::fromLatin1(c.DateTime)) << c.Case;
            EXPECT_EQ(TagOf(file, QStringLiteral("DateTimeOriginal")), QString::fromLatin1(c.Original)) << c.Case;
            EXPECT_DOUBLE_EQ(item->CleanExifPhotoDate(), when) << c.Case;
        } else {
            EXPECT_EQ(ReadBytes(file), before) << c.Case;
            EXPECT_EQ(item->CleanExifPhotoDate(), -1) << c.Case;
        }
        QFile::remove(file);
    }
}

TEST_F(ExifTest, RemovingExifAndIptc)
{
    const QString file = MakeTaggedJpeg(Path("r.jpg"), 32, 24, {"-Make=Velkin", "-FNumber=4", "-IPTC:Keywords=kw"});
    EXPECT_TRUE(RecordFor(file)->RemoveExifAndIPTC());
    EXPECT_TRUE(TagOf(file, QStringLiteral("Make")).isEmpty());
    EXPECT_TRUE(TagOf(file, QStringLiteral("Keywords")).isEmpty());
    EXPECT_EQ(JpegSize(ReadBytes(file)), QSize(32, 24)) << "the picture stays";

    const QString plain = WriteBytes(Path("p.jpg"), JpegBytes(32, 24));
    const QByteArray before = ReadBytes(plain);
    // Nothing to remove is answered with false, the same as a failed write, so a caller cannot
    // tell the two apart by the result.
    EXPECT_FALSE(RecordFor(plain)->RemoveExifAndIPTC());
    EXPECT_EQ(ReadBytes(plain), before);

    // A file without any write bit is not written and the answer says so.
    const QString locked = MakeTaggedJpeg(Path("l.jpg"), 32, 24, {"-Make=Velkin", "-FNumber=4"});
    QFile::setPermissions(locked, QFile::ReadOwner);
    const QByteArray lockedBefore = ReadBytes(locked);
    EXPECT_FALSE(RecordFor(locked)->RemoveExifAndIPTC());
    EXPECT_FALSE(RecordFor(locked)->WriteExifDateTime(1000));
    EXPECT_EQ(ReadBytes(locked), lockedBefore);
}

}  // namespace brs::test
