/*
 * Checks how texts are translated from binary message catalogues, from the choice of language down
 * to the bytes of a catalogue. The fixture tests share the one process-wide translation instance:
 * they bind a catalogue folder, switch the language and then look texts up, and the fixture puts
 * the instance back afterwards. The catalogue tests leave that instance alone and hand bytes
 * straight to the loader, either built in memory or read from the test catalogue and damaged at
 * known offsets.
 */
#include "foundation/helpers/DateFormat.h"
#include "foundation/settings/Gettext.h"
#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace brs {
namespace {

const QString TestLocale = QStringLiteral(BRS_TEST_LOCALE_DIR);
const QString ShippedLocale = QStringLiteral(BRS_SHIPPED_LOCALE_DIR);

// Switches the process's instance to the test catalogues and back to no translation afterwards.
class Translation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder in use is remembered before binding replaces it, because TearDown has to put
        // it back. Binding comes before the switch so that "xx" is looked for among the test
        // catalogues.
        FFolder = GetTranslationInstance().TextDomainFolder();
        GetTranslationInstance().BindTextDomainFolder(TestLocale);
        SwitchLanguage("xx");
    }
    void TearDown() override
    {
        SwitchLanguage("__none");
        GetTranslationInstance().BindTextDomainFolder(FFolder);
    }
    QString FFolder;
};

TEST_F(Translation, TranslatesFromTheCurrentLanguageAndNoneSwitchesOff)
{
    EXPECT_EQ(TranslateText("Hello"), "HELLO");
    EXPECT_EQ(TranslateText(QStringLiteral("Ünïcödé")), QStringLiteral("ÜNÏCÖDÉ"));
    EXPECT_EQ(TranslateText("Not in the catalogue"), "Not in the catalogue");
    EXPECT_EQ(TranslateText("Untranslated in xx"), "Untranslated in xx");
    // In a .mo file the entry with the empty original holds the header, so looking up an empty
    // text must not bring that header back.
    EXPECT_EQ(TranslateText(""), "");
    SwitchLanguage("__none");
    EXPECT_EQ(TranslateText("Hello"), "Hello");
    SwitchLanguage("xx");
    EXPECT_EQ(TranslateText("Hello"), "HELLO");
    EXPECT_EQ(TranslateText("Hello", "default"), "HELLO");
    // The domain is part of the look-up: the text is known in "default" only, so the original
    // comes back here.
    EXPECT_EQ(TranslateText("Hello", "otherdomain"), "Hello");
}

TEST_F(Translation, LanguageCodesFallBackAndCannotNamePathsOutside)
{
    // What follows "_" or "-" may be dropped to find a catalogue, so "xx_YY.UTF-8" ends at "xx".
    // Codes with path parts are refused even where they would lead to a real folder: "xx/../xx" is
    // the same folder as "xx" and still gives the untranslated text.
    const std::pair<const char*, const char*> cases[] = {
        {"xx", "HELLO"},       {"xx_YY", "HELLO"},  {"xx-YY", "HELLO"},     {"xx_YY.UTF-8", "HELLO"},
        {"yy", "Hello"},       {"", "Hello"},       {"../locale/xx", "Hello"}, {"xx/../xx", "Hello"},
        {"..", "Hello"},       {"/tmp", "Hello"},
    };
    for (const auto& [code, expected] : cases) {
        SwitchLanguage(code);
        EXPECT_EQ(TranslateText("Hello"), expected) << code;
    }
}

TEST_F(Translation, TranslationsWithOtherFormatSpecifiersAreNotUsed)
{
    // The original takes argument 0 as d and argument 1 as s. The translation names the same two
    // by index, so its different order does no harm.
    EXPECT_EQ(TranslateText("Copied %d files to %s"), "%1:s: %0:d FILES COPIED");  // reordered, same arguments
    EXPECT_EQ(TranslateText("Page %1 of %2"), "PAGE %1 OF %2");
    EXPECT_EQ(TranslateText("Cannot open %s"), "Cannot open %s");  // an extra %s
    EXPECT_EQ(TranslateText("Deleted %s"), "Deleted %s");          // %d for %s
    EXPECT_EQ(TranslateText("Done %1"), "Done %1");                // %2 for %1
}

