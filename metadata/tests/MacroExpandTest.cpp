// The macro engine: variable replacement with the delete blocks, the prefix scanner, the HTML helpers, the
// passes, code blocks with values as data, and hostile values that must come out as written.
#include "MacroExpandFakes.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "setup/uResources.h"
#include "scripting/engine/ScriptError.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace brs::macros {
namespace {

using test::TFakeImage;
using test::TRecordingScripter;

// Exercises the macro engine from its smallest steps up to whole masks. Vars fills fresh lists for
// each call, because KVParseVars reorders the lists it is given. Image values come from
// TFakeImage, user answers from scripted dialogs, and code blocks go either to a recording
// scripter or to the engine's own. The clock, the empty-value text and the scripter factory are
// process-wide, so a test that changes one sets it back before it ends. Text taken from a
// TStringList closes with a line break, which TMacroText and ExpandImageMask do not add.
QString Vars(const QString& Text, const QStringList& Names, const QStringList& Values)
{
    TStringList names, values;
    names.SetList(Names);
    values.SetList(Values);
    return TMacroParser::KVParseVars(Text, &names, &values);
}

TEST(MacroVars, ReplacementAndDeleteBlocks)
{
    struct TCase {
        const char* Text;
        const char* Result;
    };
    // Names and values are paired by position. The empty %x lets a case trigger the replacement
    // without adding text of its own.
    const QStringList names{"%d", "%dd", "%x", "%Long"};
    const QStringList values{"5", "05", "", "L"};
    // Delete blocks are handled only if some variable occurs, as the first row shows. Nested
    // blocks go as a whole, so only "d" is left of the fourth text; an unclosed block deletes up
    // to the end, and a closing tag without an opening one stays. Names need no word boundary:
    // "%Longer" gives "L" followed by "er".
    const TCase cases[] = {
        {"none <_delete>kept</_delete>", "none <_delete>kept</_delete>"},  // nothing occurs: unchanged
        {"%dd.%d", "05.5\r\n"},
        {"%DD-%D", "05-5\r\n"},
        {"<_delete>a<_delete>b</_delete>c</_delete>d%x", "d\r\n"},
        {"<_delete></_delete><_delete>x</_delete>y%x", "y\r\n"},
        {"a%x<_delete>rest", "a\r\n"},
        {"<_DELETE>a</_Delete>b%x", "b\r\n"},
        {"<_delete>%x</_delete>", ""},
        {"%Longer", "Ler\r\n"},
        {"%x</_delete>tail", "</_delete>tail\r\n"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Vars(QString::fromUtf8(c.Text), names, values), QString::fromUtf8(c.Result)) << c.Text;
}

TEST(MacroVars, ListsAreLeftLongestFirst)
{
    TStringList names, values;
    names.SetList({"%d", "%yyyy", "%dd", "%NotEXIFExists", "%n"});
    values.SetList({"1", "2024", "01", "<_delete>", "7"});
    // The first name turns into an opening delete tag that is never closed, so the 7 behind it is
    // removed too and nothing remains.
    EXPECT_EQ(TMacroParser::KVParseVars(QStringLiteral("%NotEXIFExists%n"), &names, &values), "");
    // The call sorts the caller's list by falling length, so that %d cannot take the start of %dd.
    // Names of equal length, %d and %n, keep their order, and the values move along with their
    // names.
    EXPECT_EQ(names.List(), QStringList({"%NotEXIFExists", "%yyyy", "%dd", "%d", "%n"}));
    EXPECT_EQ(values.List(), QStringList({"<_delete>", "2024", "01", "1", "7"}));
}

TEST(MacroVars, ConditionalPairsOfTheImage)
{
    struct TCase {
        const char* Dimension;
        const char* Result;
    };
    // Only a height greater than the width makes a portrait. A square, an empty dimension and an
    // unreadable one all count as landscape, so one of the two blocks is always kept.
    const TCase cases[] = {{"1200x1600", "P"}, {"1600x1200", "L"}, {"1000x1000", "L"}, {"", "L"}, {"abc", "L"}};
    for (const TCase& c : cases) {
        TFakeImage image;
        image.FDimension = QString::fromLatin1(c.Dimension);
        EXPECT_EQ(TMacroParser::ExpandImageMask(QStringLiteral("%IsPortraitP%/IsPortrait%IsLandscapeL%/IsLandscape"),
                                                image, nullptr, {}, nullptr, nullptr),
                  QString::fromLatin1(c.Result))
            << c.Dimension;
    }
}

TEST(MacroVars, ImageVariablesFromTheRecord)
{
    TFakeImage image;
    image.FFileName = QStringLiteral("/photos/trip/IMG_0042.JPG");
    image.FDimension = QStringLiteral("640x480");
    image.FWave = true;
    // %FileNumber keeps the leading zeros of the digits in the file name. %ImageNumber comes from
    // the number passed to the call, not from the record, whose index is -1.
    const std::pair<const char*, const char*> cases[] = {
        {"%FileNumber", "0042"},
        {"%FileExtension", "JPG"},
        {"%FileName", "IMG_0042"},
        {"%FilePath", "/photos/trip"},
        {"%ImageWidth/%ImageHeight", "640/480"},
        {"%ImageNumber", "7"},
        {"%AudioFileName", "/photos/trip/IMG_0042.WAV"},
        {"%AudioExistsyes%/AudioExists%NotAudioExistsno%/NotAudioExists", "yes"},
        {"%EXIFExistsyes%/EXIFExists%NotEXIFExistsno%/NotEXIFExists", "no"},
        {"%ImageDescription", "line 1\r\nline 2"},
        {"%ImageUDF3", "third"},
        {"%PersonalNotes", "&nbsp;"},
    };
    // All masks share one image, so the count checked after the loop covers the whole table: only
    // the EXIF mask asks, and its opening, closing and negated names together cost one question.
    for (const auto& [mask, result] : cases)
        EXPECT_EQ(TMacroParser::ExpandImageMask(QString::fromLatin1(mask), image, nullptr, QStringLiteral("7"), nullptr,
                                                nullptr),
                  QString::fromLatin1(result))
            << mask;
    // A value is worked out only when its name occurs.
    EXPECT_EQ(image.ExifQuestions, 1);
}

TEST(MacroVars, DateVariablesOfAMoment)
{
    TStringList names, values;
    // The moment is 14:07:09.045 on 5 March 2024. Its one-digit parts make the padded and the
    // unpadded forms differ.
    TMacroParser::AddDateVarsAndValues(&names, &values, EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45));
    // The values are read by index up to 16 below, so a shorter list must stop the test here.
    ASSERT_EQ(names.Count(), 17);
    // Of names that begin alike the longer one comes first, so the list already suits a
    // left-to-right replacement. Minutes are %nn and %n, since %mm and %m are the month.
    const QStringList expectedNames{"%ddd", "%dd", "%d",  "%mmm", "%mm", "%m", "%yyyy", "%yy", "%hh",
                                    "%h",   "%nn", "%n",  "%ss",  "%s",  "%zzz", "%z",  "%am"};
    EXPECT_EQ(names.List(), expectedNames);
    // Values 0 and 3, for %ddd and %mmm, are left out because their text is not fixed; they only
    // have to be non-empty.
    const QStringList numbers{values[1], values[2], values[4], values[5], values[6], values[7], values[8], values[9],
                              values[10], values[11], values[12], values[13], values[14], values[15], values[16]};
    EXPECT_EQ(numbers, QStringList({"05", "5", "03", "3", "2024", "24", "14", "14", "07", "7", "09", "9", "045", "45", "PM"}));
    EXPECT_FALSE(values[0].isEmpty());
    EXPECT_FALSE(values[3].isEmpty());
}

TEST(MacroPrefix, NextPrefixedName)
{
    struct TCase {
        const char* Text;
        const char* Prefix;
        const char* Name;
    };
    // The prefix matches in any case, and the name ends at the first character it may not hold: a
    // digit ends "FocalLengthin" before 35. A colon belongs to the name after %xmp: but not after
    // %iptc:. A first prefix without a name gives an empty result even if a later one has a name.
    const TCase cases[] = {
        {"a %EXIF:Model b", "%exif:", "Model"},
        {"%exif:FocalLengthin35mmFilm", "%exif:", "FocalLengthin"},
        {"%xmp:dc:title!", "%xmp:", "dc:title"},
        {"%iptc:dc:title", "%iptc:", "dc"},
        {"%exif: %exif:Model", "%exif:", ""},
        {"nothing", "%exif:", ""},
        {"#system:yyyy_", "#system:", "yyyy"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TMacroParser::NextPrefixedName(QString::fromLatin1(c.Text), QString::fromLatin1(c.Prefix)),
                  QString::fromLatin1(c.Name))
            << c.Text;
}

TEST(MacroPrefix, FilePassesReplaceWholeNames)
{
    test::TFakeFileValues file;
    // The keys are in lower case because the fake lowers each name it is asked for.
    file.Exif = {{"model", "EOS 5D"}, {"make", "Canon"}, {"makernote", "blob"}, {"multi", "a\r\nb"}};
    struct TCase {
        const char* Text;
        const char* LineBreak;
        const char* Result;
    };
    // Make must not be replaced inside MakerNote. In the fourth text the first round replaces both
    // Model references; the next prefix found has no name, which ends the pass, so Make behind it
    // stays as written. Line breaks in a value change only when a replacement for them is given.
    const TCase cases[] = {
        {"%EXIF:Model / %exif:model", nullptr, "EOS 5D / EOS 5D"},
        {"%exif:Make|%exif:MakerNote", nullptr, "Canon|blob"},
        {"%exif:FocalLengthin35mmFilm", nullptr, "unknown35mmFilm"},
        {"%exif:Model %exif: %exif:Make %exif:Model", nullptr, "EOS 5D %exif: %exif:Make EOS 5D"},
        {"%exif:Missing", nullptr, "unknown"},
        {"%exif:Multi", "<br>", "a<br>b"},
        {"%exif:Multi", nullptr, "a\r\nb"},
    };
    for (const TCase& c : cases) {
        TMacroText text(QString::fromLatin1(c.Text));
        TMacroParser::ParseFileValues(text, TMacroParser::fpExif, &file,
                                      c.LineBreak ? QString::fromLatin1(c.LineBreak) : QString());
        EXPECT_EQ(text.ToString(), QString::fromLatin1(c.Result)) << c.Text;
    }
    // Without a file name the references stay.
    TStringList list;
    list.SetText(QStringLiteral("%exif:Model"));
    TMacroParser::ParseExifValues(&list, QString());
    EXPECT_EQ(list.Text(), "%exif:Model\r\n");
}

TEST(MacroPrefix, EmptyValueTextFollowsTheSetting)
{
    TStringList list;
    QTemporaryDir dir;
    // The file exists but holds no metadata, so the reference is looked up and yields the
    // empty-value text instead of staying in place.
    const QString file = dir.filePath(QStringLiteral("no-exif.jpg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    // The case with a null setting writes nothing and tests the default, so it must come before
    // the one that stores a value.
    const std::pair<QString, QString> cases[] = {{QString(), "unknown"}, {QStringLiteral("n/a"), "n/a"}};
    for (const auto& [setting, expected] : cases) {
        if (!setting.isNull()) WriteToRegistry(QString(), QStringLiteral("EmptyDataValue"), setting);
        // The parser picks the setting up in this call, so it has to follow the write.
        InitializeMacroParser();
        list.SetText(QStringLiteral("[%exif:Model]"));
        TMacroParser::ParseExifValues(&list, file);
        EXPECT_EQ(list.Text(), QStringLiteral("[%1]\r\n").arg(expected));
    }
    // Other tests expect "unknown", so both the stored setting and the parser's state are put
    // back.
    WriteToRegistry(QString(), QStringLiteral("EmptyDataValue"), QStringLiteral("unknown"));
    InitializeMacroParser();
}

TEST(MacroPrefix, UserValuesAreAskedOnceAndRemembered)
{
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    TStringList remembered;
    TMacroText text(QStringLiteral("%user:Client and %USER:client"));
    // The answer is queued beforehand, because the question is asked and answered inside the next
    // call.
    dialogs.Type(QStringLiteral("ACME"));
    TMacroParser::ParseUserValues(text, QStringLiteral("x.jpg"), QString(), &remembered);
    EXPECT_EQ(text.ToString(), "ACME and ACME");
    // Two references that differ only in case lead to one question, worded as the first of them is
    // spelled.
    EXPECT_EQ(dialogs.Prompts, QStringList{"Client"});
    EXPECT_EQ(remembered.List(), QStringList{"Client:ACME"});

    // A remembered entry in any case answers without asking; a cancelled question gives the empty-value
    // text, which is remembered too.
    remembered.SetList({"CLIENT:Other"});
    TMacroText again(QStringLiteral("%user:client %user:Job"));
    // The one queued Escape is meant for Job, as the client is answered from the list.
    dialogs.PressEscape();
    TMacroParser::ParseUserValues(again, QStringLiteral("x.jpg"), QString(), &remembered);
    EXPECT_EQ(again.ToString(), "Other unknown");
    EXPECT_EQ(remembered.List(), QStringList({"CLIENT:Other", "Job:unknown"}));
    TMacroText third(QStringLiteral("%user:Job"));
    TMacroParser::ParseUserValues(third, QStringLiteral("x.jpg"), QString(), &remembered);
    EXPECT_EQ(third.ToString(), "unknown");
    // Client and Job were asked once each; the third text found "Job:unknown" in the list and
    // added no prompt.
    EXPECT_EQ(dialogs.Prompts.size(), 2);
}

TEST(MacroPrefix, SystemValuesFromTheClock)
{
    // A fixed moment makes the expected text independent of the time of the run.
    TMacroParser::SetClock([] { return EncodeDate(2031, 12, 24) + EncodeTime(8, 5, 3, 0); });
    TStringList list;
    list.SetText(QStringLiteral("#system:yyyy-#system:MM-#system:dd #system:foo #system:hh#system:n #system:"));
    TMacroParser::ParseSystemValues(&list);
    // An empty function removes the fixed clock, so that later tests do not run in 2031.
    TMacroParser::SetClock({});
    // The hour 08 and the unpadded minute 5 stand side by side as "085". An unknown name and a
    // bare prefix are left in the text, and the references after the unknown one are still
    // replaced.
    EXPECT_EQ(list.Text(), "2031-12-24 #system:foo 085 #system:\r\n");
}

TEST(MacroPrefix, ResourcesAreStoredBelowTheTarget)
{
    QTemporaryDir dir;
    THTMLResources resources;
    THTMLResource* logo = resources.New();
    logo->SetResourceName(QStringLiteral("logo"));
    logo->SetExtension(QStringLiteral(".gif"));
    logo->SetData("GIF89a");
    THTMLResource* evil = resources.New();
    evil->SetResourceName(QStringLiteral("evil"));
    // Joined to the name as it stands, this extension would lead out of the Resources folder.
    evil->SetExtension(QStringLiteral("/../../x"));
    evil->SetData("x");
    QStringList stored;
    TStringList list;
    list.SetText(QStringLiteral("<img src=\"%resource:logo\"> %resource:none %resource:evil"));
    TMacroParser::ParseResources(&list, &resources, [&](const QString& f) { stored << f; }, dir.path());
    const QString text = list.Text();
    // Only the start is compared, because the file name chosen for the last resource is not fixed
    // here.
    EXPECT_TRUE(text.startsWith(QLatin1String("<img src=\"Resources/logo.gif\"> unknown resource Resources/"))) << text.toStdString();
    // The unknown resource stores nothing, so the callback runs for the other two only.
    ASSERT_EQ(stored.size(), 2);
    // Both sides are made canonical, so links in the temporary path do not upset the comparison.
    // The closing slash keeps a folder that merely begins with the same name from matching.
    const QString inside = QDir(dir.filePath(QStringLiteral("Resources"))).canonicalPath() + u'/';
    for (const QString& f : stored) {
        EXPECT_TRUE(QFileInfo(f).canonicalFilePath().startsWith(inside)) << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(f));
    }
    // The target holds nothing besides the Resources folder, so no file was written next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Resources"});
}

TEST(MacroHtml, FormatAsHTMLAndPaths)
{
    // A run of line breaks becomes one br tag, and breaks at the end are dropped. Quotes inside a
    // tag stay as they are, while in the text around it they become entities.
    const std::pair<const char*, const char*> cases[] = {
        {"He said \"hi\"\r\n\r\nIt's", "He said &quot;hi&quot;<br>It&rsquo;s"},
        {"<a href=\"x\">it's</a>\r\n", "<a href=\"x\">it&rsquo;s</a>"},
        {"a\nb\rc", "a<br>b<br>c"},
        {"  \r\n", ""},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(TMacroParser::FormatAsHTML(QString::fromLatin1(text)), QString::fromLatin1(html)) << text;
    EXPECT_EQ(TMacroParser::RelativeHTMLPath(QStringLiteral("/t/site"), QStringLiteral("/t/site/Resources/logo.gif")),
              "Resources/logo.gif");
    // The closing slash of the base folder makes no difference: the path still climbs just one
    // level.
    EXPECT_EQ(TMacroParser::RelativeHTMLPath(QStringLiteral("/t/site/"), QStringLiteral("/t/other/a.gif")), "../other/a.gif");
    // Only a lower-case x separates the two numbers, so "1600X1200" gives neither. "12x" has a
    // width but no height.
    const std::tuple<const char*, const char*, const char*> dims[] = {
        {"1600x1200", "1600", "1200"}, {"", "", ""}, {"1600X1200", "", ""}, {"12x", "12", ""}};
    for (const auto& [dim, w, h] : dims) {
        EXPECT_EQ(TMacroParser::WidthFromDim(QString::fromLatin1(dim)), QString::fromLatin1(w));
        EXPECT_EQ(TMacroParser::HeightFromDim(QString::fromLatin1(dim)), QString::fromLatin1(h));
    }
}

// Runs masks with code blocks against a scripter that compiles nothing. It notes each source and
// answers with the source in brackets, so the expanded text itself shows what would have been run.
class MacroCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each scripter the engine asks for gets the same log, so the sources of several scripters
        // end up in one list.
        SetMacroScripterFactory([this] {
            auto scripter = std::make_unique<TRecordingScripter>(Log);
            return std::unique_ptr<IMacroScripter>(std::move(scripter));
        });
    }
    // An empty factory takes the recording scripter out again; the MacroEngineCode tests need the
    // engine's own.
    void TearDown() override { SetMacroScripterFactory({}); }
    QString Expand(const QString& Mask, TFakeImage& Image, const QString& Number = QString())
    {
        return TMacroParser::ExpandImageMask(Mask, Image, nullptr, Number, nullptr, nullptr);
    }
    // Shared ownership lets the test read the log after the engine has destroyed its scripters.
    std::shared_ptr<test::TScriptLog> Log = std::make_shared<test::TScriptLog>();
};

TEST_F(MacroCode, BlocksComeOnlyFromTheMask)
{
    TFakeImage image;
    struct TCase {
        const char* Mask;
        const char* Result;
        QStringList Sources;
    };
    // Two equal blocks are run once and the result is used for both. An empty or unclosed block is
    // left as text. A quote in a value is doubled inside a literal, so O'Brien arrives as
    // O''Brien, while a plain number may also stand outside one.
    const TCase cases[] = {
        {"a %code 1+1 %/code b", "a [ 1+1 ] b", {" 1+1 "}},
        {"%code x %/code%CODE x %/CODE", "[ x ][ x ]", {" x "}},
        {"%code without end", "%code without end", {}},
        {"%code%/code rest", "%code%/code rest", {}},
        {"%code 'v=%ImageName' %/code", "[ 'v=O''Brien' ]", {" 'v=O''Brien' "}},
        {"%code n := %ImageNumber; %/code", "[ n := 12; ]", {" n := 12; "}},
    };
    for (const TCase& c : cases) {
        image.FImageName = QStringLiteral("O'Brien");
        Log->Sources.clear();
        EXPECT_EQ(Expand(QString::fromLatin1(c.Mask), image, QStringLiteral("12")), QString::fromLatin1(c.Result)) << c.Mask;
        EXPECT_EQ(Log->Sources, c.Sources) << c.Mask;
    }
}

TEST_F(MacroCode, AValueOutsideALiteralStopsThePass)
{
    TFakeImage image;
    image.FImageName = QStringLiteral("1; Halt");
    // The name value stands in bare code, in a brace comment and in a line comment; none of these
    // is a string literal. In the fourth mask the number would merge with the letter before it
    // into the identifier a1.
    const char* masks[] = {"%code x := %ImageName; %/code", "%code { %ImageName } %/code", "%code // %ImageName\n%/code",
                           "%code x := a%ImageNumber; %/code", "%code ok %/code %code x := %ImageName %/code"};
    for (const char* mask : masks) {
        Log->Sources.clear();
        try {
            Expand(QString::fromLatin1(mask), image, QStringLiteral("1"));
            // Reached only if the expansion did not throw.
            ADD_FAILURE() << mask;
        } catch (const EMacroError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("%Image"))) << e.Message().toStdString();
        }
        // The last mask begins with a valid block, and even that one has not run: all blocks are
        // checked before the first is started.
        EXPECT_TRUE(Log->Sources.isEmpty()) << mask;
    }
}

