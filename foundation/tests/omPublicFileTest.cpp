/*
 * Runs file helpers against real files, links and folders on disk, and stream helpers against
 * buffers in memory. Disk tests use a fixture with a scratch folder, build the state they need
 * there, call the helper and then look at what is on disk or what came back. Later steps in a test
 * often rely on files made by earlier ones, so the order of lines matters. Pure name and text
 * rules are checked through tables of cases. Two themes recur: links must not lead a write to
 * another place, and a missing file gives a plain empty, zero or false result.
 */
#include "foundation/settings/FormatSettings.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/FileFacts.h"
#include "ScratchFolder.h"
#include "testing/TestPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace brs {
namespace {

// GoogleTest builds a new fixture object for each test, so each gets its own TScratchFolder base.
// Protected inheritance is enough for Path, Make, Read and Root, as a TEST_F body belongs to a
// class derived from this one.
class FileHelpers : public ::testing::Test, protected TScratchFolder {};

// ---- Names --------------------------------------------------------------------------------------------

TEST_F(FileHelpers, UniqueFileNameNumbersTakenNames)
{
    // The helper returns a name without creating the file, which is why the calls give the same
    // answer until Make takes the name.
    EXPECT_EQ(UniqueFileName(Path("IMG_0001.jpg")), Path("IMG_0001.jpg"));
    Make("IMG_0001.jpg");
    EXPECT_EQ(UniqueFileName(Path("IMG_0001.jpg")), Path("IMG_0001(1).jpg"));
    // With 2 as the third argument the number is padded to four digits, so "(0001)" is a different
    // name from "(1)". The last two arguments are the text around the number.
    EXPECT_EQ(UniqueFileName(Path("IMG_0001.jpg"), 2, "(", ")"), Path("IMG_0001(0001).jpg"));
    Make("IMG_0001(1).jpg");
    EXPECT_EQ(UniqueFileName(Path("IMG_0001.jpg")), Path("IMG_0001(2).jpg"));
    Make("README");
    // Without an extension the number goes at the very end, and an empty closing text leaves just
    // "_1".
    EXPECT_EQ(UniqueFileName(Path("README"), -1, "_", ""), Path("README_1"));
    // A dangling link takes its name: writing through it would create a file elsewhere.
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("IMG_0001(2).jpg")));
    // QFile::exists follows links and reports false for a dangling one, so that test alone would
    // hand out "(2)" here.
    EXPECT_EQ(UniqueFileName(Path("IMG_0001.jpg")), Path("IMG_0001(3).jpg"));
}

TEST_F(FileHelpers, UniqueFileNameRaisesWhenEveryNumberIsTaken)
{
    Make("a.txt");
    // The plain name and all numbers up to 9999 are taken, so the search has to give up with an
    // error and not go on to five digits.
    for (int n = 1; n <= 9999; ++n) Make(QStringLiteral("a(%1).txt").arg(n), {});
    EXPECT_THROW(UniqueFileName(Path("a.txt")), EFCreateError);
}

