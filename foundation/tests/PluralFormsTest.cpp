// Counting texts in languages with more than two forms: the plural rule of a catalogue's header, and the
// forms of a catalogue that msgfmt builds here picked through it.
#include "foundation/base/SysUtils.h"
#include "foundation/settings/Gettext.h"
#include "foundation/settings/PluralForms.h"
#include "foundation/settings/TranslatePlural.h"
#include "foundation/settings/omPublic_translate.h"
#include "testing/PeerTool.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vector>

namespace brs {
namespace {

// Polish: one, few (2-4 but 12-14), many.
const char* const PolishRule =
    "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";

// The numbers sit at the edges of each rule. For Polish, 22 gives form 1 because 22%10 is 2 and
// 22%100 is at least 20, while 12 meets neither condition on n%100 and falls through to form 2.
// For Arabic, 102%100 is 2, below both the 3 and the 11 limits, so the last branch gives 5.
TEST(PluralRule, EachRulePicksTheFormItsLanguageUses)
{
    // The Russian rule needs ! to yield 0 or 1 and to bind tighter than *. For 5 the factors are 1
    // and 1+1, giving form 2; for 3 they are 1 and 1+0, giving 1; for 21 the first factor is 0,
    // and so is the form.
    const struct {
        const char* Name;
        const char* Rule;
        int Count;
        std::vector<std::pair<unsigned long long, int>> Forms;  // number, form
    } cases[] = {
        {"Polish", PolishRule, 3, {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {14, 2}, {22, 1}, {25, 2}, {0, 2}, {112, 2}, {1002, 1}}},
        {"French", "nplurals=2; plural=(n > 1);", 2, {{0, 0}, {1, 0}, {2, 1}}},
        {"Japanese", "nplurals=1; plural=0;", 1, {{0, 0}, {1, 0}, {7, 0}}},
        {"Arabic", "nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;",
         6, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {110, 3}, {11, 4}, {99, 4}, {100, 5}, {102, 5}}},
        {"Russian, with not and times", "nplurals=3; plural=!(n%10==1 && n%100!=11) * (1 + !(n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20)));",
         3, {{1, 0}, {21, 0}, {11, 2}, {3, 1}, {13, 2}, {5, 2}}},
        // A form index the rule computes beyond its count, and a division by zero, give the first form.
        {"out of range", "nplurals=2; plural=n+5;", 2, {{0, 0}, {1, 0}}},
        {"division by zero", "nplurals=2; plural=n/(n-n) + n%0;", 2, {{3, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Parse takes the value alone, without "Plural-Forms:", whereas FromHeader below looks for
        // that line in a whole header.
        const TPluralRule rule = TPluralRule::Parse(QLatin1String(c.Rule));
        EXPECT_EQ(rule.Count(), c.Count);
        for (const auto& [n, form] : c.Forms) EXPECT_EQ(rule.FormOf(n), form) << n;
    }
    // Without a "Plural-Forms" line: the English rule.
    const TPluralRule english = TPluralRule::FromHeader(QStringLiteral("Content-Type: text/plain; charset=UTF-8\n"));
    EXPECT_EQ(english.Count(), 2);
    EXPECT_EQ(english.FormOf(1), 0);
    EXPECT_EQ(english.FormOf(0), 1);
    // The rule stands on the second line of this header. 3%10 lies in 2 to 4 and 3%100 is below
    // 10, hence form 1.
    EXPECT_EQ(TPluralRule::FromHeader(QStringLiteral("Language: pl\nPlural-Forms: %1\n").arg(QLatin1String(PolishRule))).FormOf(3), 1);
}

TEST(PluralRule, ARuleThatCannotBeReadSaysWhy)
{
    // This and the next expression are well formed, so only a limit can refuse them. Here n stands
    // inside 500 pairs of brackets.
    const QString deep = QString(500, QLatin1Char('(')) + QLatin1Char('n') + QString(500, QLatin1Char(')'));
    // One n and 2000 times "+n" make 4001 characters with no nesting at all.
    const QString longChain = QStringLiteral("n") + QStringLiteral("+n").repeated(2000);
    const struct {
        const char* Name;
        QString Rule;
    } cases[] = {
        {"no forms", QStringLiteral("nplurals=0; plural=0;")},
        {"too many forms", QStringLiteral("nplurals=1000; plural=n;")},
        {"no expression", QStringLiteral("nplurals=2; plural=;")},
        {"question without colon", QStringLiteral("nplurals=2; plural=n==1 ? 0;")},
        {"open bracket", QStringLiteral("nplurals=2; plural=(n != 1;")},
        {"single equals", QStringLiteral("nplurals=2; plural=n = 1;")},
        {"unknown name", QStringLiteral("nplurals=2; plural=m != 1;")},
        {"trailing text", QStringLiteral("nplurals=2; plural=n != 1 x;")},
        {"number too large", QStringLiteral("nplurals=2; plural=n > 99999999999999999999999;")},
        {"nested too deeply", QStringLiteral("nplurals=2; plural=%1;").arg(deep)},
        {"too long", QStringLiteral("nplurals=2; plural=%1;").arg(longChain)},
        {"no nplurals", QStringLiteral("plural=(n != 1);")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A try block rather than EXPECT_THROW, because the message is checked as well as the
        // exception's type.
        try {
            TPluralRule::Parse(c.Rule);
            // Reached only when Parse returned. ADD_FAILURE does not leave the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The plural rule"))) << e.Message().toStdString();
        }
    }
}

// A catalogue built by msgfmt from the .po text, in <folder>/<language>/LC_MESSAGES/default.mo.
void BuildCatalogue(const QString& Folder, const QString& Language, const QByteArray& Po)
{
    const QString messages = Folder + QLatin1Char('/') + Language + QStringLiteral("/LC_MESSAGES");
    // The ASSERT macros return from the function they stand in, which therefore has to be void.
    ASSERT_TRUE(QDir().mkpath(messages));
    QFile po(messages + QStringLiteral("/default.po"));
    ASSERT_TRUE(po.open(QIODevice::WriteOnly));
    po.write(Po);
    // Closing flushes the buffered text; msgfmt, a separate process, must find the complete file.
    po.close();
    test::RunPeerTool(QStringLiteral("msgfmt"), {QStringLiteral("-o"), messages + QStringLiteral("/default.mo"), po.fileName()});
    ASSERT_TRUE(QFile::exists(messages + QStringLiteral("/default.mo")));
}

// The entry with the empty msgid is a catalogue's header. "\\n" is the escape msgfmt reads inside
// a quoted string, "\n" ends a line of the file, and the blank line at the end separates the
// entries appended by the caller. Plain concatenation leaves the % signs of a rule alone.
QByteArray PoHeader(const char* PluralForms)
{
    return QByteArray("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Plural-Forms: ") +
           PluralForms + "\\n\"\n\n";
}

// The translation instance is shared by the whole process, so each test puts back the text domain
// folder that it found.
class CountingTexts : public ::testing::Test {
protected:
    void SetUp() override { FFolder = GetTranslationInstance().TextDomainFolder(); }
    void TearDown() override
    {
        SwitchLanguage("__none");
        GetTranslationInstance().BindTextDomainFolder(FFolder);
    }
    // Call this after BuildCatalogue: it binds the temporary folder first and then selects a
    // language from it.
    void Use(const QString& Language)
    {
        GetTranslationInstance().BindTextDomainFolder(Locale.path());
        SwitchLanguage(Language);
    }
    // GoogleTest makes a new fixture for each test, so no test meets another's catalogues; the
    // directory is removed with the fixture, after TearDown has bound the old folder again.
    QTemporaryDir Locale;
    QString FFolder;
};

TEST_F(CountingTexts, AThreeFormLanguageCountsWithItsOwnRule)
{
    const QByteArray entries =
        "msgid \"%s image\"\nmsgid_plural \"%s images\"\n"
        "msgstr[0] \"%s obraz\"\nmsgstr[1] \"%s obrazy\"\nmsgstr[2] \"%s obraz\xc3\xb3w\"\n\n"
        // A form whose specifier the original does not have: the entry is dropped, the English forms serve.
        "msgid \"%s file\"\nmsgid_plural \"%s files\"\n"
        "msgstr[0] \"%s plik\"\nmsgstr[1] \"%d pliki\"\nmsgstr[2] \"%s plik\xc3\xb3w\"\n\n"
        "msgid \"Cancel\"\nmsgstr \"Anuluj\"\n";
    BuildCatalogue(Locale.path(), QStringLiteral("pl"), PoHeader(PolishRule) + entries);
    Use(QStringLiteral("pl"));
    // A negative count is judged by its size: -3 takes the form of 3. Converted straight to an
    // unsigned 64-bit number it would end in 13 and give form 2, "obraz\xc3\xb3w", instead of form
    // 1.
    const struct {
        long long Count;
        const char* Text;
    } cases[] = {
        {1, "%s obraz"}, {2, "%s obrazy"}, {4, "%s obrazy"}, {5, "%s obraz\xc3\xb3w"}, {12, "%s obraz\xc3\xb3w"},
        {22, "%s obrazy"}, {0, "%s obraz\xc3\xb3w"}, {-3, "%s obrazy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatePlural(QStringLiteral("%s image"), QStringLiteral("%s images"), c.Count), QString::fromUtf8(c.Text))
            << c.Count;
    // 5 would select msgstr[2], which is well formed, yet the English plural comes back: one bad
    // form costs the entry all of its forms.
    EXPECT_EQ(TranslatePlural(QStringLiteral("%s file"), QStringLiteral("%s files"), 5), QStringLiteral("%s files"));
    EXPECT_EQ(TranslateText(QStringLiteral("Cancel")), QStringLiteral("Anuluj"));
}

// A catalogue whose plural rule cannot be read still translates; its counting texts take the English forms,
// and its plain entries for each form still serve.
TEST_F(CountingTexts, ACatalogueWithADamagedRuleKeepsItsTexts)
{
    const QByteArray entries =
        "msgid \"%s image\"\nmsgid_plural \"%s images\"\nmsgstr[0] \"%s Bild\"\nmsgstr[1] \"%s Bilder\"\n\n"
        "msgid \"%s file\"\nmsgstr \"%s Datei\"\n\nmsgid \"%s files\"\nmsgstr \"%s Dateien\"\n\n"
        "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n";
    // The closing bracket is missing on purpose. BuildCatalogue runs msgfmt without its --check
    // option, so the catalogue is built all the same.
    BuildCatalogue(Locale.path(), QStringLiteral("de"), PoHeader("nplurals=2; plural=(n != 1;") + entries);
    // Loaded directly as well, because the error is read from the catalogue object: loading
    // records it instead of throwing.
    const auto catalogue = TMoCatalogue::LoadFromFile(Locale.filePath(QStringLiteral("de/LC_MESSAGES/default.mo")));
    EXPECT_FALSE(catalogue->PluralRuleError().isEmpty());
    Use(QStringLiteral("de"));
    EXPECT_EQ(TranslateText(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    // With the English rule 1 selects msgstr[0] and 3 selects msgstr[1]. std::pair turns both
    // literals into const char*, which gives the two list elements one type.
    for (const auto& [count, text] : {std::pair{1, "%s Bild"}, std::pair{3, "%s Bilder"}})
        EXPECT_EQ(TranslatePlural(QStringLiteral("%s image"), QStringLiteral("%s images"), count), QLatin1String(text));
    // These entries have no msgid_plural: 1 finds the entry of the singular text, and 0, a plural
    // in English, the separate entry of the plural text.
    for (const auto& [count, text] : {std::pair{1, "%s Datei"}, std::pair{0, "%s Dateien"}})
        EXPECT_EQ(TranslatePlural(QStringLiteral("%s file"), QStringLiteral("%s files"), count), QLatin1String(text));
}

}  // namespace
}  // namespace brs