// Hostile values from every source come out as written: nothing in them is expanded, run or removed.
TEST_F(MacroCode, HostileValuesComeOutAsWritten)
{
    const QString hostile[] = {QStringLiteral("%code ShowMessage('x') %/code"), QStringLiteral("%d"),
                               QStringLiteral("%ImageName"), QStringLiteral("%exif:Model"), QStringLiteral("<_delete>x")};
    for (const QString& value : hostile) {
        TFakeImage image;
        image.FFileName = QStringLiteral("/in/x.jpg");
        image.FImageName = value;
        image.FFileValues.Exif = {{"model", value}};
        image.FFileValues.IPTC = {{"caption", value}};
        image.FUDF = value;
        TStringList remembered;
        remembered.SetList({QStringLiteral("Client:") + value});
        // The script's result is the hostile text as well, so the output of a block is tested like
        // the other values.
        Log->Results = {{QStringLiteral(" r "), value}};
        Log->Sources.clear();
        const QString result = TMacroParser::ExpandImageMask(
            QStringLiteral("1[%exif:Model]2[%iptc:Caption]3[%ImageName]4[%user:Client]5[%ImageUDF1]6[%code r %/code]"),
            image, nullptr, QString(), &remembered, nullptr);
        // A single arg call fills all six places at once, so percent signs within the value are
        // not taken for further places.
        const QString expected = QStringLiteral("1[%1]2[%1]3[%1]4[%1]5[%1]6[%1]").arg(value);
        EXPECT_EQ(result, expected) << value.toStdString();
        // The mask's own block is the only source seen, so a block written inside a value was not
        // run.
        EXPECT_EQ(Log->Sources, QStringList{" r "}) << value.toStdString();
    }
}