TEST(FileNames, IsValidFileNameChecksTheWholeName)
{
    struct Case { const char* name; bool valid; };
    // "." and ".." name folders and are refused, while "..." is an ordinary name. Forbidden
    // characters count both before and after the dot. The last literal is split because "\x7fb"
    // would be read as one longer hex escape.
    const Case cases[] = {
        {"photo.jpg", true}, {"photo", true}, {".jpg", true}, {"...", true}, {"Caf\u00e9 1.jpg", true},
        {"", false}, {".", false}, {"..", false}, {"a:b.jpg", false}, {"ab.j:pg", false}, {"a/b", false},
        {"a\\b", false}, {"a|b", false}, {"a?b", false}, {"a*b", false}, {"a\"b", false}, {"a<b>", false},
        {"a\tb", false}, {"a\x7f" "b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFileName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(FileNames, BuildValidFileNameCleansNameAndExtension)
{
    struct Case { const char* name; const char* clean; };
    // Accented letters lose their mark and Æ becomes two letters; each other unwanted character
    // becomes one underscore, so " (1)" turns into "__1_". Path separators go the same way, which
    // leaves one single name, and a bare "." or ".." becomes "_".
    const Case cases[] = {
        {"Caf\u00e9 du Monde (1).jpg", "Cafe_du_Monde__1_.jpg"},
        {"na\u00efve \u00c6sop \u00f1and\u00fa \u0192.png", "naive_AEsop_nandu_f.png"},
        {"a:b*c?.j:pg", "a_b_c_.j_pg"},
        {"x./../y", "x._.._y"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "_"},
        {".", "_"},
        {"line\nbreak.txt", "line_break.txt"},
        {"clean-name_01.tif", "clean-name_01.tif"},
        {"Summer.2024", "Summer.2024"},
    };
    for (const Case& c : cases) {
        const QString clean = BuildValidFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(clean, QString::fromUtf8(c.clean)) << c.name;
        // What one helper builds the other must accept, so a change to the rules of either has to
        // be made in both.
        EXPECT_TRUE(IsValidFileName(clean)) << c.name;
    }
    // Only the part before the extension is cut.
    const QString longName = QString(70, QLatin1Char('a')) + QStringLiteral(".jpeg");
    // The 70 letters shrink to 64, and the extension with its dot comes on top of that limit.
    EXPECT_EQ(BuildValidFileName(longName), QString(64, QLatin1Char('a')) + QStringLiteral(".jpeg"));
}

TEST(FileNames, BuildValidFileNameCutsWholeCharactersInNameAndExtension)
{
    const QString emoji = QString::fromUtf8("\U0001F600");  // one character, two UTF-16 units
    struct Case {
        QString name, clean;
    };
    // The limits count UTF-16 units: 64 before the dot and 16 after it. 62 letters and one emoji
    // make exactly 64, so the first emoji stays and the second goes. In the extension, 15 letters
    // and an emoji would make 17, so the cut falls back to 15.
    const Case cases[] = {
        // The 64th unit would be the first half of a pair: the whole pair goes.
        {QString(63, QLatin1Char('a')) + emoji + QStringLiteral(".jpg"), QString(63, QLatin1Char('a')) + QStringLiteral(".jpg")},
        {QString(62, QLatin1Char('a')) + emoji + emoji + QStringLiteral(".jpg"), QString(62, QLatin1Char('a')) + emoji + QStringLiteral(".jpg")},
        {QStringLiteral("a.") + QString(20, QLatin1Char('x')), QStringLiteral("a.") + QString(16, QLatin1Char('x'))},
        {QStringLiteral("a.") + QString(15, QLatin1Char('x')) + emoji, QStringLiteral("a.") + QString(15, QLatin1Char('x'))},
        {QStringLiteral("a.x y") + QString(40, QChar(0x5199)), QStringLiteral("a.x_y") + QString(13, QChar(0x5199))},
    };
    for (const Case& c : cases) {
        const QString clean = BuildValidFileName(c.name);
        EXPECT_EQ(clean, c.clean) << c.name.toStdString();
        EXPECT_TRUE(IsValidFileName(clean));
        // Half a surrogate pair has no UTF-8 form. It would come back as a replacement character,
        // and the comparison would fail.
        EXPECT_EQ(QString::fromUtf8(clean.toUtf8()), clean) << "no half character";
        EXPECT_LE(clean.toUtf8().size(), 255);
    }
    // The longest result still fits a file name on disk: 64 + 1 + 16 units of three UTF-8 bytes.
    const QString widest = QString(100, QChar(0x5199)) + QLatin1Char('.') + QString(100, QChar(0x5199));
    // The character U+5199 takes three bytes in UTF-8, so the result has (64 + 16) * 3 + 1 = 241
    // bytes.
    EXPECT_LE(BuildValidFileName(widest).toUtf8().size(), 255);
}

TEST_F(FileHelpers, GetLongFilenameResolvesExistingPaths)
{
    Make("real.jpg");
    ASSERT_TRUE(QDir(Root()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(Path("real.jpg"), Path("link.jpg")));
    // The scratch folder may itself be reached through a link, so the expected path is the
    // resolved one and not simply what Path returns.
    const QString canonical = QFileInfo(Path("real.jpg")).canonicalFilePath();
    EXPECT_EQ(GetLongFilename(Path("sub/../real.jpg")), canonical);
    EXPECT_EQ(GetLongFilename(Path("link.jpg")), canonical);
    // A path that does not exist cannot be resolved and comes back as given, with its "sub/.."
    // still in it.
    EXPECT_EQ(GetLongFilename(Path("sub/../missing.jpg")), Path("sub/../missing.jpg"));
}

// ---- Files ----------------------------------------------------------------------------------------------

TEST_F(FileHelpers, BackupFileCopiesBesideOrIntoAFolder)
{
    const QString photo = Make("IMG_0001.jpg", "photo");
    const QString readme = Make("README", "text");
    // A backup of that name already exists. QFile::copy refuses to overwrite, so the old one has
    // to be out of the way before the new copy is made.
    Make("IMG_0001.jpg~", "an older backup");
    BackupFile(photo, {});
    // A name with an extension gets "~" at its end; one without gets ".~".
    BackupFile(readme, {});
    EXPECT_EQ(Read(Path("IMG_0001.jpg~")), "photo");
    EXPECT_EQ(Read(Path("README.~")), "text");
    // Neither "backups" nor "deep" exists yet, so both levels must be made before the copy.
    BackupFile(photo, Path("backups/deep"));
    EXPECT_EQ(Read(Path("backups/deep/IMG_0001.jpg~")), "photo");
    EXPECT_EQ(Read(photo), "photo");
    // A missing source is passed over: no exception, and no empty backup left behind.
    BackupFile(Path("missing.jpg"), {});
    EXPECT_FALSE(QFile::exists(Path("missing.jpg~")));
}

TEST_F(FileHelpers, BackupFileNeverWritesThroughALinkAtTheBackupsName)
{
    const QString photo = Make("IMG_0002.jpg", "photo");
    const QString precious = Make("precious.txt", "keep me");
    // Opening this name for writing would follow the link and replace the content of precious.txt.
    ASSERT_TRUE(QFile::link(precious, Path("IMG_0002.jpg~")));
    // The second link points to nothing, so an existence check that follows links would take the
    // name for free.
    ASSERT_TRUE(QFile::link(Path("nowhere/missing"), Path("README.~")));
    const QString readme = Make("README", "text");
    BackupFile(photo, {});
    BackupFile(readme, {});
    EXPECT_EQ(Read(precious), "keep me");
    // The link itself must be replaced by a regular file. Equal content alone would not show that,
    // since reading through a link gives the same bytes.
    EXPECT_FALSE(QFileInfo(Path("IMG_0002.jpg~")).isSymLink());
    EXPECT_EQ(Read(Path("IMG_0002.jpg~")), "photo");
    EXPECT_FALSE(QFileInfo(Path("README.~")).isSymLink());
    EXPECT_EQ(Read(Path("README.~")), "text");
    EXPECT_FALSE(QFileInfo::exists(Path("nowhere")));
}

TEST_F(FileHelpers, FileStampKeepsEvenSecondsInLocalTime)
{
    const QString file = Make("dated.jpg");
    // 13.5 seconds lie between two even values, and the stamp goes down to 12, not to the nearer
    // 14.
    const TDateTime when = EncodeDate(2021, 6, 15) + EncodeTime(14, 30, 13, 500);
    ASSERT_TRUE(SetFileStamp(file, when));
    EXPECT_DOUBLE_EQ(FileStamp(file), EncodeDate(2021, 6, 15) + EncodeTime(14, 30, 12, 0));
    // Both functions return the same value, so FileStampGMT gives local time too.
    EXPECT_EQ(FileStampGMT(file), FileStamp(file));
    EXPECT_EQ(FileStamp(Path("missing")), 0);
    EXPECT_EQ(FileStampGMT(QString()), 0);
    EXPECT_GT(FileStamp(Root()), 0);
    EXPECT_FALSE(SetFileStamp(Path("missing"), when));
}

// Stamps read one after another by one reader, whose folder stays open between files of one folder, agree
// with the file's time as Qt gives it in local time (truncated to even seconds), in any order of folders.
TEST_F(FileHelpers, FileStampsOfManyFilesAgreeWithTheirTimes)
{
    QDir(Root()).mkpath(QStringLiteral("a/b"));
    QDir(Root()).mkpath(QStringLiteral("c"));
    struct TCase {
        QString Name;
        int64_t Seconds;  // since 1970, UTC
    };
    // 946684799 is one second before the year 2000 in UTC, so rounding its odd second up instead
    // of down would move the stamp into another minute, hour, day and year there.
    const std::vector<TCase> cases = {
        {Make("a/one.jpg"), 1623767413},      // odd second
        {Make("a/two.jpg"), 1623767414},      // even
        {Make("a/b/three.jpg"), 946684799},   // the last second of 1999 (odd)
        {Make("c/Ärger ü.jpg"), 1700000000},  // a name outside ASCII
        {Make("a/four.jpg"), 86401},          // 2 January 1970
    };
    for (const TCase& c : cases) {
        // utimensat takes the access time first and the modification time second. The extra 0.7 s
        // on the second one exposes a reader that rounds to the nearest second instead of cutting
        // the fraction off.
        const struct timespec times[2] = {{static_cast<time_t>(c.Seconds), 0}, {static_cast<time_t>(c.Seconds), 700000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(c.Name).constData(), times, 0), 0) << qPrintable(c.Name);
    }
    // Works out the stamp without the helpers under test: Qt applies the local offset valid on
    // that date, and t.second() % 2 takes off an odd second, so 53 becomes 52.
    const auto expected = [](int64_t Seconds) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(Seconds).toLocalTime();
        const QTime t = local.time();
        return EncodeDate(local.date().year(), local.date().month(), local.date().day()) +
               EncodeTime(t.hour(), t.minute(), t.second() - t.second() % 2, 0);
    };
    // One reader serves the whole loop and the checks after it. A new one for each file would not
    // exercise the change from one open folder to another.
    TFileStamps stamps;
    // Back and forth between the folders, and each file twice.
    for (const int i : {0, 2, 1, 3, 0, 4, 4, 2, 1}) {
        // -1 is no possible result here, so a call that returns true without setting stamp would
        // be noticed.
        TDateTime stamp = -1;
        ASSERT_TRUE(stamps.Read(cases[i].Name, stamp)) << qPrintable(cases[i].Name);
        EXPECT_DOUBLE_EQ(stamp, expected(cases[i].Seconds)) << qPrintable(cases[i].Name);
        EXPECT_DOUBLE_EQ(FileStamp(cases[i].Name), stamp);
    }
    TDateTime stamp = -1;
    EXPECT_FALSE(stamps.Read(Path("a/missing.jpg"), stamp));  // in the folder held open
    EXPECT_EQ(stamp, 0);
    EXPECT_FALSE(TryFileStamp(Path("a/missing.jpg"), stamp));
    EXPECT_EQ(stamp, 0);
    // This failure must not spoil the reader: the calls below still have to succeed with the same
    // object.
    EXPECT_FALSE(stamps.Read(Path("gone/x.jpg"), stamp));     // a folder that does not exist
    EXPECT_FALSE(stamps.Read(QString(), stamp));
    EXPECT_TRUE(stamps.Read(Path("a/b"), stamp));             // a folder counts as existing
    EXPECT_GT(stamp, 0);
    // A file made after its folder was opened is seen.
    const QString late = Make("a/b/late.jpg");
    // The name has to be looked up at the time of the call; a listing taken when the folder was
    // opened would not contain it.
    EXPECT_TRUE(stamps.Read(late, stamp));
    EXPECT_DOUBLE_EQ(stamp, FileStamp(late));
}

TEST_F(FileHelpers, SizeOfFileCountsBeyondFourGigabytes)
{
    QFile sparse(Path("big.bin"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Resizing without writing leaves a hole on file systems that support it, so the file takes up
    // little space. The size lies above 2^32; kept in 32 bits it would read as 705,032,704.
    ASSERT_TRUE(sparse.resize(5'000'000'000LL));
    sparse.close();
    EXPECT_EQ(SizeOfFile(Path("big.bin")), 5'000'000'000LL);
    EXPECT_EQ(SizeOfFile(Path("missing")), 0);
    // A folder counts as size 0, although the system may report a size for the folder entry
    // itself.
    EXPECT_EQ(SizeOfFile(Root()), 0);
}

// One look at a name gives what FileStamp and SizeOfFile give: links followed, a size only for a regular file.
TEST_F(FileHelpers, FileFactsAgreeWithFileStampAndSize)
{
    const QString file = Make("a.jpg", QByteArray(1234, 'x'));
    QDir(Root()).mkpath(QStringLiteral("sub"));
    ASSERT_TRUE(QFile::link(file, Path("link.jpg")));
    ASSERT_TRUE(QFile::link(Path("gone.jpg"), Path("dangling.jpg")));
    ASSERT_TRUE(SetFileStamp(file, EncodeDate(2021, 6, 15) + EncodeTime(14, 30, 13, 0)));
    const TDateTime fileStamp = EncodeDate(2021, 6, 15) + EncodeTime(14, 30, 12, 0);
    struct TCase {
        QString Name;
        bool Exists;
        int64_t Bytes;
        TDateTime Stamp;  // -1: that of FileStamp, which must not be 0
    };
    const TCase cases[] = {
        {file, true, 1234, fileStamp},
        {Path("link.jpg"), true, 1234, fileStamp},
        {Path("sub"), true, 0, -1},
        {Path("dangling.jpg"), false, 0, 0},
        {Path("missing.jpg"), false, 0, 0},
        {QString(), false, 0, 0},
    };
    // Facts are held against the table and against the separate functions, so neither side can
    // change its rules for links, folders or missing names alone.
    for (const TCase& c : cases) {
        const TFileFacts facts = ReadFileFacts(c.Name);
        EXPECT_EQ(facts.Exists, c.Exists) << qPrintable(c.Name);
        EXPECT_EQ(facts.FileBytes, c.Bytes) << qPrintable(c.Name);
        EXPECT_EQ(SizeOfFile(c.Name), c.Bytes) << qPrintable(c.Name);
        EXPECT_DOUBLE_EQ(facts.Stamp, FileStamp(c.Name)) << qPrintable(c.Name);
        // The folder's time is simply when the test made it, so the table holds -1 and the check
        // asks just for a stamp above 0.
        if (c.Stamp >= 0) EXPECT_DOUBLE_EQ(facts.Stamp, c.Stamp) << qPrintable(c.Name);
        else EXPECT_GT(facts.Stamp, 0) << qPrintable(c.Name);
    }
}

TEST_F(FileHelpers, LoadFileAsStringReadsSystemCodePageText)
{
    // The byte E9 is é in the Windows-1252 code page but is not valid UTF-8 on its own, so this
    // passes only if the text is decoded by code page. The line end comes through unchanged.
    EXPECT_EQ(LoadFileAsString(Make("caf.txt", "caf\xe9\r\n")), QString::fromUtf8("caf\u00e9\r\n"));
    EXPECT_EQ(LoadFileAsString(Path("missing.txt")), QString());
}

TEST(FileTypes, FileMimeTypeByExtension)
{
    struct Case { const char* name; const char* type; };
    // The ending is matched without regard to case, and a dot in a folder's name must not pass for
    // the start of an extension. Unknown or absent endings give the general binary type.
    const Case cases[] = {
        {"/x/logo.png", "image/png"}, {"photo.JPG", "image/jpeg"}, {"page.html", "text/html"},
        {"README", "application/octet-stream"}, {"a.unknownextension", "application/octet-stream"},
        {"folder.d/README", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileMimeType(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
}

TEST(FileTypes, GetSizeStringPicksAUnitAndGroupsThousands)
{
    struct Case { int64_t size; int unit; bool show; const char* text; };
    // Unit 0 lets the helper choose, and it moves up only above 1024: 1024 stays in bytes, while
    // 1025 becomes 1 KB, shown as "1" when the unit is left out. Units 1, 2 and 4 force bytes, KB
    // and GB, so 5,242,880 / 1024 gives 5,120 KB. Negative sizes stay in bytes.
    const Case cases[] = {
        {0, 0, true, "0"}, {1536, 0, true, "1.5 KB"}, {1024, 0, true, "1,024"}, {1025, 0, false, "1"},
        {1'073'741'825, 0, true, "1 GB"}, {5'242'880, 2, true, "5,120 KB"}, {5'242'880, 0, true, "5 MB"},
        {-5000, 0, true, "-5,000"}, {3'221'225'472LL * 1024, 4, true, "3,072 GB"}, {2048, 1, true, "2,048"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSizeString(c.size, c.unit, c.show), QString::fromUtf8(c.text)) << c.size << " " << c.unit;
}

// ---- Streams ---------------------------------------------------------------------------------------------

QBuffer* Holding(QByteArray bytes, QBuffer& buffer)
{
    // The data must be set before opening, as QBuffer ignores setData while it is open. The buffer
    // stays the caller's; the returned pointer just refers to it.
    buffer.setData(std::move(bytes));
    buffer.open(QIODevice::ReadWrite);
    return &buffer;
}

TEST(StreamLines, ReadLineEndsAtCarriageReturns)
{
    struct Case { QByteArray bytes; QStringList lines; };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\n", {"a\nb"}},           // a line feed alone ends nothing
        {"\r\n\r\nx", {"", "", "x"}},
        {"\r\rz", {""}},                  // everything up to the next line feed goes with the line end
        {"", {}},
        {"caf\xe9", {"caf\u00e9"}},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        Holding(c.bytes, buffer);
        QStringList lines;
        // The end is told by a special text, not by an empty line, since empty lines are real
        // results. A line in the file with that same text would end the loop too.
        for (QString line = ReadLine(buffer); line != ReadLineEOF; line = ReadLine(buffer)) lines << line;
        EXPECT_EQ(lines, c.lines) << c.bytes.toStdString();
    }
}

TEST(StreamLines, WriteLineAndSeekInFile)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    for (const char* line : {"[General]", "Name=photo", "RVN: EOF", "[Later]"}) WriteLine(buffer, QString::fromUtf8(line));
    EXPECT_EQ(buffer.data(), "[General]\r\nName=photo\r\nRVN: EOF\r\n[Later]\r\n");
    // Writing left the position at the end, so the search has to start again from the beginning.
    // Part of the line is enough for a match, and the position is left after that line, which is
    // why ReadLine then gives the next one.
    EXPECT_TRUE(SeekInFile(buffer, "Name="));
    EXPECT_EQ(ReadLine(buffer), "RVN: EOF");
    EXPECT_FALSE(SeekInFile(buffer, "[Later]"));  // the marker line counts as the end
    EXPECT_FALSE(SeekInFile(buffer, "name="));    // case-sensitive
}

TEST(StreamSearch, FindsMatchesAcrossBlockBordersInBothDirections)
{
    // Matches at 100, straddling byte 10 240, straddling 1 MiB (a block border), and near the end.
    QByteArray bytes(1'100'000, 'x');
    // The second match covers bytes 10,238 to 10,241 and the third 1,048,574 to 1,048,577. Blocks
    // searched without an overlap of three bytes would miss a match split between them.
    const int64_t at[] = {100, 10'238, 1'048'574, 1'099'990};
    for (int64_t a : at) bytes.replace(a, 4, "JPEG");
    QBuffer buffer;
    Holding(bytes, buffer);
    struct Case { int64_t start; bool backwards; int occurrence; int64_t expected; };  // -1: not found
    // A match counts by its first byte, and the start itself is included: backwards from 1,099,990
    // finds the match there, from 1,099,989 the one before. Backwards from 10,239 still finds
    // 10,238, although that match reaches past the start. Starts outside the data are moved to its
    // edge if the search then runs into the data.
    const Case cases[] = {
        {0, false, 1, 100},           {101, false, 1, 10'238},     {0, false, 2, 10'238},
        {0, false, 3, 1'048'574},       {0, false, 4, 1'099'990},      {0, false, 5, -1},
        {1'099'991, false, 1, -1},      {1'200'000, false, 1, -1},     {-50, false, 1, 100},
        {1'099'999, true, 1, 1'099'990},  {1'099'990, true, 1, 1'099'990}, {1'099'989, true, 1, 1'048'574},
        {1'099'999, true, 2, 1'048'574},  {1'099'999, true, 4, 100},     {1'099'999, true, 5, -1},
        {10'239, true, 1, 10'238},    {10'237, true, 1, 100},      {99, true, 1, -1},
        {5'000'000, true, 1, 1'099'990}, {-1, true, 1, -1},
    };
    for (const Case& c : cases) {
        int64_t position = -99;
        const bool found = FindStringInStream(buffer, QByteArray("JPEG"), position, c.start, c.backwards, c.occurrence);
        EXPECT_EQ(found, c.expected >= 0) << c.start << (c.backwards ? " back " : " fwd ") << c.occurrence;
        // After a failed search the position holds the start as passed in, even one outside the
        // data, and not the -99 set before.
        EXPECT_EQ(position, found ? c.expected : c.start) << c.start << (c.backwards ? " back " : " fwd ");
    }
    // A seek past the end of a writable QBuffer pads it with zero bytes, so a start such as
    // 5,000,000 must be limited before seeking.
    EXPECT_EQ(buffer.data(), bytes);  // searching beyond the end did not grow the buffer
}

TEST(StreamSearch, OverlappingMatchesCountOneByOne)
{
    QBuffer buffer;
    Holding("aaaa", buffer);
    int64_t position = 0;
    // "aa" begins at 0, 1 and 2 in "aaaa". The search must go on one byte after a match, as
    // stepping over the whole match would find just two.
    EXPECT_TRUE(FindStringInStream(buffer, QStringLiteral("aa"), position, 0, false, 3));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(FindStringInStream(buffer, QStringLiteral("aa"), position, 0, false, 4));
    // Only one byte is left at 3, so the last full match starts at 2.
    EXPECT_TRUE(FindStringInStream(buffer, QStringLiteral("aa"), position, 3, true, 1));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(FindStringInStream(buffer, QString(), position, 0, false, 1));
    QBuffer closed;
    EXPECT_FALSE(FindStringInStream(closed, QStringLiteral("a"), position, 0, false, 1));
}

}  // namespace
}  // namespace brs
