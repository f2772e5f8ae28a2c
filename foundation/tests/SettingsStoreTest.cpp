/*
 * Checks a settings store that keeps typed values in an ini-like text file, whose path follows
 * from the current company and application code. Values go in through WriteToRegistry or its
 * background variant and come back through ReadFromRegistry, while the file helpers read or
 * replace the same file behind the store's back. RestartSettingsStore drops what is cached and
 * returns to the start key, so a test that restarts must set company and code again before it
 * reads the program's values. WaitForRegistryWrites must come before a direct look at the file
 * after background writes.
 */
#include "foundation/settings/omPublic.h"

#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <clocale>
#include <cstring>
#include <functional>
#include <thread>

namespace brs {
namespace {

// Gives the raw bytes without line-end translation, so tests can compare exact file content. A
// file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes past the store, as another process would. The folder is made first because the store may
// not have saved anything yet. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every test starts the store afresh under the program's key with no file.
class SettingsStore : public ::testing::Test {
protected:
    // The order matters: the restart resets the key, and the file name depends on the key, so the
    // file is removed only after company and code are set.
    void SetUp() override
    {
        RestartSettingsStore();
        SetCompany(QStringLiteral("Velkin"));
        SetApplicationCode(QStringLiteral("BRS"));
        QFile::remove(GetSettingsFileName());
    }
};

TEST_F(SettingsStore, StartsUnderCorvitQpwAndMovesToTheProgramsKey)
{
    RestartSettingsStore();
    // After a restart the reported code and the file name differ: the code is RVNApplication, but
    // the file is QPW.ini. Once a code is set, both use it.
    EXPECT_EQ(GetApplicationCode(), "RVNApplication");
    EXPECT_EQ(GetCompany(), "Corvit");
    EXPECT_TRUE(GetSettingsFileName().endsWith("/Corvit/QPW.ini")) << qPrintable(GetSettingsFileName());
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_TRUE(GetSettingsFileName().startsWith(configHome + "/"));

    SetCompany("Velkin");
    SetApplicationCode("BRS");
    EXPECT_EQ(GetApplicationCode(), "BRS");
    EXPECT_TRUE(GetSettingsFileName().endsWith("/Velkin/BRS.ini"));
}

TEST_F(SettingsStore, CompanyOfBlanksBecomesCorvit)
{
    for (const char* blank : {"", "   ", "\t "}) {
        SetCompany(blank);
        EXPECT_EQ(GetCompany(), "Corvit") << '"' << blank << '"';
    }
}

// The file must lie exactly one folder below the configuration folder, whatever dots and slashes
// the names contain.
TEST_F(SettingsStore, KeyNamesCannotLeaveTheConfigFolder)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(configHome);
    for (const char* company : {"..", "../..", "a/../../b", ".hidden"}) {
        SetCompany(company);
        SetApplicationCode("../../escape");
        // The write creates the file and its folder. canonicalPath gives an empty string for a
        // path that does not exist, so it could not be compared before this.
        WriteToRegistry("", "Probe", 1);
        const QFileInfo file(GetSettingsFileName());
        EXPECT_TRUE(file.exists()) << company;
        // Dropping the last path part turns /cfg/Name into /cfg, which must be the configuration
        // folder itself. canonicalPath resolves dot-dot parts and links first, so an escape cannot
        // hide in the spelling.
        EXPECT_EQ(file.dir().canonicalPath().section('/', 0, -2), QDir(configHome).canonicalPath()) << company;
        EXPECT_EQ(ReadFromRegistry("", "Probe", 0), Variant(1));
    }
}

// One value to write and what it should read back as. The type is checked apart from the value
// because several kinds come back as another type.
struct TypingCase {
    const char* Label;
    Variant Written;
    TVarType ReadType;
    Variant ReadValue;
};

TEST_F(SettingsStore, ValuesReadBackTypedByTheirStoredType)
{
    // Integers that read back as such include smallints and booleans, so true becomes 1.
    // Floating-point, currency and date values all come back as dates, and the rest as text.
    // 1099511627776 is 2 to the 40th and does not fit 32 bits, so it returns as digits; a byte 7
    // also returns as text. The lowest 32-bit integer is written as a subtraction because
    // 2147483648 is no int literal.
    const TypingCase cases[] = {
        {"integer", Variant(42), varInteger, Variant(42)},
        {"negative integer", Variant(-2147483647 - 1), varInteger, Variant(-2147483647 - 1)},
        {"smallint", Variant::FromSmallint(-5), varInteger, Variant(-5)},
        {"true", Variant(true), varInteger, Variant(1)},
        {"false", Variant(false), varInteger, Variant(0)},
        {"double", Variant(2.5), varDate, Variant::FromDate(2.5)},
        {"single", Variant(1.25f), varDate, Variant::FromDate(1.25)},
        {"currency", Variant::FromCurrency(3.5), varDate, Variant::FromDate(3.5)},
        {"date-time", Variant::FromDate(45292.75), varDate, Variant::FromDate(45292.75)},
        {"tiny double", Variant(1e-300), varDate, Variant::FromDate(1e-300)},
        {"text", Variant("Catalog"), varUString, Variant("Catalog")},
        {"empty text", Variant(""), varUString, Variant("")},
        {"Null", Variant::Null(), varUString, Variant("")},
        {"Empty", Variant(), varUString, Variant("")},
        {"64-bit integer", Variant(1099511627776LL), varUString, Variant("1099511627776")},
        {"byte", Variant::FromByte(7), varUString, Variant("7")},
        {"word-sized unsigned", Variant(7u), varUString, Variant("7")},
        {"awkward text", Variant(QString::fromUtf8(" a=b\\n\n[x]\r\n;not a comment \xc3\xbc\t ")), varUString,
         Variant(QString::fromUtf8(" a=b\\n\n[x]\r\n;not a comment \xc3\xbc\t "))},
    };
    for (const TypingCase& c : cases) {
        WriteToRegistry("Typing", c.Label, c.Written);
        // No row expects the text "default", so a value that was not found cannot pass for one
        // that was.
        const Variant read = ReadFromRegistry("Typing", c.Label, Variant("default"));
        EXPECT_EQ(read.VarType(), c.ReadType) << c.Label;
        EXPECT_TRUE(read.SameAs(c.ReadValue)) << c.Label << ": " << qPrintable(read.ToString());
    }
    // the stored forms name their registry types
    const QByteArray file = ReadFile(GetSettingsFileName());
    EXPECT_TRUE(file.contains("\ntrue=dword:1\n")) << file.constData();
    // The double 2.5 is 4004000000000000 in hexadecimal; stored with its lowest byte first, it
    // becomes 0000000000000440.
    EXPECT_TRUE(file.contains("\ndouble=binary:0000000000000440\n"));
    EXPECT_TRUE(file.contains("\ntext=sz:Catalog\n"));
}

TEST_F(SettingsStore, NeverWrittenValueGivesTheDefaultWithItsOwnType)
{
    // Gives the file one section that exists but lacks the value, beside the application key and a
    // section that is missing altogether.
    WriteToRegistry("Present", "Other", 5);
    // A default comes back unconverted: true stays a boolean here, although a stored true would
    // read back as the integer 1.
    for (const Variant& def : {Variant(7), Variant(1.5), Variant("x"), Variant(true), Variant::Null(), Variant()}) {
        for (const char* section : {"", "Present", "Missing"}) {
            const Variant read = ReadFromRegistry(section, "Never", def);
            EXPECT_TRUE(read.SameAs(def)) << section << " " << qPrintable(def.TypeName());
        }
    }
}

// Three outcomes are kept apart: a value of a type the store does not read gives Empty, a known
// type with unusable data gives the caller's default, and readable data gives its value.
TEST_F(SettingsStore, OtherStoredTypesReadAsEmptyAndDamagedDataAsTheDefault)
{
    WriteFile(GetSettingsFileName(),
              "[Odd]\n"
              "Multi=multi_sz:one\\x00two\n"
              "Wide=qword:1099511627776\n"
              "Unknown=frobnicate:1\n"
              "NoTag=hello\n"
              "Expand=expand_sz:%HOME%\\\\bin\n"
              "Hex=dword:0x10\n"
              "BadNumber=dword:twelve\n"
              "TooBig=dword:4294967296\n"
              "Unsigned=dword:4294967295\n"
              "Short=binary:0000\n"
              "NotHex=binary:zz00000000000440\n");
    const Variant def("default");
    for (const char* name : {"Multi", "Wide", "Unknown", "NoTag"})
        EXPECT_TRUE(ReadFromRegistry("Odd", name, def).IsEmpty()) << name;
    // 4294967296 is one more than 32 bits can hold, Short has two bytes where a double needs
    // eight, and zz is not hexadecimal.
    for (const char* name : {"BadNumber", "TooBig", "Short", "NotHex"})
        EXPECT_TRUE(ReadFromRegistry("Odd", name, def).SameAs(def)) << name;
    // The file holds two backslashes, which read back as one. The %HOME% part stays as text and is
    // not replaced by the variable.
    EXPECT_TRUE(ReadFromRegistry("Odd", "Expand", def).SameAs(Variant("%HOME%\\bin")));
    EXPECT_TRUE(ReadFromRegistry("Odd", "Hex", def).SameAs(Variant(16)));
    // 4294967295 has all 32 bits set, which read as a signed integer is -1.
    EXPECT_TRUE(ReadFromRegistry("Odd", "Unsigned", def).SameAs(Variant(-1)));
}

// The section is written first on purpose. A line after a header belongs to that section, so the
// application key's values have to be placed ahead of it even when they arrive later.
TEST_F(SettingsStore, EmptySectionIsTheApplicationKeyItself)
{
    WriteToRegistry("Catalog", "Level", 2);
    WriteToRegistry("", "Level", 1);
    WriteToRegistry("", "Language", "en");
    EXPECT_EQ(ReadFromRegistry("", "Level", 0), Variant(1));
    EXPECT_EQ(ReadFromRegistry("Catalog", "Level", 0), Variant(2));
    EXPECT_EQ(ReadFromRegistry("", "Language", ""), Variant("en"));
    // the application key's own values come before the first section
    EXPECT_TRUE(ReadFile(GetSettingsFileName()).startsWith("Level=dword:1\nLanguage=sz:en\n"));
}

TEST_F(SettingsStore, SectionsAndNamesIgnoreCaseAndNestWithBackslashes)
{
    WriteToRegistry("Forms\\frmMain", "Left", 10);
    WriteToRegistry("forms\\FRMMAIN", "left", 20);
    EXPECT_EQ(ReadFromRegistry("FORMS\\frmmain", "LEFT", 0), Variant(20));
    // The second write, in other letter case, replaces the value and keeps the name as first
    // spelled.
    EXPECT_EQ(ReadFile(GetSettingsFileName()).count("Left"), 1);
    // A parent section and the one nested below it hold separate values, even under the same name.
    WriteToRegistry("Forms", "Left", 30);
    EXPECT_EQ(ReadFromRegistry("Forms\\frmMain", "Left", 0), Variant(20));
    EXPECT_EQ(ReadFromRegistry("Forms", "Left", 0), Variant(30));
}

// Names may be empty or contain the file's own syntax, such as equals signs, brackets, comment
// marks and line breaks, and the section name has some of these too.
TEST_F(SettingsStore, NamesWithSpecialCharactersRoundTrip)
{
    const QStringList names{"a=b", "[x]", ";semi", "#hash", " spaced ", "100%", "C:\\Pictures/2024", "",
                            QString::fromUtf8("\xc3\xa4ndern"), "line\nbreak"};
    // All names are written before any is read, each with its own number. If two names fell
    // together in the file, the later number would show up under the earlier name.
    for (int i = 0; i < names.size(); ++i)
        WriteToRegistry("Special [1]=%", names[i], i);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFromRegistry("Special [1]=%", names[i], -1), Variant(i)) << qPrintable(names[i]);
}

