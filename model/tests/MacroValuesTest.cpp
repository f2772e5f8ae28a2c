// The record's macro values: the running number, the file's metadata read into the mask (values kept as
// written, file-name safe on request), the record seen by code blocks, and the options' expander.
#include "ExifTestSupport.h"
#include "ModelTestSupport.h"

#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Macros.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_ScriptObjects.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "testing/TestPrinters.h"

#include <QTemporaryDir>

namespace brs::test {
namespace {

// Runs masks through a record's ParseMask and compares the whole resulting text, so a value that
// is changed, dropped or expanded twice shows up at once. The setup installs the model's macros
// before each test. The teardown passes empty values to the options' expander and the file-values
// factory, because what those free functions set outlives a single test. The last test goes
// through the options' own ParseMask instead of a record's.
class MacroValues : public ::testing::Test {
protected:
    void SetUp() override { InstallModelMacros(); }
    void TearDown() override
    {
        SetOptionsMacroExpander({});
        macros::SetMacroFileValuesFactory({});
    }
    QTemporaryDir Dir;
};

// The number is the position plus the offset. With length 0 the width follows the collection's
// size: position 2 plus offset 1 among 120 images gives "003", and 8 plus 1 among 9 images gives
// "9". A length is a minimum and cuts nothing, so 1002 keeps four digits at length 2. A record
// outside a collection counts as position 0 and gets two digits, "01".
TEST_F(MacroValues, RunningNumbers)
{
    struct TCase {
        int Images;  // 0: a record outside any collection
        int Position;
        int Offset;
        int Length;
        const char* Number;
    };
    const TCase cases[] = {
        {120, 2, 1, 0, "003"}, {5, 0, 0, 5, "00000"}, {0, 0, 1, 0, "01"},
        {3, 2, 1000, 2, "1002"}, {9, 8, 1, 0, "9"},  {10, 9, 1, 0, "10"},
    };
    for (const TCase& c : cases) {
        TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
        TOwnedPtr<TImageItem> loose(NewObject<TImageItem>(nullptr));
        for (int i = 0; i < c.Images; ++i) collection->Items()->Add();
        TImageItem* item = c.Images ? collection->Items()->Items(c.Position) : loose.get();
        EXPECT_EQ(item->ParseMask(QStringLiteral("%ImageNumber"), nullptr, c.Offset, c.Length, nullptr, nullptr),
                  QString::fromLatin1(c.Number))
            << c.Images << " " << c.Position;
    }
}

TEST_F(MacroValues, LinesAndTrailingBreaks)
{
    auto item = RecordFor(QString());
    // A lone line feed inside the text becomes a CR LF pair, and trailing breaks are dropped
    // however many there are. With no file name behind the record the exif macro stays as text.
    const std::pair<const char*, const char*> cases[] = {
        {"one\r\n", "one"}, {"one\r\ntwo", "one\r\ntwo"}, {"one\ntwo\n\n", "one\r\ntwo"}, {"", ""},
        {"%exif:Model stays", "%exif:Model stays"}};
    for (const auto& [mask, result] : cases)
        EXPECT_EQ(item->ParseMask(QString::fromLatin1(mask), nullptr, 1, 0, nullptr, nullptr), QString::fromLatin1(result))
            << mask;
}

TEST_F(MacroValues, FileValuesAreReadAndKeptAsWritten)
{
    // The file name and the tag values themselves look like macros, tags and code, so a second
    // expansion of inserted values would change the result.
    const QString file = MakeTaggedJpeg(Dir.filePath(QStringLiteral("%d IMG_0042.jpg")), 40, 30,
                                        {"-Model=%exif:Model", "-Make=<_delete>x", "-DateTimeOriginal=2020:01:02 03:04:05", "-IPTC:Caption-Abstract=%code ShowMessage('x') %/code"});
    auto item = RecordFor(file);
    // Macro names ignore case, the file number keeps its leading zeros, and a tag the file lacks
    // gives "unknown". The date parts come from DateTimeOriginal, where %mm is the month and %nn
    // the minutes.
    const QString result = item->ParseMask(
        QStringLiteral("[%FileName][%exif:Model][%EXIF:make][%iptc:ImageCaption][%FileNumber][%exif:Missing]"
                       "%EXIFExists[E]%/EXIFExists[%yyyy%mm%dd_%hh%nn%ss]"),
        nullptr, 1, 0, nullptr, nullptr);
    EXPECT_EQ(result.toStdString(), "[%d IMG_0042][%exif:Model][<_delete>x][%code ShowMessage('x') %/code][0042][unknown][E][20200102_030405]");
}

TEST_F(MacroValues, AsFileNameMakesValuesOneNamePart)
{
    const QString file = MakeTaggedJpeg(Dir.filePath(QStringLiteral("a.jpg")), 20, 20,
                                        {"-Model=AC/DC", "-Make=..", "-IPTC:Caption-Abstract=a\\b"});
    auto item = RecordFor(file);
    item->UDF1 = QStringLiteral("x/y");
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    dialogs.Type(QStringLiteral("in/out"));
    // Carries the typed answer from the first ParseMask call to the second.
    TStringList remembered;
    const QString mask = QStringLiteral("%exif:Model|%exif:Make|%iptc:ImageCaption|%ImageUDF1|%FilePath|%user:Who|"
                                        "%code result := 'p/q'; %/code");
    // With the last argument true, separators inside tag values and record fields become "_", and
    // so does the value "..". The folder path, the typed answer and the code block's result keep
    // their slashes.
    EXPECT_EQ(item->ParseMask(mask, nullptr, 1, 0, &remembered, nullptr, true),
              QStringLiteral("AC_DC|_|a_b|x_y|%1|in/out|p/q").arg(Dir.path()));
    EXPECT_EQ(item->ParseMask(mask, nullptr, 1, 0, &remembered, nullptr, false),
              QStringLiteral("AC/DC|..|a\\b|x/y|%1|in/out|p/q").arg(Dir.path()));
    // Two expansions but one prompt: the second took its answer from the remembered list.
    EXPECT_EQ(dialogs.Prompts.size(), 1);
}

TEST_F(MacroValues, CodeBlocksSeeTheRecordAndTheObjects)
{
    auto item = RecordFor(QString());
    item->UDF2 = QStringLiteral("from the record");
    TOptions options;
    options.PersonalName = QStringLiteral("Ann");
    TCustomScriptObjects objects;
    // The object is registered by address under the name the code block uses. The options are
    // declared first, so they outlive the list that refers to them.
    objects.AddCustom(QStringLiteral("Opts"), &options);
    EXPECT_EQ(item->ParseMask(QStringLiteral("%code result := ImageItem.UDF2 + ', ' + Opts.PersonalName; %/code"),
                              nullptr, 1, 0, nullptr, &objects),
              "from the record, Ann");
}

TEST_F(MacroValues, OptionsExpandTheBaseVariables)
{
    TOptions options;
    options.PersonalName = QStringLiteral("Ann");
    // The notes come out as HTML: the apostrophe and the quotes become entities, and the blank
    // line collapses into a single <br>.
    options.PersonalNotes()->SetText(QStringLiteral("It's \"ok\"\r\n\r\nsecond"));
    const std::pair<const char*, const char*> cases[] = {
        {"by %PersonalName\r\n\r\n", "by Ann"},
        {"plain\r\n\r\n", "plain"},
        {"no macro %x", "no macro %x"},
        {"%PersonalNotes", "It&rsquo;s &quot;ok&quot;<br>second"},
        {"%PersonalEMail.", "."},
        {"%ProgramName", "Brisval - Image Batch Processor"},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(options.ParseMask(QString::fromLatin1(text)), QString::fromLatin1(result)) << text;
    // The e-mail is filled in too, so expanding the inserted name again would give "mail" instead
    // of the literal macro text.
    options.PersonalName = QStringLiteral("%PersonalEMail");
    options.PersonalEMail = QStringLiteral("mail");
    EXPECT_EQ(options.ParseMask(QStringLiteral("%PersonalName")), "%PersonalEMail");
}

}  // namespace
}  // namespace brs::test
