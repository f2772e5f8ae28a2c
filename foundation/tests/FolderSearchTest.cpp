#include "foundation/system/FolderSearch.h"
#include "ScratchFolder.h"
#include "foundation/system/omPublic_File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utime.h>

namespace brs {
namespace {

class FolderSearchTest : public ::testing::Test, protected TScratchFolder {
protected:
    // The list's names relative to the scratch folder.
    QStringList Relative(const TStringList& list) const
    {
        QStringList names;
        for (const QString& name : list.List()) names << QDir(Root()).relativeFilePath(name);
        return names;
    }
    QStringList Search(const QString& masks, bool recursive, TDateTime minDate = 0)
    {
        TStringList list;
        EXPECT_TRUE(SearchFolder(Root(), masks, list, minDate, recursive, -1));
        return Relative(list);
    }
};

// A sink that answers Cancel once it has shown a given number of texts.
class TScriptedSink : public TProgressSink {
public:
    explicit TScriptedSink(int cancelAfter) : FCancelAfter(cancelAfter) {}
    void SetProgressText(const QString& Value) override { Texts << Value; }
    bool Cancel() const override { return FCancelAfter >= 0 && Texts.size() >= FCancelAfter; }
    QStringList Texts;

private:
    int FCancelAfter;
};

TEST_F(FolderSearchTest, MasksFindEachMatchingFileOnceInNameOrder)
{
    for (const char* name : {"b.jpg", "A.JPG", "c.tif", "d.png", "e.jpg.txt", "sub/f.jpg"}) Make(name);
    struct Case {
        const char* masks;
        bool recursive;
        QStringList expected;
    } cases[] = {
        {"*.jpg,.tif", false, {"A.JPG", "b.jpg", "c.tif"}},
        {"*.jpg, *.JPG, a*", false, {"A.JPG", "b.jpg"}},  // a file matching two masks is listed once
        {".jpg", true, {"A.JPG", "b.jpg", "sub/f.jpg"}},
        {"*.*", false, {"A.JPG", "b.jpg", "c.tif", "d.png", "e.jpg.txt"}},
        {"*.gif", true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.masks, c.recursive), c.expected) << c.masks;
}

TEST_F(FolderSearchTest, MaximumCountCountsTheNamesAlreadyListed)
{
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) Make(name);
    TStringList list;
    for (int i = 0; i < 10; ++i) list.Add(QStringLiteral("/elsewhere/%1.jpg").arg(i));
    QStringList reported;
    const auto callback = [&](TStrings&, const QString& name, bool&) { reported << name; };
    EXPECT_TRUE(SearchFolderEx(Root(), "*.jpg", list, 0, true, 10, callback, nullptr, {}));
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(reported, QStringList{Path("1.jpg")});
    // A name already in the list is neither added nor reported; on this case-sensitive file system a name in
    // another case is another file.
    ASSERT_FALSE(QFileInfo::exists(Path("1.JPG")));
    reported.clear();
    list.Add(Path("2.jpg"));
    list.Add(Path("3.JPG"));
    EXPECT_TRUE(SearchFolderEx(Root(), "*.jpg", list, 0, false, -1, callback, nullptr, {}));
    EXPECT_EQ(reported, QStringList{Path("3.jpg")});
}

TEST_F(FolderSearchTest, NamesACallbackListsAreNotAddedAgain)
{
    for (const char* name : {"a/1.jpg", "a/2.jpg", "b/3.jpg", "b/4.jpg"}) Make(name);
    // The callback lists files the search has not reached yet: in the folder it is in, in a later folder, and
    // one in another case (another file on this case-sensitive file system).
    ASSERT_FALSE(QFileInfo::exists(Path("b/4.JPG")));
    TStringList list;
    QStringList reported;
    const auto callback = [&](TStrings& names, const QString& name, bool&) {
        reported << QDir(Root()).relativeFilePath(name);
        if (reported.size() == 1) names.SetList({name, Path("a/2.jpg"), Path("b/3.jpg"), Path("b/4.JPG")});
    };
    EXPECT_TRUE(SearchFolderEx(Root(), "*.jpg, 1*, 4*", list, 0, true, -1, callback, nullptr, {}));
    EXPECT_EQ(reported, (QStringList{"a/1.jpg", "b/4.jpg"}));
    EXPECT_EQ(Relative(list), (QStringList{"a/1.jpg", "a/2.jpg", "b/3.jpg", "b/4.JPG", "b/4.jpg"}));
}

TEST_F(FolderSearchTest, CaseVariantsAndNonLatinNamesAreAllFound)
{
    const char* files[] = {"IMG_0001.JPG", "img_0001.jpg", "Img_0001.Jpg", "Holiday/a.jpg", "holiday/a.jpg",
                           "HOLIDAY/A.JPG", "\u0424\u043E\u0442\u043E/\u0434.jpg", "\u5199\u771F/\u5199.JPG"};
    for (const char* name : files) Make(QString::fromUtf8(name));
    QStringList expected;
    for (const char* name : files) expected << QString::fromUtf8(name);
    QStringList found = Search("*.jpg", true);
    EXPECT_EQ(found.size(), expected.size()) << found.join(", ").toStdString();
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);