TEST_F(SettingsStore, DeletingRemovesOnlyThatValueAndAMissingOneIsSilent)
{
    EXPECT_NO_THROW(DeleteFromRegistry("Nothing", "Here"));
    // Deleting from a store with no file must not create one.
    EXPECT_FALSE(QFile::exists(GetSettingsFileName()));
    WriteToRegistry("S", "A", 1);
    WriteToRegistry("S", "B", 2);
    EXPECT_NO_THROW(DeleteFromRegistry("S", "Missing"));
    // The same name in another section must leave S's value A alone; the delete after it does
    // remove that value, in spite of the different letter case.
    EXPECT_NO_THROW(DeleteFromRegistry("Other", "A"));
    DeleteFromRegistry("s", "a");
    EXPECT_TRUE(ReadFromRegistry("S", "A", Variant()).IsEmpty());
    EXPECT_EQ(ReadFromRegistry("S", "B", 0), Variant(2));
}

// Lines the store cannot understand are skipped when reading but carried over byte for byte when
// it saves.
TEST_F(SettingsStore, DamagedFileGivesDefaultsAndKeepsEveryLineItDidNotChange)
{
    QByteArray damaged("; comment kept\n\x01\x02\xff\xfe garbage [[[\n[Section\nKey=sz:kept\n=\n");
    // The length is given because the text begins with zero bytes, which would otherwise end it at
    // once. The seven bytes also include a sequence that is not valid UTF-8.
    damaged += QByteArray("\0\0zz\xc3\x28\n", 7);
    damaged += "[Good]\r\nValue=dword:3\r\n\r\nNoEquals\n";
    WriteFile(GetSettingsFileName(), damaged);
    EXPECT_EQ(ReadFromRegistry("Good", "Value", 0), Variant(3));
    EXPECT_EQ(ReadFromRegistry("", "Key", "d"), Variant("kept"));  // "[Section" is no header
    EXPECT_EQ(ReadFromRegistry("Nowhere", "Key", "d"), Variant("d"));

    WriteToRegistry("Good", "Added", 4);
    WriteToRegistry("New", "Value", 5);
    const QByteArray after = ReadFile(GetSettingsFileName());
    // Everything ahead of NoEquals must be unchanged, including the garbage, the carriage returns
    // and the blank line. The comparison stops there because added lines may follow. Percent
    // encoding makes unprintable bytes readable in a failure message.
    EXPECT_TRUE(after.startsWith(damaged.left(damaged.indexOf("NoEquals")))) << after.toPercentEncoding().constData();
    EXPECT_EQ(ReadFromRegistry("Good", "Added", 0), Variant(4));
    EXPECT_EQ(ReadFromRegistry("New", "Value", 0), Variant(5));
    EXPECT_EQ(ReadFromRegistry("Good", "Value", 0), Variant(3));
}