TEST(MacroEngineCode, BlocksRunInTheEngineScripter)
{
    TFakeImage image;
    // The quote is doubled on its way into the literal and read back as one, so the result equals
    // the original name.
    image.FImageName = QStringLiteral("O'Brien");
    EXPECT_EQ(TMacroParser::ExpandImageMask(QStringLiteral("%code result := '%ImageName'; %/code"), image, nullptr, {},
                                            nullptr, nullptr),
              "O'Brien");
    EXPECT_EQ(TMacroParser::ExpandImageMask(QStringLiteral("%code result := %ImageNumber * 2; %/code"), image, nullptr,
                                            QStringLiteral("21"), nullptr, nullptr),
              "42");
    // A line break may not stand inside a literal as it is, yet the value has to come back with it
    // unchanged.
    image.FImageName = QStringLiteral("two\r\nlines");
    EXPECT_EQ(TMacroParser::ExpandImageMask(QStringLiteral("%code result := '%ImageName'; %/code"), image, nullptr, {},
                                            nullptr, nullptr),
              "two\r\nlines");
}

TEST(MacroEngineCode, ARunawayBlockEndsWithTheLockReleasedAndObjectsRemoved)
{
    TStringList object;
    const TMacroScriptObjects objects{{QStringLiteral("Probe"), &object}};
    TStringList text;
    // This loop never ends by itself, so the call returns only because the engine stops it with an
    // exception.
    text.SetText(QStringLiteral("%code while true do ; %/code"));
    EXPECT_THROW(TMacroParser::ParseCodeBlocks(&text, &objects), Exception);
    bool free = false;
    // The attempt is made from another thread, because on the thread that might still hold the
    // lock it would prove nothing.
    std::thread([&] {
        if (TMacroParser::MacroLock().try_lock()) {
            free = true;
            TMacroParser::MacroLock().unlock();
        }
    }).join();
    EXPECT_TRUE(free);
    text.SetText(QStringLiteral("%code result := Probe.Count; %/code"));
    // Without the object list Probe must be unknown; if the stopped run had left it registered,
    // this block would succeed.
    EXPECT_THROW(TMacroParser::ParseCodeBlocks(&text, nullptr), Exception);
    text.SetText(QStringLiteral("%code result := Probe.Count; %/code"));
    // With the list passed again the same block works and counts 0 lines, so the engine remains
    // usable after the stopped run.
    TMacroParser::ParseCodeBlocks(&text, &objects);
    EXPECT_EQ(text.Text(), "0\r\n");
}

}  // namespace
}  // namespace brs::macros

namespace brs::macros {
namespace {

// The fuzz body over its seeds: each ends, and the checking scripter finds no value outside a literal.
TEST(MacroFuzz, SeedsRunThroughTheBody)
{
    const QDir seeds(QStringLiteral(BRS_METADATA_CORPUS "/macro"));
    const QStringList files = seeds.entryList(QDir::Files);
    // With a wrong path the loop would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Nothing is compared here: the body aborts the process when it finds a violation, so
        // returning from every seed is the pass.
        test::ExerciseMacroInput(file.readAll());
    }
}

}  // namespace
}  // namespace brs::macros