    TStringList dirs;
    EnumSubDirs(Root(), dirs, true, 0);
    QStringList folders = Relative(dirs);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"HOLIDAY", "Holiday", "holiday", QString::fromUtf8("\u0424\u043E\u0442\u043E"),
                                    QString::fromUtf8("\u5199\u771F")}));
}

TEST_F(FolderSearchTest, CallbackAndCancelStopTheSearch)
{
    for (const char* name : {"a/1.jpg", "b/2.jpg", "c/3.jpg", "x.txt"}) Make(name);
    TStringList list;
    const auto stopAtFirst = [](TStrings&, const QString&, bool& stop) { stop = true; };
    EXPECT_FALSE(SearchFolderEx(Root(), "*.jpg", list, 0, true, -1, stopAtFirst, nullptr, {}));
    EXPECT_EQ(Relative(list), QStringList{"a/1.jpg"});

    // Cancel while the start folder's entries are listed: no sub-folder is searched.
    const QString root = Root();
    TScriptedSink sink(2);
    list.Clear();
    EXPECT_FALSE(SearchFolderEx(root, "*.jpg", list, 0, true, -1, {}, &sink, "Reading %s"));
    EXPECT_EQ(list.Count(), 0);
    const QString base = QDir(root).dirName();
    EXPECT_EQ(sink.Texts, (QStringList{"Reading " + base + "/a", "Reading " + base + "/b"}));

    // Progress names are relative to the folder text; with a trailing slash the folder is not named.
    TScriptedSink quiet(-1);
    list.Clear();
    EXPECT_TRUE(SearchFolderEx(root + "/a/", "*.jpg", list, 0, false, -1, {}, &quiet, "%s"));
    EXPECT_EQ(quiet.Texts, QStringList{"1.jpg"});
}