// With a folder under the file's name the store can neither read nor save, so the written 1 must
// not linger in memory: the second read still gives 9.
TEST_F(SettingsStore, AFolderInPlaceOfTheFileGivesDefaultsAndSkipsWrites)
{
    QDir().mkpath(GetSettingsFileName());
    EXPECT_EQ(ReadFromRegistry("S", "A", 9), Variant(9));
    EXPECT_NO_THROW(WriteToRegistry("S", "A", 1));
    EXPECT_EQ(ReadFromRegistry("S", "A", 9), Variant(9));
    // Removed here because QFile::remove in SetUp does not delete a folder, and later tests use
    // the same name.
    QDir(GetSettingsFileName()).removeRecursively();
}

TEST_F(SettingsStore, SeesChangesThatAnotherProcessMadeToTheFile)
{
    WriteToRegistry("S", "A", 1);
    EXPECT_EQ(ReadFromRegistry("S", "A", 0), Variant(1));
    // Replaces the file although the store has just read it, so the next read shows whether a
    // cached value is dropped. The new content also differs in length, not only in time.
    WriteFile(GetSettingsFileName(), "[S]\nA=dword:12345\n");
    EXPECT_EQ(ReadFromRegistry("S", "A", 0), Variant(12345));
}

// Each thread has its own section, but both share one file, so a save based on an old copy of the
// file would lose the other thread's values.
TEST_F(SettingsStore, TwoThreadsReadingAndWritingAtOnceLoseNothing)
{
    constexpr int PerThread = 100;
    auto work = [](const QString& section) {
        for (int i = 0; i < PerThread; ++i) {
            WriteToRegistry(section, QString::number(i), i);
            // Read back at once, while the other thread may be saving. The default -1 is never
            // written, so it can only mean a lost value.
            if (ReadFromRegistry(section, QString::number(i), -1) != Variant(i))
                ADD_FAILURE() << "lost " << qPrintable(section) << i;
        }
    };
    std::thread a(work, QStringLiteral("A"));
    std::thread b(work, QStringLiteral("B"));
    a.join();
    b.join();
    RestartSettingsStore();  // nothing cached: read everything back from the file
    // The restart also went back to the start key; without these two calls the reads would look in
    // another file.
    SetCompany("Velkin");
    SetApplicationCode("BRS");
    for (const char* section : {"A", "B"})
        for (int i = 0; i < PerThread; ++i)
            EXPECT_EQ(ReadFromRegistry(section, QString::number(i), -1), Variant(i)) << section << i;
}