TEST(FormatSpecifiers, NameTheArgumentsAndTypesATextConsumes)
{
    // The list is ordered by argument, not by place in the text, and a repeated marker counts
    // once. Width and precision are dropped and the type is in lower case, so "%U" as third
    // specifier gives "2:u". Each star takes an argument of its own, which makes the f of "%*.*f"
    // number 2. An explicit index also moves the counter: after "%1:s" a plain "%s" is argument 2.
    // In "%5d" the 5 is a width, not the marker %5.
    const std::pair<const char*, QStringList> cases[] = {
        {"plain text", {}},
        {"100% sure, 50 %% off", {}},
        {"trailing %", {}},
        {"%s and %d", {"0:s", "1:d"}},
        {"%1:s then %0:d", {"0:d", "1:s"}},
        {"%-10.2f|%x|%U", {"0:f", "1:x", "2:u"}},
        {"%*.*f", {"0:*", "1:*", "2:f"}},
        {"%1:s %s", {"1:s", "2:s"}},
        {"%1 of %2, %1 again", {"%1", "%2"}},
        {"%5d", {"0:d"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FormatSpecifiers(text), expected) << text;
}

TEST_F(Translation, ListsTheLanguagesOfADomain)
{
    EXPECT_EQ(GetTranslationInstance().GetListOfLanguages(), QStringList{"xx"});
    EXPECT_TRUE(GetTranslationInstance().GetListOfLanguages("otherdomain").isEmpty());
    EXPECT_TRUE(GetTranslationInstance().GetListOfLanguages("../xx").isEmpty());
    // A second instance with its own folder, so the language chosen on it is separate from the one
    // the fixture set.
    TGettextInstance shipped(ShippedLocale);
    EXPECT_EQ(shipped.GetListOfLanguages(), (QStringList{"de", "en"}));
    shipped.UseLanguage("de");
    EXPECT_EQ(shipped.gettext("&Yes"), "&Ja");
    EXPECT_EQ(shipped.gettext("Confirm"), QString::fromUtf8("Best\xc3\xa4tigen"));
}

TEST_F(Translation, MonthAndDayNamesComeFromTheLanguage)
{
    GetTranslationInstance().BindTextDomainFolder(ShippedLocale);
    const TDateTime thursday = EncodeDate(2021, 3, 4);
    const QString format = QStringLiteral("ddd dddd d mmm mmmm");
    SwitchLanguage("de");
    EXPECT_EQ(FormatDateTime(format, thursday), QString::fromUtf8("Do Donnerstag 4 M\xc3\xa4r M\xc3\xa4rz"));
    // The names are indexed from zero, so 4 is May.
    EXPECT_EQ(GetFormatSettings().LongMonthNames[4], "Mai");
    SwitchLanguage("en");
    EXPECT_EQ(FormatDateTime(format, thursday), "Thu Thursday 4 Mar March");
    // German is chosen again first; coming straight from English, the last check would pass even
    // if switching off left the old names in place.
    SwitchLanguage("de");
    SwitchLanguage("__none");
    EXPECT_EQ(FormatDateTime(format, thursday), "Thu Thursday 4 Mar March");
}

TEST_F(Translation, ReadLanguageTakesTheSettingOrTheOnlyCatalogueOrEnglish)
{
    RestartSettingsStore();
    SetCompany("Velkin");
    SetApplicationCode("BRS");
    DeleteFromRegistry("", "Language");

    // With no setting stored, the choice is also written back, which the next line reads.
    ReadLanguage();  // only "xx" has a catalogue
    EXPECT_EQ(ReadFromRegistry("", "Language", ""), Variant("xx"));
    EXPECT_EQ(GetTranslationInstance().GetCurrentLanguage(), "xx");

    // The call above stored "xx", and a stored setting would be taken before the catalogues are
    // looked at.
    DeleteFromRegistry("", "Language");
    GetTranslationInstance().BindTextDomainFolder(ShippedLocale);  // "de" and "en"
    ReadLanguage();
    EXPECT_EQ(ReadFromRegistry("", "Language", ""), Variant("en"));

    WriteToRegistry("", "Language", "de");
    ReadLanguage();
    EXPECT_EQ(GetTranslationInstance().GetCurrentLanguage(), "de");
    EXPECT_EQ(TranslateText("Cancel"), "Abbrechen");
    DeleteFromRegistry("", "Language");
}

// A .mo file made here, in either byte order.
QByteArray MakeMo(const std::vector<std::pair<QByteArray, QByteArray>>& entries, bool bigEndian = false)
{
    // Gives the four bytes of a number in the byte order of the file being built.
    auto word = [bigEndian](quint32 v) {
        QByteArray b(4, '\0');
        if (bigEndian)
            qToBigEndian(v, b.data());
        else
            qToLittleEndian(v, b.data());
        return b;
    };
    const quint32 n = static_cast<quint32>(entries.size());
    // The header is seven 32-bit words, 28 bytes, and each table row is a length and an offset, 8
    // bytes. With four entries the originals table starts at 28, the translations table at 60 and
    // the strings at 92.
    const quint32 originals = 28, translations = originals + 8 * n;
    QByteArray tables, strings;
    quint32 at = translations + 8 * n;
    QByteArray originalTable, translationTable;
    for (const auto& e : entries) {
        // The offset is taken before the string is appended, so it points at its first byte. The
        // length leaves out the closing zero.
        originalTable += word(e.first.size()) + word(at + strings.size());
        strings += e.first + '\0';
    }
    // A second pass, because the translations go into the same buffer behind all the originals and
    // their offsets continue from there.
    for (const auto& e : entries) {
        translationTable += word(e.second.size()) + word(at + strings.size());
        strings += e.second + '\0';
    }
    // The magic number is written in the chosen byte order too, which is how a reader can tell the
    // order of the rest.
    return word(0x950412de) + word(0) + word(n) + word(originals) + word(translations) + word(0) + word(0)
           + originalTable + translationTable + strings;
}

TEST(MoCatalogue, ReadsBothByteOrdersCharsetsPluralsAndContexts)
{
    // The empty original carries the charset. A zero byte separates singular from plural, hence
    // QByteArrayLiteral, which keeps bytes after a zero, and \x04 separates a context from its
    // text. "\xd6" stands apart from "ffnen" because the f's would be read as further hex digits.
    const std::vector<std::pair<QByteArray, QByteArray>> entries{
        {"", "Content-Type: text/plain; charset=ISO-8859-1\n"},
        {QByteArrayLiteral("file\0files"), QByteArrayLiteral("fil\xe9\0fil\xe9s")},
        {"menu\x04Open", "CONTEXT"},
        {"Open", "\xd6" "ffnen"},
    };
    for (bool bigEndian : {false, true}) {
        const auto catalogue = TMoCatalogue::LoadFromBytes(MakeMo(entries, bigEndian));
        EXPECT_EQ(catalogue->Find("Open"), QString::fromUtf8("\xc3\x96" "ffnen")) << bigEndian;
        EXPECT_EQ(catalogue->Find("file"), QString::fromUtf8("fil\xc3\xa9")) << bigEndian;
        EXPECT_FALSE(catalogue->Find("menu\x04Open")) << bigEndian;
        // Four entries went in; the header and the one with a context are not counted.
        EXPECT_EQ(catalogue->Count(), 2);
    }
}

TEST(MoCatalogue, DamagedDataRaisesAReadErrorAndNeverCrashes)
{
    QFile file(TestLocale + "/xx/LC_MESSAGES/default.mo");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    const auto catalogue = TMoCatalogue::LoadFromBytes(good);
    EXPECT_EQ(catalogue->Find("Hello"), QString("HELLO"));
    EXPECT_EQ(catalogue->Rejected().size(), 3);

    // every truncation either loads or raises EReadError
    for (qsizetype size = 0; size < good.size(); ++size) {
        // Only EReadError is caught, so an exception of another type fails the test.
        try {
            TMoCatalogue::LoadFromBytes(good.left(size));
        } catch (const EReadError&) {
        }
    }
    // Works on a copy, so each case has a single damaged field and the good bytes stay as they
    // were.
    auto patched = [&good](int offset, quint32 value) {
        QByteArray b = good;
        qToLittleEndian(value, b.data() + offset);
        return b;
    };
    // Offset 4 is the revision, 8 the count and 12 the place of the originals table. Offsets 28
    // and 32 are the length and place of the first original, as long as that table directly
    // follows the header. Values near the limit matter because a sum in 32 bits would wrap:
    // 0xFFFFFFF0 + 16 gives 0 and would look as if it were inside the file.
    const std::pair<const char*, QByteArray> bad[] = {
        {"empty", QByteArray()},
        {"not a catalogue", QByteArray(64, 'x')},
        {"huge count", patched(8, 0xFFFFFFFF)},
        {"table outside", patched(12, 0x7FFFFFF0)},
        {"revision 2", patched(4, 0x00020000)},
        {"string outside", patched(28 + 4, 0xFFFFFFF0)},
        {"long string", patched(28, 0xFFFFFFF0)},
    };
    for (const auto& [label, bytes] : bad)
        EXPECT_THROW(TMoCatalogue::LoadFromBytes(bytes), EReadError) << label;
}

TEST_F(Translation, ADamagedCatalogueLeavesTextsUntranslated)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.path() + "/zz/LC_MESSAGES");
    QFile mo(folder.path() + "/zz/LC_MESSAGES/default.mo");
    ASSERT_TRUE(mo.open(QIODevice::WriteOnly));
    // The first four bytes are the correct little-endian magic number, so the damage only shows in
    // what follows it.
    mo.write("\xde\x12\x04\x95 this is not a catalogue");
    mo.close();
    GetTranslationInstance().BindTextDomainFolder(folder.path());
    SwitchLanguage("zz");
    EXPECT_EQ(TranslateText("Hello"), "Hello");
}

}  // namespace
}  // namespace brs