// The order the search promises, written out plainly: the names cut into runs of digits and runs of other
// characters; runs of text in Qt's order without case, runs of digits by their value; a run of text against
// a run of digits by their first characters.
int NaturalOrder(const QString& A, const QString& B)
{
    static const QRegularExpression runs(QStringLiteral("\\d+|\\D+"));
    QStringList a, b;
    for (auto it = runs.globalMatch(A); it.hasNext();) a << it.next().captured();
    for (auto it = runs.globalMatch(B); it.hasNext();) b << it.next().captured();
    for (qsizetype k = 0; k < std::min(a.size(), b.size()); ++k) {
        const bool da = a[k][0].isDigit() && a[k][0].unicode() < 0x80, db = b[k][0].isDigit() && b[k][0].unicode() < 0x80;
        if (da && db) {
            QString x = a[k], y = b[k];
            while (x.startsWith(QLatin1Char('0'))) x.remove(0, 1);
            while (y.startsWith(QLatin1Char('0'))) y.remove(0, 1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0) return order;
        } else if (da != db) {
            return a[k].left(1).compare(b[k].left(1), Qt::CaseInsensitive);
        } else if (const int order = a[k].compare(b[k], Qt::CaseInsensitive); order != 0) {
            return order;
        }
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

TEST_F(FolderSearchTest, NamesComeInNaturalOrder)
{
    const QStringList names = {"img10.jpg", "IMG2.jpg", "img1.jpg", "img02b.jpg", "img2a.jpg", "a100", "a20", "a3",
                               "photo 9 (2).jpg", "photo 9 (10).jpg", "x0010", "x9"};
    for (const QString& name : names) Make(name, "");
    TStringList list;
    SearchFolder(Root(), "*", list, 0, false, -1);
    QStringList found;
    for (const QString& name : list.List()) found << QFileInfo(name).fileName();
    EXPECT_EQ(found, (QStringList{"a3", "a20", "a100", "img1.jpg", "IMG2.jpg", "img2a.jpg", "img02b.jpg",
                                  "img10.jpg", "photo 9 (2).jpg", "photo 9 (10).jpg", "x9", "x0010"}));
}

TEST_F(FolderSearchTest, NameOrderIsQtsOrderWithoutCaseForAnyName)
{
    // Plain ASCII, names differing only in case, accented and Cyrillic letters (with their capitals), names
    // sharing a surrogate pair before a letter, and a name that is not valid UTF-8; and a folder of ASCII names
    // only (with the signs that lie between the capitals and the small letters, and names that are the
    // beginning of others), which is sorted by a path of its own.
    const std::vector<std::vector<const char*>> folders = {
        {"b.jpg", "B.jpg", "a.jpg", "_x.jpg", "Z.jpg", "IMG_0010.jpg", "img_0009.JPG", "\xC3\xA9t\xC3\xA9.jpg",
         "\xC3\x89T\xC3\x89.jpg", "e.jpg", "f.jpg", "\xD0\x96.jpg", "\xD0\xB6.jpg", "\xF0\x9F\x98\x80" "a.jpg",
         "\xF0\x9F\x98\x80" "B.jpg", "\xF0\x9F\x98\x81.jpg", "bad\xFF.jpg", "[1].jpg", "~.jpg"},
        {"b.jpg", "B.jpg", "a.jpg", "_x.jpg", "Z.jpg", "z", "IMG_0010.jpg", "img_0009.JPG", "IMG_0009.jpg", "[1].jpg",
         "~.jpg", "`.jpg", "^", "a", "A", "aB", "Ab", "ab", "AB.jpg", "ab.JPG", "0", "@", "{",
         // Long names differing past their first eight bytes, in their second eight or in the bytes after.
         "holiday_2008_a.jpg", "holiday_2008_B.jpg", "Holiday_2008_b.jpg", "holiday_2008_.jpg", "holiday_20081.jpg",
         "longname_abcdefgh", "longname_abcdefgH", "longname_abcdefg", "longname_abcdefg~", "longname_abcdefgh_",
         // Alike without case in their first sixteen bytes, differing after them or only in case.
         "photos_from_2008_y.jpg", "Photos_From_2008_X.jpg", "photos_from_2008_x.jpg", "PHOTOS_FROM_2008_X.JPG"},
    };
    // A name that is not valid UTF-8 does not come back through QDir, so the scratch folder's own removal would
    // leave it behind: every file made here is removed by its bytes.
    std::vector<QByteArray> made;
    const auto removeMade = qScopeGuard([&made] {
        for (const QByteArray& path : made) ::unlink(path.constData());
    });
    for (size_t f = 0; f < folders.size(); ++f) {
        const QString folder = Path(QStringLiteral("set%1").arg(f));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList expected;
        for (const char* name : folders[f]) {
            const QByteArray path = QFile::encodeName(folder) + '/' + name;
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0) << name;
            ::close(fd);
            made.push_back(path);
            expected << QFile::decodeName(name);
        }
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            const int order = NaturalOrder(a, b);
            return order != 0 ? order < 0 : a < b;
        });
        TStringList list;
        SearchFolder(folder, "*", list, 0, false, -1);
        QStringList found;
        for (const QString& name : list.List()) found << QFileInfo(name).fileName();
        EXPECT_EQ(found, expected) << f;
    }
}