// Values written in the background read back at once, as the last value given; once written they are in the
// file beside what another process put there meanwhile (the file read afresh under its lock), and a write or
// delete that follows comes after them in the file.
TEST_F(SettingsStore, BackgroundWritesReadBackAtOnceAndReachTheFileInTheirOrder)
{
    WriteFile(GetSettingsFileName(), "[Import]\nKept=sz:by hand\n");
    WriteToRegistryInBackground("Import", {{"Subs", true}, {"Folder", "/photos/a"}});
    // Names the same value in other letter case, so it must replace the earlier folder, not add a
    // second line.
    WriteToRegistryInBackground("import", {{"folder", "/photos/b"}});
    EXPECT_EQ(ReadFromRegistry("Import", "Subs", 0), Variant(1));
    EXPECT_EQ(ReadFromRegistry("IMPORT", "Folder", ""), Variant("/photos/b"));
    WaitForRegistryWrites();
    const QByteArray file = ReadFile(GetSettingsFileName());
    EXPECT_TRUE(file.contains("\nKept=sz:by hand\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nSubs=dword:1\n")) << file.constData();
    // Either spelling of the name is accepted, but there must be only one line for it.
    EXPECT_EQ(file.count("Folder=") + file.count("folder="), 1) << file.constData();
    EXPECT_TRUE(file.contains("=sz:/photos/b\n")) << file.constData();

    // Another process's change to the file after the values were given is kept.
    WriteToRegistryInBackground("Import", {{"Subs", false}});
    WriteToRegistry("Other", "Later", 7);  // waits for the background write first
    // Adds a section by hand to what is in the file now. This relies on the write before it having
    // waited, since a background write still under way could change the file between this read and
    // write.
    WriteFile(GetSettingsFileName(), ReadFile(GetSettingsFileName()) + "[Hand]\nEdit=dword:5\n");
    // This save must start from the file as it now stands; from an older copy it would drop the
    // section just added by hand.
    WriteToRegistryInBackground("Import", {{"Thumbs", true}});
    WaitForRegistryWrites();
    RestartSettingsStore();  // nothing cached: everything read back from the file
    SetCompany("Velkin");
    SetApplicationCode("BRS");
    EXPECT_EQ(ReadFromRegistry("Import", "Subs", 9), Variant(0));
    EXPECT_EQ(ReadFromRegistry("Import", "Thumbs", 9), Variant(1));
    EXPECT_EQ(ReadFromRegistry("Hand", "Edit", 0), Variant(5));
    EXPECT_EQ(ReadFromRegistry("Other", "Later", 0), Variant(7));
    EXPECT_EQ(ReadFromRegistry("Import", "Kept", ""), Variant("by hand"));

    // A write and a delete given after background values win over them.
    const struct {
        const char* Label;
        std::function<void()> Then;
        Variant Expected;
    } after[] = {
        {"write", [] { WriteToRegistry("Import", "Subs", 3); }, Variant(3)},
        {"delete", [] { DeleteFromRegistry("Import", "Subs"); }, Variant(-1)},
    };
    for (const auto& c : after) {
        WriteToRegistryInBackground("Import", {{"Subs", 2}});
        c.Then();
        EXPECT_EQ(ReadFromRegistry("Import", "Subs", -1), c.Expected) << c.Label;
        // The first check may run before the background work is done. Waiting, restarting and
        // reading again shows that the 2 did not reach the file late and undo the newer action.
        WaitForRegistryWrites();
        RestartSettingsStore();
        SetCompany("Velkin");
        SetApplicationCode("BRS");
        EXPECT_EQ(ReadFromRegistry("Import", "Subs", -1), c.Expected) << c.Label << ", read back from the file";
    }
}