TEST_F(FolderSearchTest, FoundFilesComeWithTheirFolderAndSize)
{
    Make("a.jpg", "1234");
    Make("sub/b.jpg", "0123456789");
    Make("sub/deeper/c.jpg", "");
    QDir().mkpath(Path("folder.jpg"));
    ASSERT_TRUE(QFile::link(Path("a.jpg"), Path("link.jpg")));
    ASSERT_TRUE(QFile::link(Path("gone"), Path("gone.jpg")));
    ASSERT_TRUE(QFile::link(Path("sub"), Path("sublink.jpg")));

    QStringList found;
    const auto collect = [&](const TFoundFile& file, bool&) {
        EXPECT_TRUE(file.FileName.startsWith(file.Folder)) << file.FileName.toStdString();
        EXPECT_TRUE(file.Folder.endsWith(QLatin1Char('/')));
        found << QStringLiteral("%1 %2").arg(QDir(Root()).relativeFilePath(file.FileName)).arg(file.Size);
    };
    TStringList list;
    EXPECT_TRUE(SearchFolderFiles(Root(), "*.jpg", list, true, collect));
    // A link to a file has that file's size, a link to nothing counts as a file of none; folders (and links to
    // them, searched once) are searched, not listed.
    EXPECT_EQ(found, (QStringList{"a.jpg 4", "gone.jpg 0", "link.jpg 4", "sub/b.jpg 10", "sub/deeper/c.jpg 0"}));
    EXPECT_EQ(Relative(list), Search("*.jpg", true));

    // Asked not to look, the search gives no size, and each name part as the system gave it.
    QStringList unsized;
    list.Clear();
    EXPECT_TRUE(SearchFolderFiles(
        Root(), "*.jpg", list, true,
        [&](const TFoundFile& file, bool&) {
            EXPECT_EQ(QByteArray(file.RawName.data(), qsizetype(file.RawName.size())),
                      QFile::encodeName(file.FileName.mid(file.Folder.size())));
            unsized << QStringLiteral("%1 %2").arg(QDir(Root()).relativeFilePath(file.FileName)).arg(file.Size);
        },
        false));
    EXPECT_EQ(unsized, (QStringList{"a.jpg -1", "gone.jpg -1", "link.jpg -1", "sub/b.jpg -1", "sub/deeper/c.jpg -1"}));

    // Stop ends the search at once, with false.
    list.Clear();
    int calls = 0;
    EXPECT_FALSE(SearchFolderFiles(Root(), "*.jpg", list, true, [&](const TFoundFile&, bool& stop) {
        ++calls;
        stop = true;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Relative(list), QStringList{"a.jpg"});

    // A folder that cannot be read adds nothing.
    list.Clear();
    EXPECT_TRUE(SearchFolderFiles(Path("missing"), "*", list, true, collect));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(FolderSearchTest, DateFilterAppliesToFilesButEnumSubDirsSkipsOldFolders)
{
    const TDateTime old = EncodeDate(2001, 1, 1), cut = EncodeDate(2020, 1, 1);
    Make("old/new.jpg");
    Make("old/older.jpg");
    Make("old/deeper/x.jpg");
    Make("fresh/y.jpg");
    ASSERT_TRUE(SetFileStamp(Path("old/older.jpg"), old));
    const utimbuf times{978350400, 978350400};  // 2001-01-01
    ASSERT_EQ(::utime(QFile::encodeName(Path("old")).constData(), &times), 0);
    EXPECT_EQ(Search("*.jpg", true, cut), (QStringList{"fresh/y.jpg", "old/new.jpg", "old/deeper/x.jpg"}));

    TStringList dirs;
    EnumSubDirs(Root(), dirs, true, cut);
    EXPECT_EQ(Relative(dirs), QStringList{"fresh"});
    dirs.Clear();
    EnumSubDirs(Root(), dirs, true, 0);
    EXPECT_EQ(Relative(dirs), (QStringList{"fresh", "old", "old/deeper"}));
}

TEST_F(FolderSearchTest, LinkLoopsEndAndMissingFoldersAddNothing)
{
    Make("a/1.jpg");
    ASSERT_TRUE(QFile::link(Root(), Path("a/up")));
    EXPECT_EQ(Search("*.jpg", true), QStringList{"a/1.jpg"});
    TStringList dirs;
    EnumSubDirs(Root(), dirs, true, 0);
    EXPECT_EQ(Relative(dirs), (QStringList{"a", "a/up"}));

    TStringList list;
    EXPECT_TRUE(SearchFolder(Path("missing"), "*.*", list, 0, true, -1));
    EnumSubDirs(Path("missing"), list, true, 0);
    EXPECT_EQ(list.Count(), 0);
}

// A folder link is followed only when it leads to a folder inside the searched one: a link to a tree beside it
// (or to "/") adds nothing from there, to the file search, the folder list's recursion or a hidden-free search,
// which also leaves out the names beginning with ".".
TEST_F(FolderSearchTest, LinksLeavingTheFolderAreNotFollowed)
{
    Make("tree/a/1.jpg");
    Make("tree/b/2.jpg");
    Make("tree/.h.jpg");
    Make("tree/.hidden/3.jpg");
    Make("outside/x.jpg");
    Make("outside/deeper/y.jpg");
    ASSERT_TRUE(QFile::link(Path("tree/b"), Path("tree/a/toB")));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("tree/out")));
    const auto search = [&](bool SkipHidden) {
        TStringList list;
        EXPECT_TRUE(SearchFolderEx(Path("tree"), "*.jpg", list, 0, true, -1, {}, nullptr, QString(), SkipHidden));
        return Relative(list);
    };
    EXPECT_EQ(search(false), (QStringList{"tree/.h.jpg", "tree/.hidden/3.jpg", "tree/a/1.jpg", "tree/a/toB/2.jpg"}));
    EXPECT_EQ(search(true), (QStringList{"tree/a/1.jpg", "tree/a/toB/2.jpg"}));
    TStringList files;
    SearchFolderFiles(Path("tree"), "*.jpg", files, true, {});
    EXPECT_FALSE(Relative(files).join(' ').contains(QLatin1String("x.jpg")));
    TStringList dirs;
    EnumSubDirs(Path("tree"), dirs, true, 0);
    EXPECT_EQ(Relative(dirs), (QStringList{"tree/.hidden", "tree/a", "tree/b", "tree/out", "tree/a/toB"}));
}

TEST_F(FolderSearchTest, CurrentDirectoryStaysAlsoWhenTheCallbackRaises)
{
    Make("sub/1.jpg");
    const QString before = QDir::currentPath();
    TStringList list;
    const auto raise = [](TStrings&, const QString&, bool&) { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(SearchFolderEx(Root(), "*.jpg", list, 0, true, -1, raise, nullptr, {}), std::runtime_error);
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(Relative(list), QStringList{"sub/1.jpg"});
}

}  // namespace
}  // namespace brs