// A background write that cannot reach its file is dropped without an exception; a folder in the file's place
// is left as it is.
TEST_F(SettingsStore, ABackgroundWriteThatCannotBeSavedIsDroppedQuietly)
{
    QDir().mkpath(GetSettingsFileName());
    EXPECT_NO_THROW(WriteToRegistryInBackground("S", {{"A", 1}}));
    WaitForRegistryWrites();
    // Once the failed write is over, its value is gone from memory too, so the read gives the
    // default 9 and not 1.
    EXPECT_EQ(ReadFromRegistry("S", "A", 9), Variant(9));
    EXPECT_TRUE(QFileInfo(GetSettingsFileName()).isDir());
    QDir(GetSettingsFileName()).removeRecursively();
}

// The date settings are taken from the start key's file, so the overrides are stored there first,
// and a restart makes the store read them.
TEST_F(SettingsStore, DateOverridesComeFromTheStartKeyAndChangeNoProcessLocale)
{
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    const QString defaultLocale = QLocale().name();
    SetCompany("Corvit");
    SetApplicationCode("QPW");
    // Two characters are stored but the separator is a single one; the first, a full stop, is
    // used.
    WriteToRegistry("", "RVNDateSeparator", ".;");
    WriteToRegistry("", "RVNShortDateFormat", "dd/mm/yyyy");
    SetCompany("Velkin");
    SetApplicationCode("BRS");
    WriteToRegistry("", "RVNDateSeparator", "#");  // not the start key: never read
    RestartSettingsStore();
    EXPECT_EQ(GetFormatSettings().DateSeparator, QChar('.'));
    EXPECT_EQ(GetFormatSettings().ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
    EXPECT_EQ(QLocale().name(), defaultLocale);

    // an empty override keeps what the locale gave
    SetCompany("Corvit");
    SetApplicationCode("QPW");
    // With the overrides gone, the restart below gives the plain locale values to compare with.
    QFile::remove(GetSettingsFileName());
    RestartSettingsStore();
    // A copy of its own, so it still holds the locale's values after the next restart.
    const TFormatSettings fromLocale = GetFormatSettings();
    SetCompany("Corvit");
    SetApplicationCode("QPW");
    WriteToRegistry("", "RVNDateSeparator", "");
    WriteToRegistry("", "RVNShortDateFormat", "");
    RestartSettingsStore();
    EXPECT_EQ(GetFormatSettings().DateSeparator, fromLocale.DateSeparator);
    EXPECT_EQ(GetFormatSettings().ShortDateFormat, fromLocale.ShortDateFormat);
    SetCompany("Corvit");
    SetApplicationCode("QPW");
    // SetUp removes only the program's file, so the start key's file is deleted here to keep these
    // values out of later tests.
    QFile::remove(GetSettingsFileName());
}

}  // namespace
}  // namespace brs
