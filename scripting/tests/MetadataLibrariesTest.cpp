// The metadata script libraries on the program's scripter: the registration against the hand-made table,
// members run from scripts against the documents called from C++ (JPEG, TIFF and Photoshop files tagged by
// exiftool), the edge cases of directory kinds, raw values, own bytes and by-reference positions, files
// the scripts write read back by exiftool, a designed form's metadata components, the macro presets on the
// real libraries against the stand-ins, and what scripts keep once the objects are gone.
#include "MetadataLibrariesTable.h"
#include "RegistrationTable.h"
#include "ScriptTestSupport.h"

#include "MacroScriptStandIn.h"

#include "editors/uMacroParamEditorFrame.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "scripting/engine/RtlStreams.h"
#include "metadata/uMacroParser.h"
#include "metadata/uMacroParser_expand.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "metadata/ukvTif.h"
#include "metadata/TifRead.h"
#include "model/uImageSave.h"
#include "model/uWallSched.h"
#include "model/uWallSched_Macros.h"
#include "scripting/forms/MetaDataControls.h"
#include "scripting/forms/FormStream.h"
#include "scripting/ukvScripter.h"
#include "testing/PeerTool.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Runs the metadata libraries from scripts and holds the answers against the same operations
// called from C++, against exiftool's reading of the files, or against fixed texts. The fixture
// starts the XMP and macro parser units in a temporary folder and makes small tagged pictures
// there. Tests put C++ objects into a scripter with AddObject, run source through RunText and
// compare the text it returns, in which a failed script shows as a text with an error prefix.
// Tables of row pairs drive the larger comparisons, a script on one side and a C++ lambda on the
// other.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace brs::script::test {
namespace {

using namespace brs::macros;

// The metadata tags every generated file gets (exiftool's names); a line break inside the caption.
const QStringList CommonTags = {
    "-Make=Velkin", "-Model=Tamsor One", "-Orientation#=1", "-DateTimeOriginal=2024:05:06 07:08:09",
    "-ExposureTime=0.004", "-FNumber=2.8", "-ISO=200", "-FocalLength=50", "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
    "-GPSLongitude=9.25", "-GPSLongitudeRef=E", "-IPTC:Keywords=harbour", "-IPTC:Keywords=boats",
    "-IPTC:Headline=Evening", "-IPTC:Caption-Abstract=first line\nsecond line", "-XMP-dc:Title=Evening",
    "-XMP-xmp:Rating=2"};

// A file that can't be opened gives an empty array and no test failure, so the caller's comparison
// has to catch it.
QByteArray ReadAll(const QString& path)
{
    // The QFile is a local, so its destructor closes the file on return.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hands the path back so that a call can stand inside an initialiser, as with the profile in SetUp
// or the XML file of the designed form. The bytes are flushed when the local QFile closes on
// return, so the file is complete by the time the caller uses the path.
QString WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An EXPECT and not an ASSERT: the function returns a value, and gtest's ASSERT macros work
    // only in functions returning void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// One tag as exiftool reads it (numbers as numbers); empty when absent.
QString TagOf(const QString& file, const QString& tag)
{
    // The -s3 option prints the bare value without a tag name and -n turns off exiftool's
    // conversion to readable text. A rating therefore compares as "5" and a resolution as "300",
    // and a tag the file lacks leaves nothing to print.
    return brs::test::PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1Char('-') + tag, file});
}

// Order matters in both directions. The XMP unit and the macro parser are started after the base
// fixture and ended before it, in reverse order, so a test body can count on both being there. The
// temporary folder is a member and outlives TearDown, so files under it remain while the units
// finish.
class MetadataLibraries : public ScriptFormTest {
protected:
    void SetUp() override
    {
        ScriptFormTest::SetUp();
        // Everything below writes into this folder, so the setup stops here when it could not be
        // created.
        ASSERT_TRUE(Temp.isValid());
        // The XMP unit is given a folder inside the temporary directory, which gives each test a
        // fresh one, as gtest builds a new fixture object per test.
        InitializeXMPUnit(Temp.filePath(QStringLiteral("xmpdata")), QString());
        InitializeMacroParser();
        // The sRGB profile is written once per test and its path kept. MakeFile embeds it in each
        // picture, and the write test feeds the same file to a script and compares the embedded
        // bytes with it.
        Icc = WriteAll(Path("srgb.icc"), QColorSpace(QColorSpace::SRgb).iccProfile());
    }
    void TearDown() override
    {
        // Taken down in the opposite order of SetUp: macro parser, XMP unit, then the base
        // fixture.
        FinalizeMacroParser();
        FinalizeXMPUnit();
        ScriptFormTest::TearDown();
    }
    QString Path(const QString& name) const { return Temp.filePath(name); }
    // A small picture of the kind (JPEG, TIFF, PSD) with the common tags and the colour profile; extra
    // assignments after them.
    QString MakeFile(const QString& name, const QStringList& extra = {})
    {
        // Returns the full path, while the name's ending picks the way the picture is made. The
        // comparison is case sensitive, so a name in ".JPG" would go to convert. Calling it again
        // with the same name writes the same path again.
        const QString path = Path(name);
        if (name.endsWith(QLatin1String(".jpg"))) {
            // JPEG files come from the program's own writer, the other kinds from ImageMagick's
            // convert. Both draw the same picture: 48 by 32 pixels in one colour, as 90, 120, 150
            // is 5a, 78, 96 in hexadecimal.
            TJpegGraphic g;
            g.NewImage(48, 32, ifTrueColor, nullptr, 72, 72);
            g.Fill(MakeRgb(90, 120, 150));
            g.SaveToFile(path);
        } else {
            brs::test::RunPeerTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("48x32"),
                                                               QStringLiteral("xc:#5a7896"), path});
        }
        // The extra assignments follow the common ones on the command line, so they can override
        // or delete them: an extra ISO of 1500 wins over the common 200, and an extra "-EXIF:All="
        // takes out the EXIF tags set before it. The "<=" form reads the profile's value from the
        // file named, and -overwrite_original keeps exiftool from leaving a backup copy beside the
        // picture.
        brs::test::RunPeerTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                                       QStringLiteral("-ICC_Profile<=") + Icc}
                                                               + CommonTags + extra + QStringList{path});
        return path;
    }
    // Deleted with its contents when the fixture object goes, so tests leave no pictures behind.
    QTemporaryDir Temp;
    QString Icc;
};

// ---- The registration table ----------------------------------------------------------------------------

TEST_F(MetadataLibraries, RegistrationEqualsTheTableBothWays)
{
    TkvScripter s;
    const QStringList libraries = {"ukvTif", "uXMP", "uMacroParser", "uMacroParamEditorHandler"};
    // The comparison hands back the names of the event adapters it met. The table has a single
    // line of that kind, TMacroParamEvent, and the next check holds the set to it.
    const std::set<QString> adapters = ExpectRegistrationEqualsTable(s, MetadataLibrariesTable, libraries, {});
    EXPECT_EQ(adapters, (std::set<QString>{"TMacroParamEvent"}));
    // The counts: methods and properties of each library's classes and unit, and the constants.
    const QString table = QString::fromLatin1(MetadataLibrariesTable);
    // The lambda takes the text after one heading up to the next and counts line breaks followed
    // by the tag and a space. The line break in front keeps a letter inside a line from counting,
    // and it works for the first line too, because the raw string starts with a line break.
    const auto count = [&table](const QString& from, const QString& to, const char* tag) {
        const QString part = table.section(from, 1).section(to, 0, 0);
        return part.count(QLatin1Char('\n') + QLatin1String(tag) + QLatin1Char(' '));
    };
    // The totals guard against a line lost from table and registration alike, which the two-way
    // comparison could not notice. Here 85 method lines and 2 routine lines make 87.
    EXPECT_EQ(count("# ukvTif", "# uXMP", "M") + count("# ukvTif", "# uXMP", "R"), 87);
    EXPECT_EQ(count("# ukvTif", "# uXMP", "P"), 16);
    // uXMP: the XML document's three members come on top of the 32 and 11.
    EXPECT_EQ(count("# uXMP", "# uMacroParser", "M") + count("# uXMP", "# uMacroParser", "R"), 32 + 2);
    // Unit variables count as properties: eight property lines and four variable lines make 12,
    // one of which is the XML document's FileName.
    EXPECT_EQ(count("# uXMP", "# uMacroParser", "P") + count("# uXMP", "# uMacroParser", "U"), 11 + 1);
    // uMacroParser: TMacroParser's Create on top of the 63.
    EXPECT_EQ(count("# uMacroParser", "# uMacroParamEditorHandler", "M") + count("# uMacroParser", "# uMacroParamEditorHandler", "R"),
              63 + 1);
    // The heading of the next section ends the count, so the editor handler's lines stay out of
    // it.
    EXPECT_EQ(count("# uMacroParser", "# uMacroParamEditorHandler", "P"), 11);
    // No line of the string holds the closing delimiter, so the section runs to the end of the
    // text. Six methods and the routine Register make 7.
    EXPECT_EQ(count("# uMacroParamEditorHandler", ")TABLE", "M") + table.count(QStringLiteral("\nR uMacroParamEditorHandler ")), 7);
    // Constants are counted on the live libraries, because one G line in the table carries many
    // names.
    int ukvConstants = 0, parserConstants = 0;
    for (const auto& l : s.Libraries()) {
        if (l->Name() == QLatin1String("ukvTif")) ukvConstants = l->ConstantNames().size();
        if (l->Name() == QLatin1String("uMacroParser")) parserConstants = l->ConstantNames().size();
    }
    // Four enumerations of 11, 3, 13 and 6 names and four single constants: 33 + 4 = 37.
    EXPECT_EQ(ukvConstants, 37);
    // Four enumerations of 9, 8, 17 and 2 names and two string constants: 36 + 2 = 38.
    EXPECT_EQ(parserConstants, 38);
    // The program's order, and the name clash: uMacroParser's dtDate comes after PublicTypes'.
    QStringList order;
    // Walks the libraries in registration order and keeps the names of interest. uResources is let
    // in as well to pin down that the metadata libraries come after it.
    for (const auto& l : s.Libraries())
        if (libraries.contains(l->Name()) || l->Name() == QLatin1String("uResources")) order << l->Name();
    EXPECT_EQ(order, (QStringList{"uResources", "ukvTif", "uXMP", "uMacroParser", "uMacroParamEditorHandler"}));
    // The bare name resolves to the library registered later. In uMacroParser dtDate is the fifth
    // name of its enumeration and so has the value 4, the same as the bare one, while the
    // PublicTypes constant stays reachable as 6 through its library name. A change of the
    // registration order would change the first number.
    EXPECT_EQ(RunText(s, QStringLiteral("result := IntToStr(dtDate) + ' ' + IntToStr(PublicTypes.dtDate) + ' ' + IntToStr(uMacroParser.dtDate)")),
              "4 6 4");
}

// ---- Members against the documents called from C++ ------------------------------------------------------

using TCpp = std::function<QString(TTif&)>;
// One answer stated twice. The C++ side has to give text in exactly the form the script expression
// gives, so booleans, numbers and tags pass through the small helpers below.
struct TTifRow {
    const char* Script;   // an expression on T, the loaded document
    TCpp Cpp;             // the same from C++
};

// Spells booleans the way the scripts' BoolToStr does when its second argument is True.
QString B(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
// Gives the tag's number, so a failed comparison shows which tag was found. A missing tag gives
// "nil" here, while a script reading TagNumber from nil would not, so the two sides differ when
// just one of them finds the tag.
QString TagName(const TTifTag* t) { return t ? QString::number(t->TagNumber) : QStringLiteral("nil"); }

// Expressions on the document T, or whole programs when they start with "var". The directory kinds
// can be passed as a set or as a number with one bit per kind: six kinds give 1 + 2 + 4 + 8 + 16 +
// 32 = 63, the script's counterpart of AllIFDTypes. The rows run in order on one pair of documents
// per file, so a row that changed its document would affect those after it.
const TTifRow TifRows[] = {
    {"BoolToStr(T.HasMetaData, True)", [](TTif& t) { return B(t.HasMetaData()); }},
    {"BoolToStr(T.HasExif, True)", [](TTif& t) { return B(t.HasExif()); }},
    {"BoolToStr(T.HasExifThumb, True)", [](TTif& t) { return B(t.HasExifThumb()); }},
    {"BoolToStr(T.HasIPTC, True)", [](TTif& t) { return B(t.HasIPTC()); }},
    {"BoolToStr(T.HasXMP, True)", [](TTif& t) { return B(t.HasXMP()); }},
    {"BoolToStr(T.HasEmbeddedColorProfile, True)", [](TTif& t) { return B(t.HasEmbeddedColorProfile()); }},
    {"T.CameraMake", [](TTif& t) { return t.CameraMake(); }},
    {"T.CameraModel", [](TTif& t) { return t.CameraModel(); }},
    {"T.PhotoDate", [](TTif& t) { return t.PhotoDate(); }},
    {"FloatToStr(T.PhotoExifDate)", [](TTif& t) { return QString::number(t.PhotoExifDate(), 'g', 15); }},
    {"T.Dimensions", [](TTif& t) { return t.Dimensions(); }},
    {"T.ISOValue", [](TTif& t) { return t.ISOValue(); }},
    {"T.LensInformation", [](TTif& t) { return t.LensInformation(); }},
    {"T.ExposureTime", [](TTif& t) { return t.ExposureTime(); }},
    {"T.TagValue(33434, 63)", [](TTif& t) { return t.TagValue(33434, AllIFDTypes); }},
    {"VarToStr(T.TagValueRaw(34855, [itExif]))", [](TTif& t) { return VarToStr(t.TagValueRaw(34855, {itExif})); }},
    {"T.TagValueByName('FNumber', [itBase, itExif])", [](TTif& t) { return t.TagValueByName(QStringLiteral("FNumber"), {itBase, itExif}); }},
    {"T.TagValueByName('Headline', [itIPTC])", [](TTif& t) { return t.TagValueByName(QStringLiteral("Headline"), {itIPTC}); }},
    {"T.ShortExifString(' | ', True)", [](TTif& t) { return t.ShortExifString(QStringLiteral(" | "), true); }},
    {"T.LongExifString", [](TTif& t) { return t.LongExifString(); }},
    {"IntToStr(T.FindTag(271, 63).TagNumber)", [](TTif& t) { return TagName(t.FindTag(271, AllIFDTypes)); }},
    {"IntToStr(T.FindValue('Velkin').TagNumber)", [](TTif& t) { return TagName(t.FindValue(QStringLiteral("Velkin"))); }},
    {"IntToStr(T.FindExifValue('200').TagNumber)", [](TTif& t) { return TagName(t.FindExifValue(QStringLiteral("200"))); }},
    {"IntToStr(T.FindIPTCValue('Evening').TagNumber)", [](TTif& t) { return TagName(t.FindIPTCValue(QStringLiteral("Evening"))); }},
    {"var L: TStringList; begin L := TStringList.Create; T.DumpExif(L, [itBase, itExif]); result := L.Text; L.Free end",
     [](TTif& t) {
         // The script fills a list object of its own and returns its Text, so the C++ side uses
         // the same list class and gets the same line ends.
         TStringList l;
         t.DumpExif(l, {itBase, itExif});
         return l.Text();
     }},
    {"var S: TMemoryStream; begin S := TMemoryStream.Create; T.ExtractEmbeddedColorProfile(S); result := IntToStr(S.Size); S.Free end",
     [](TTif& t) {
         // The profile goes into a byte array through a buffer device, where the script uses a
         // memory stream. The sizes are compared here; the profile's content is checked in the
         // test that reads files back with exiftool.
         QByteArray bytes;
         QBuffer b(&bytes);
         b.open(QIODevice::ReadWrite);
         t.ExtractEmbeddedColorProfile(b);
         return QString::number(bytes.size());
     }},
    {"var S: TMemoryStream; begin S := TMemoryStream.Create; T.SaveToStream(S, tboMotorola, True); result := IntToStr(S.Size); S.Free end",
     [](TTif& t) {
         // The byte order and the flag must match the script's call, since both are arguments that
         // shape what is written.
         QByteArray bytes;
         QBuffer b(&bytes);
         b.open(QIODevice::ReadWrite);
         t.SaveToStream(b, tboMotorola, true);
         return QString::number(bytes.size());
     }},
    {"var S: TMemoryStream; begin S := TMemoryStream.Create; T.SaveTifHeaderToStream(S, tboIntel); T.SaveTagsToStream(S, tboIntel, False, 0); "
     "result := IntToStr(S.Size); S.Free end",
     [](TTif& t) {
         // Header and tags go one after the other into the same device, which is why the buffer
         // stays open across both calls and its position is left alone between them.
         QByteArray bytes;
         QBuffer b(&bytes);
         b.open(QIODevice::ReadWrite);
         TTif::SaveTifHeaderToStream(b, tboIntel);
         // The script spells out a fourth argument, 0, that this call leaves to its default.
         t.SaveTagsToStream(b, tboIntel, false);
         return QString::number(bytes.size());
     }},
    {"IntToStr(T.IFDs.Count) + ' ' + IntToStr(T.IFDs.FindTag(271).TagNumber) + ' ' + IntToStr(T.IFDs.Items[0].FindTag(271).TagNumber)",
     [](TTif& t) {
         // Looks up tag 271 once through the list of directories and once in the first directory,
         // next to the number of directories.
         return QStringLiteral("%1 %2 %3").arg(t.IFDs()->Count()).arg(TagName(t.IFDs()->FindTag(271)), TagName(t.IFDs()->Items(0)->FindTag(271)));
     }},
    {"IntToStr(T.DataSizeLimit)", [](TTif& t) { return QString::number(t.DataSizeLimit); }},
    {"BoolToStr(T.FindTag(cExifTag, [itBase]).IsExif, True) + BoolToStr(T.FindTag(271, 63).IsIPTC, True)",
     [](TTif& t) { return B(t.FindTag(cExifTag, {itBase})->IsExif()) + B(t.FindTag(271, AllIFDTypes)->IsIPTC()); }},
    {"VarToStr(T.FindTag(271, 63).Value) + ' ' + IntToStr(T.FindTag(271, 63).Data.Size)",
     [](TTif& t) { return VarToStr(t.FindTag(271, AllIFDTypes)->Value()) + QLatin1Char(' ') + QString::number(t.FindTag(271, AllIFDTypes)->Data.size()); }},
};

// For a JPEG, a TIFF and a PSD file, one document is loaded from C++ and a second one by the
// script itself, so the loading from a script is tested along with the members. The rows then ask
// both documents the same questions.
TEST_F(MetadataLibraries, DocumentMembersAnswerAsTheDocument)
{
    TkvScripter s;
    for (const char* name : {"call.jpg", "call.tif", "call.psd"}) {
        SCOPED_TRACE(name);
        const QString file = MakeFile(QString::fromLatin1(name));
        // The reference document, loaded entirely from C++ and not shown to the scripter.
        TOwnedPtr<TTif> cpp(NewObject<TTif>(nullptr));
        cpp->FileName = file;
        cpp->Load();
        TOwnedPtr<TTif> scripted(NewObject<TTif>(nullptr));
        // Registered while still empty. The script sets the file name and calls Load on it, and
        // the later scripts of this pass work on the same object under the name T.
        s.AddObject(QStringLiteral("T"), scripted.get());
        // Loaded from the script.
        EXPECT_EQ(RunText(s, QStringLiteral("begin T.FileName := '%1'; T.Load(False, False); result := 'ok' end").arg(file)), "ok");
        // Without this, two documents that both failed to read the metadata would agree on empty
        // answers and the rows would pass.
        EXPECT_TRUE(cpp->HasExif());
        for (const TTifRow& row : TifRows) {
            SCOPED_TRACE(row.Script);
            const QString text = QString::fromLatin1(row.Script);
            // A row starting with "var" is a whole program that sets result itself and lacks just
            // its final full stop. Any other row is an expression: "T.CameraMake" becomes "result
            // := T.CameraMake".
            const QString script = text.startsWith(QLatin1String("var ")) ? text + QLatin1Char('.') : QStringLiteral("result := ") + text;
            EXPECT_EQ(RunText(s, script), row.Cpp(*cpp));
        }
    }
}

// The parameter tree with a param of every type, walked from a script and from C++.
TEST_F(MetadataLibraries, ParameterTreeMembersAnswerAsTheTree)
{
    // The tree is built by a script, then read through the same model object from both sides. The
    // order is fixed: the reading rows come first, as the later blocks attach scripts, sort the
    // params and overwrite one of them.
    TkvScripter s;
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>(nullptr));
    s.AddObject(QStringLiteral("M"), model.get());
    // Nine AddParam calls and one AddCondition on the model's own list make the 10 the script
    // returns. Array elements, the structure's member, the valid value and the qualifier hang
    // below their params and are not counted.
    const QString built = RunText(s, QStringLiteral(
        "var G, P, A, Q: TMacroParam; Ps: TMacroParams;\n"
        "begin\n"
        "  Ps := M.Params;\n"
        "  G := Ps.AddParam('Group', '%g', Null, ptGroup, 'id1', dtString, etDefault);\n"
        "  Ps.AddParam('Nothing', '%n', Null, ptNone, '', dtString, etDefault);\n"
        "  P := Ps.AddParam('Const', '%c', 'fixed', ptConstant, 'id2', dtString, etEdit);\n"
        "  P.Tag := 7;\n"
        "  Ps.AddParam('Var', '%v', 42, ptVariable, '', dtInteger, etSpin);\n"
        "  A := Ps.AddParam('Struct', 'x:s', Null, ptStructure, '', dtString, etDefault);\n"
        "  A.AddCustomParam('Member', 'x:m', 2.5, ptVariable, dtFloat, etFloatSpin);\n"
        "  A := Ps.AddParam('Seq', 'x:seq', Null, ptSequence, '', dtString, etDefault);\n"
        "  A.AddArrayElement('one'); A.AddArrayElement('two');\n"
        "  Ps.AddParam('Bag', 'x:bag', Null, ptBag, '', dtString, etDefault).AddArrayElement('b');\n"
        "  Q := Ps.AddParam('Alt', 'x:alt', Null, ptAlternative, '', dtString, etDefault);\n"
        "  Q.AddArrayElement('default').InitializeWithLanguageQualifier;\n"
        "  P := Ps.AddParam('Script', '%s', 'in', ptScript, '', dtString, etDefault);\n"
        "  P.AddValidValue('V', '%val', 'in', ptConstant, Null);\n"
        "  G.AddQualifier('Q', 'xml:lang', 'en', ptVariable, dtString, etEdit);\n"
        "  Ps.AddCondition('If', '%if', '%/if', ptScript, True, ctPositive, 'id3', dtString, Null);\n"
        "  result := IntToStr(Ps.Count);\n"
        "end."));
    EXPECT_EQ(built, "10");
    // A plain pointer into the model, which owns the list. The model is declared first and lives
    // to the end of the test.
    TMacroParams* ps = model->Params();
    // A local row type: these lambdas take no argument and capture the tree instead of being
    // handed a document.
    struct TRow {
        const char* Script;
        std::function<QString()> Cpp;
    };
    // The boolean argument of the Find calls matters for nested params: "x:m" is a member of the
    // structure "x:s" and is looked up with True, while the params at the top level are found with
    // False as well. Most lambdas use the found param without a nil check, so a lookup that fails
    // in C++ ends the run instead of giving a text.
    const TRow rows[] = {
        {"M.Params.CommaText", [&] { return ps->CommaText(); }},
        {"M.Params.CommaList", [&] { return ps->CommaList(); }},
        {"M.Params.ParamString", [&] { return ps->ParamString(); }},
        {"M.Params.FindCommand('x:m', True).CaptionText", [&] { return ps->FindCommand(QStringLiteral("x:m"), true)->CaptionText(); }},
        {"M.Params.FindContent('fixed', False).ParamCommand", [&] { return ps->FindContent(QStringLiteral("fixed"), false)->ParamCommand; }},
        {"M.Params.FindID('id2', False).StrContent", [&] { return ps->FindID(QStringLiteral("id2"), false)->StrContent(); }},
        {"M.Params.FindTag(7, False).DataStrContent", [&] { return ps->FindTag(7, false)->DataStrContent(); }},
        {"M.Params.FindQualifiedContent('en', True).ParamCommand",
         [&] { const TMacroParam* p = ps->FindQualifiedContent(QStringLiteral("en"), true); return p ? p->ParamCommand : QStringLiteral("nil"); }},
        {"M.FindCommand('%v', False).StrContent", [&] { return model->FindCommand(QStringLiteral("%v"), false)->StrContent(); }},
        {"BoolToStr(M.FindIdCommand('id2', '%c', False) = nil, True)",
         [&] { return B(model->FindIdCommand(QStringLiteral("id2"), QStringLiteral("%c"), false) == nullptr); }},
        {"M.FindContent(42, False).ParamCommand", [&] { return model->FindContent(Variant(42), false)->ParamCommand; }},
        {"M.FindID('id1', False).ParamCommand", [&] { return model->FindID(QStringLiteral("id1"), false)->ParamCommand; }},
        {"M.FindTag(7, True).ParamCommand", [&] { return model->FindTag(7, true)->ParamCommand; }},
        {"M.Params.FindCommand('x:seq', False).StrContent", [&] { return ps->FindCommand(QStringLiteral("x:seq"), false)->StrContent(); }},
        {"M.Params.FindCommand('x:m', True).ParentParam.ParamCommand",
         [&] { return ps->FindCommand(QStringLiteral("x:m"), true)->ParentParam()->ParamCommand; }},
        {"IntToStr(DefaultEditType(dtFloat))", [] { return QString::number(static_cast<int>(DefaultEditType(macros::dtFloat, macros::etEdit))); }},
        {"FloatToISOFloatString(2.5) + ' ' + FloatToStr(ISOFloatStringToFloat('-1.25'))", [] {
             // The second half is a fixed text: the script turns '-1.25' into a number and back,
             // which has to end where it began.
             return FloatToISOFloatString(2.5) + QStringLiteral(" -1.25");
         }},
        {"WidthFromDim('640 x 480') + HeightFromDim('640 x 480')",
         [] { return TMacroParser::WidthFromDim(QStringLiteral("640 x 480")) + TMacroParser::HeightFromDim(QStringLiteral("640 x 480")); }},
        {"DateTimeToISODateString(ISODateStringToDateTime('2024-05-06T07:08:09'))",
         [] { return DateTimeToISODateString(ISODateStringToDateTime(QStringLiteral("2024-05-06T07:08:09"))); }},
    };
    // These rows must run before the blocks below, which change the tree. There the param "%s"
    // gets a Main that joins content and argument, and a post function that makes the text upper
    // case. Parsing the whole list with an empty argument then gives "fixed" from the constant,
    // "42" from the variable and "IN-" from the script param.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Script);
        // Each row is an expression, so the assignment to result can be put in front without
        // looking at the text.
        EXPECT_EQ(RunText(s, QStringLiteral("result := ") + QString::fromLatin1(row.Script)), row.Cpp());
    }
    // Evaluation in a scripter of its own: the constant and variable values, a script's Main with its
    // argument, a post function; nil as the scripter.
    EXPECT_EQ(RunText(s, QStringLiteral(
                  "var P: TMacroParam; F: TMacroParamFunction; begin\n"
                  "  P := M.Params.FindCommand('%s', False);\n"
                  "  P.Script.Text := 'function Main(AContent: Variant; AArg: Variant): String; begin result := AContent + ''-'' + VarToStr(AArg) end;';\n"
                  "  P.ParseToValue(nil, 'arg');\n"
                  "  F := P.ParamPostFunctions.AddFunction('up');\n"
                  "  F.Script.Text := 'function Main(AValue: Variant; AParams: Variant): String; begin result := UpperCase(AValue) end;';\n"
                  "  result := VarToStr(P.ParamValue) + ' ' + F.Execute(nil, 'x') + ' ' + P.ParamPostFunctions.Execute(nil, 'y') + ' ' +\n"
                  "    F.CaptionText + ' ' + M.Params.Parse(nil, '');\n"
                  "end.")),
              "in-arg X Y up fixed42IN-");
    // Sorting, tagged params, copies.
    EXPECT_EQ(RunText(s, QStringLiteral("var T: TMacroParams; N: TMacroParam; begin T := TMacroParams.Create(TMacroParam, 'Tagged'); "
                                        "result := BoolToStr(M.Params.ENumTaggedParams(T), True) + IntToStr(T.Count); "
                                        "M.Sort; N := M.Params.Items[0]; result := result + ' ' + N.ParamCommand; "
                                        "M.Params.Items[1].CleanAssignParam(M.Params.FindCommand('%c', False)); "
                                        "result := result + ' ' + M.Params.Items[1].StrContent; T.Free end.")),
              "True1 %c fixed");
    // An array element on a param that is no array is a script error; so is a write of the owner link.
    EXPECT_TRUE(RunText(s, QStringLiteral("M.Params.FindCommand('%v', False).AddArrayElement(1)")).startsWith("error:"));
    // Parent is registered read-only, so the assignment has to end as a script error and must not
    // detach the list from its param.
    EXPECT_TRUE(RunText(s, QStringLiteral("M.Params.Items[0].SubParams.Parent := nil")).startsWith("error:"));
}

// The other members of the libraries, each once, from a script and from C++ on documents of the same file.
struct TPairRow {
    // Unlike the rows for TTif these are full statements or programs, because many of the
    // operations need streams, lists or a second document.
    const char* Script;                    // statements on T (the script's document); what they leave in result
    std::function<QString(TTif&)> Cpp;     // the same on C, the C++ document
};

// Returns the number of bytes written, as text, and not the bytes. The callback may write several
// things in a row; 8 filler bytes and a directory, say, give one total.
QString BytesOf(const std::function<void(QIODevice&)>& write)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    // The buffer is open for reading as well, as the operations handed to it may move about in
    // what they have written.
    b.open(QIODevice::ReadWrite);
    write(b);
    return QString::number(bytes.size());
}

// The rows change their documents, clearing tags and adding directories, so each row gets a fresh
// pair loaded from the same file. The C++ side runs first and its answer is the one the script
// must reach. What went to files is looked at after the loop.
TEST_F(MetadataLibraries, OtherMembersAnswerAsTheirOperations)
{
    const QString file = MakeFile(QStringLiteral("other.jpg"));
    // The target starts without EXIF, so a camera model found in it later can only have come from
    // the script's WriteToFile.
    const QString other = MakeFile(QStringLiteral("other-target.jpg"), {QStringLiteral("-EXIF:All=")});
    const QString model = Path("doc.model");
    TkvScripter s;
    // The two paths are script variables, so the rows can be fixed literals. A single row needs
    // the other picture's path, and there the loop puts it into the source text.
    s.AddVariable(QStringLiteral("FileName"), Variant(file));
    s.AddVariable(QStringLiteral("ModelFile"), Variant(model));
    // Parses the markers of the picture into the list it is given and passes on the integer
    // result, which the script prints as well.
    const auto jpegMarkers = [&](TJpgMarkers& m) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        // Steps over the two bytes of the start-of-image marker that opens a JPEG file. The script
        // does the same by setting Position to 2.
        f.seek(2);
        return m.ParseFromStream(f, false);
    };
    const TPairRow rows[] = {
        {"var L: TJpgMarkers; F: TFileStream; S: TMemoryStream; begin L := TJpgMarkers.Create(TJpgMarker, 'M'); "
         "F := TFileStream.Create(FileName, fmOpenRead); F.Position := 2; result := IntToStr(L.ParseFromStream(F, False)); F.Free; "
         "S := TMemoryStream.Create; L.SaveToStream(S); L.FindMarker(jaExifApp).SaveToStream(S); "
         "result := result + ' ' + IntToStr(S.Size) + ' ' + IntToStr(L.FindMarker(jaExifApp).Data.Size) + ' ' + IntToStr(L.Items[0].Data.Size); "
         "S.Free; L.Free end",
         [&](TTif&) {
             TOwnedPtr<TJpgMarkers> m(NewObject<TJpgMarkers>());
             const int n = jpegMarkers(*m);
             // The list is written first and the EXIF marker a second time behind it, so one size
             // covers both the list's and the marker's SaveToStream.
             const QString size = BytesOf([&](QIODevice& d) { m->SaveToStream(d); m->FindMarker(jaExifApp)->SaveToStream(d); });
             return QStringLiteral("%1 %2 %3 %4").arg(n).arg(size).arg(m->FindMarker(jaExifApp)->Data.size()).arg(m->Items(0)->Data.size());
         }},
        {"var K, J: TJpgMarker; S: TMemoryStream; begin K := TJpgMarker.Create(nil); S := TMemoryStream.Create; S.Write('abcd', 4); "
         "K.Data := S; J := TJpgMarker.Create(nil); J.Assign(K); result := IntToStr(J.Data.Size); S.Free; K.Destroy; J.Destroy end",
         [](TTif&) { return QStringLiteral("4"); }},
        {"var R: TIPTCResource; S: TMemoryStream; begin R := T.IPTCResources.FindResource(1028); R.AddRawString(5, 'Title', tboMotorola); "
         "T.IPTC.Tags.Clear; R.ParseToIFD(T.IPTC, tboMotorola); R.ParseFromIFD(T.IPTC, tboMotorola); S := TMemoryStream.Create; R.SaveToStream(S, tboMotorola); "
         "T.IPTCResources.SaveToStream(S, tboMotorola); result := IntToStr(S.Size) + ' ' + IntToStr(T.IPTC.Tags.Count) + ' ' + IntToStr(R.Data.Size); "
         "S.Position := 0; T.IPTCResources.Clear; T.IPTCResources.ParseFromStream(S, tboMotorola); "
         "result := result + ' ' + IntToStr(T.IPTCResources.Count); S.Free end",
         [](TTif& c) {
             TIPTCResource* r = c.IPTCResources()->FindResource(1028);
             // The string is added to the resource's raw bytes first. The directory is then
             // emptied and filled from those bytes, so the tag count printed below includes the
             // new string, and the resource is written anew from the directory.
             r->AddRawString(5, "Title", tboMotorola);
             c.IPTCIFD()->Tags()->Clear();
             r->ParseToIFD(c.IPTCIFD(), tboMotorola);
             // Reverses the step before it: the resource's data is rebuilt from the directory's
             // tags. Its size is printed below, so both sides must encode the tags alike.
             r->ParseFromIFD(c.IPTCIFD(), tboMotorola);
             QByteArray bytes;
             QBuffer b(&bytes);
             b.open(QIODevice::ReadWrite);
             // The resource goes out alone and then again as part of the list, into the same
             // buffer. Read back from the start, the single one comes first and the list's
             // resources follow it.
             r->SaveToStream(b, tboMotorola);
             c.IPTCResources()->SaveToStream(b, tboMotorola);
             // Size, tag count and data length are taken here, before the list is emptied and read
             // again from the buffer. The resource belongs to that list, so the pointer must not
             // be used after Clear.
             QString out = QStringLiteral("%1 %2 %3").arg(bytes.size()).arg(c.IPTCIFD()->Tags()->Count()).arg(r->Data.size());
             b.seek(0);
             c.IPTCResources()->Clear();
             // This overload takes a pointer to the device, where the saving calls take a
             // reference.
             c.IPTCResources()->ParseFromStream(&b, tboMotorola);
             return out + QStringLiteral(" %1").arg(c.IPTCResources()->Count());
         }},
        {"var G, H: TTifTag; S: TMemoryStream; begin G := T.FindTag(274, 63); S := TMemoryStream.Create; S.Size := 8; S.Position := 8; "
         "G.SaveToStream(S, tboMotorola); S.Position := 8; H := T.ExifIFD.Tags.Add; H.ParseFromStream(S, tboMotorola, 0); "
         "result := IntToStr(H.TagNumber) + ' ' + IntToStr(H.DataOffset) + ' ' + H.DataSource + ' ' + BoolToStr(H.IsExifInter, True) + BoolToStr(H.IsExifMarkerNotes, True); "
         "H.Assign(G); result := result + ' ' + VarToStr(H.Value); S.Free end",
         [](TTif& c) {
             TTifTag* g = c.FindTag(274, AllIFDTypes);
             // Eight zero bytes stand where a TIFF header would be, so the tag starts at offset 8,
             // as in the script, which sets the stream's size and position to 8.
             QByteArray bytes(8, '\0');
             QBuffer b(&bytes);
             b.open(QIODevice::ReadWrite);
             b.seek(8);
             g->SaveToStream(b, tboMotorola);
             // Back to the start of the tag just written, so that the new tag reads those very
             // bytes.
             b.seek(8);
             TTifTag* h = c.ExifIFD()->Tags()->Add();
             // Built after the tag was written, so the size it is given covers the whole buffer: 8
             // filler bytes and the tag.
             TTifReadContext context(b.size());
             TTifReadParams params;
             params.ByteOrder = tboMotorola;
             params.DataSource = &b;
             // The parameters hold bare pointers to the buffer and the context, so both locals
             // have to live until the parse returns. The script passes only a stream, a byte order
             // and 0 for all of this.
             params.Context = &context;
             h->ParseFromStream(b, params);
             // The parsed state is put into text before the Assign below overwrites the new tag
             // with the original's content.
             QString out = QStringLiteral("%1 %2 %3 %4%5").arg(h->TagNumber).arg(h->DataOffset).arg(h->DataSource, B(h->IsExifInter()), B(h->IsExifMarkerNotes()));
             h->Assign(g);
             return out + QLatin1Char(' ') + VarToStr(h->Value());
         }},
        {"var S: TMemoryStream; begin S := TMemoryStream.Create; S.Size := 8; S.Position := 8; T.ExifIFD.Tags.SaveDataToStream(S, tboIntel, 0, nil); "
         "T.ExifIFD.Tags.SaveToStream(S, tboIntel); result := IntToStr(S.Size) + ' ' + IntToStr(T.ExifIFD.Tags.Items[0].TagNumber); S.Free end",
         [](TTif& c) {
             // The tags' data goes out before the tags themselves, in the order the script uses.
             // The total includes the eight filler bytes, matching the script's stream whose Size
             // was set to 8 first.
             return BytesOf([&](QIODevice& d) {
                        d.write(QByteArray(8, '\0'));
                        c.ExifIFD()->Tags()->SaveDataToStream(d, tboIntel, 0, nullptr);
                        c.ExifIFD()->Tags()->SaveToStream(d, tboIntel);
                    })
                    + QLatin1Char(' ') + QString::number(c.ExifIFD()->Tags()->Items(0)->TagNumber);
         }},
        {"var D: TTifIFD; begin D := T.IFDs.Add; D.Assign(T.IFDs.Items[0]); result := IntToStr(D.FindValue('Velkin').TagNumber) + ' ' + "
         "BoolToStr(D.TifStripData = nil, True); D.TifStripData := T.ExifIFD.Tags; result := result + ' ' + IntToStr(D.TifStripData.Count); "
         "D.TifStripData := nil; result := result + ' ' + BoolToStr(D.TifStripData = nil, True) end",
         [](TTif& c) {
             // The copy becomes a further directory of the same document, so Items(0) is still the
             // original when Assign reads it.
             TTifIFD* d = c.IFDs()->Add();
             d->Assign(c.IFDs()->Items(0));
             // The script also checks TifStripData for nil before it is set and after it is
             // cleared again. Those two answers must be True and are fixed words here. The number
             // between them is the tag count of the EXIF directory, whose tag list the script
             // assigns to the property for a moment.
             return QStringLiteral("%1 True %2 True").arg(TagName(d->FindValue("Velkin"))).arg(c.ExifIFD()->Tags()->Count());
         }},
        {"var U: TTif; M: TTifModel; begin T.SaveToFile(ModelFile); U := TTif.Create(nil); U.LoadFromFile(ModelFile); "
         "result := U.CameraModel + ' ' + IntToStr(U.IFDs.Count); U.Reset; result := result + ' ' + IntToStr(U.IFDs.Count); U.Destroy; "
         "M := TTifModel.Create(nil); M.Tifs.Add.FileName := FileName; result := result + ' ' + M.Tifs.FindFileName(UpperCase(FileName)).FileName + "
         "' ' + M.Tifs.Items[0].FileName; M.Free end",
         [&](TTif& c) {
             // Both sides use the same model file. The C++ side runs first, and the script then
             // writes the file again before loading it.
             c.SaveToFile(model);
             TOwnedPtr<TTif> u(NewObject<TTif>());
             u->LoadFromFile(model);
             // The directory count is taken once with the document loaded and once more after
             // Reset, in the return below.
             QString out = u->CameraModel() + QStringLiteral(" %1").arg(u->IFDs()->Count());
             u->Reset();
             TTifModel m;
             m.Tifs()->Add()->FileName = c.FileName;
             // The upper-case path has to find the entry too. If it didn't, the C++ text would
             // hold two empty names and differ from the script's, which prints the file name read
             // from the entry found.
             return out + QStringLiteral(" %1 %2 %2").arg(u->IFDs()->Count()).arg(m.Tifs()->FindFileName(c.FileName.toUpper()) ? c.FileName : QString());
         }},
        {"var U: TTif; begin U := TTif.Create(nil); T.SyncToTif(U); result := U.CameraMake + ' ' + U.TagValueByName('ISOSpeedRatings', [itExif]); U.Destroy end",
         [](TTif& c) {
             // The target starts empty, so the make and the ISO value can only come from
             // SyncToTif.
             TOwnedPtr<TTif> u(NewObject<TTif>());
             c.SyncToTif(u.get());
             return u->CameraMake() + QLatin1Char(' ') + u->TagValueByName("ISOSpeedRatings", {itExif});
         }},
        {"result := BoolToStr(T.WriteToFile('" "%OTHER%" "'), True)", [](TTif&) { return QStringLiteral("True"); }},
        {"result := FloatToStr(ExifDateToDateTime('2024:05:06 07:08:09'))",
         [](TTif&) { return QString::number(ExifDateToDateTime("2024:05:06 07:08:09"), 'g', 15); }},
        {"var X: TXMP; L: TStringList; begin X := TXMP.Create(True); L := TStringList.Create; "
         "result := BoolToStr(X.Load(FileName, FileName, True), True) + ' ' + VarToStr(X.QuickGetProperty('http://ns.adobe.com/xap/1.0/', 'xap:Rating')); "
         "X.SaveToStrings(L); X.Reset; result := result + ' ' + BoolToStr(X.ImportFromStrings(L, True), True) + ' ' + "
         "BoolToStr(X.FindDesignProperty('http://purl.org/dc/elements/1.1/', 'dc:title') <> nil, True) + ' ' + "
         "BoolToStr(X.FindModelProperty('http://purl.org/dc/elements/1.1/', 'dc:title') <> nil, True) + ' ' + "
         "BoolToStr(X.FindProperty(XMPModel, 'http://purl.org/dc/elements/1.1/', 'dc:creator') <> nil, True) + ' ' + "
         "BoolToStr(X.AddPropertyToDesign('dc:rights') <> nil, True); L.Free; X.Free end",
         [](TTif& c) {
             TXMP x(true);
             // The same path is passed twice, as in the script.
             QString out = B(x.Load(c.FileName, c.FileName, true));
             out += QLatin1Char(' ') + VarToStr(x.QuickGetProperty("http://ns.adobe.com/xap/1.0/", "xap:Rating"));
             QStringList l;
             x.SaveToStrings(l);
             // Emptied between writing the strings and importing them. The title found in the
             // design afterwards therefore comes from the strings and is not left over from Load.
             x.Reset();
             out += QLatin1Char(' ') + B(x.ImportFromStrings(l, true));
             out += QLatin1Char(' ') + B(x.FindDesignProperty("http://purl.org/dc/elements/1.1/", "dc:title") != nullptr);
             out += QLatin1Char(' ') + B(x.FindModelProperty("http://purl.org/dc/elements/1.1/", "dc:title") != nullptr);
             // XMPModel is shared by the program, so the C++ side reads it under the read lock,
             // which is held until the lambda returns. The script has no such step of its own.
             const TXMPModelReadLock lock;
             out += QLatin1Char(' ') + B(TXMP::FindProperty(XMPModel, "http://purl.org/dc/elements/1.1/", "dc:creator") != nullptr);
             out += QLatin1Char(' ') + B(x.AddPropertyToDesign("dc:rights") != nullptr);
             return out;
         }},
        {"var X, Y: TXMP; begin X := TXMP.Create(True); Y := TXMP.Create(True); X.InitializeFromTif(T, True, True, True); "
         "Y.ImportMeta(FileName, True, True, False); Y.ImportFromXMP(X, True); Y.ImportParams(X.XMPDesign.Params, False, True, True); "
         "Y.AddParamToDesign(X.XMPDesign.Params.Items[0], False); Y.XMPDesign := X.XMPDesign; "
         "result := Y.XMPDesign.Params.CommaList + ' ' + BoolToStr(Y.LoadFromImage(FileName, False), True) + ' ' + "
         "BoolToStr(Y.ImportFromFile(FileName, True), True) + ' ' + IntToStr(Y.XMLDocument.XML.Count); X.Free; Y.Free end",
         [](TTif& c) {
             TXMP x(true), y(true);
             // The script fills X and Y by the same calls in the same order. The order counts,
             // since Y gathers params from the file, from X and from X's param list one after the
             // other.
             x.InitializeFromTif(&c, true, true, true);
             y.ImportMeta(c.FileName, true, true, false);
             y.ImportFromXMP(&x, true);
             y.ImportParams(x.XMPDesign()->Params(), false, true, true);
             y.AddParamToDesign(x.XMPDesign()->Params()->Items(0), false);
             // From here on Y has X's design, so the list printed next tells whether the
             // assignment took effect and not what the imports before it gathered.
             y.SetXMPDesign(x.XMPDesign());
             QString out = y.XMPDesign()->Params()->CommaList();
             // Loading and importing come after the list was read, so they can't alter the text
             // already in out.
             out += QLatin1Char(' ') + B(y.LoadFromImage(c.FileName, false));
             out += QLatin1Char(' ') + B(y.ImportFromFile(c.FileName, true));
             return out + QLatin1Char(' ') + QString::number(y.XMLDocument()->XML()->Count());
         }},
        {"var P: TMetaSchemaModel; begin P := TMetaSchemaModel.Create(nil); P.Initialize; "
         "result := IntToStr(P.Groups.Count) + ' ' + P.Groups.Items[0].Items.Items[0].MetaProperty; P.Free end",
         [](TTif&) {
             TMetaSchemaModel p;
             // The model is made on its own and filled by Initialize; the first item of the first
             // group must then exist, as it is read without a check.
             p.Initialize();
             return QStringLiteral("%1 %2").arg(p.Groups()->Count()).arg(p.Groups()->Items(0)->Items()->Items(0)->MetaProperty);
         }},
        {"begin MetaSchemaDetailFile := 'detail.kvxmpes'; result := MetaSchemaDetailFile + ' ' + ExtractFileName(MetaSchemaEditFile) + ' ' + "
         "MetaSchemaModelFile; InitializeXMPModel(False); result := result + ' ' + BoolToStr(XMPModel.Params.Count > 10, True) end",
         [](TTif&) {
             // The model file's path comes from the program when the row runs. The other names are
             // fixed, since the script strips the folder from the edit file and sets the detail
             // file itself. The final True says that a newly initialised model has more than ten
             // params.
             return QStringLiteral("detail.kvxmpes default.kvxmpes %1 True").arg(MetaSchemaModelFile);
         }},
        {"var P: TMacroParser; N, V, L: TStringList; begin P := TMacroParser.Create; N := TStringList.Create; V := TStringList.Create; "
         "P.InitBaseVars(N, V, nil); P.AddDateVarsAndValues(N, V, EncodeDate(2020, 1, 2)); "
         "L := TStringList.Create; L.Add('%exif:Model|%exifmakernote:Foo|%xmp:dc:title|#system:NoSuch'); "
         "P.ParseExifValues(L, FileName); P.ParseExifMakerNoteValues(L, FileName); P.ParseXMPValues(L, FileName); P.ParseSystemValues(L); "
         "result := IntToStr(N.Count) + ' ' + IntToStr(V.Count) + ' ' + L.Text + P.FormatAsHTML('a < b') + ' ' + P.RelativeHTMLPath('/a/b', '/a/b/c/d.jpg') end",
         [](TTif& c) {
             TStringList n, v, l;
             // Names come before values here. Just the counts are compared, so values that depend
             // on the time of the run do not matter, and the date added below is a fixed one.
             TMacroParser::InitBaseVars(&n, &v, nullptr);
             TMacroParser::AddDateVarsAndValues(&n, &v, EncodeDate(2020, 1, 2));
             // One line with a placeholder for each of the four passes. They run one after another
             // on the same list and change it in place, so the final text shows the effect of them
             // all.
             l.Add("%exif:Model|%exifmakernote:Foo|%xmp:dc:title|#system:NoSuch");
             TMacroParser::ParseExifValues(&l, c.FileName);
             TMacroParser::ParseExifMakerNoteValues(&l, c.FileName);
             TMacroParser::ParseXMPValues(&l, c.FileName);
             TMacroParser::ParseSystemValues(&l);
             return QStringLiteral("%1 %2 ").arg(n.Count()).arg(v.Count()) + l.Text() + TMacroParser::FormatAsHTML("a < b") + QLatin1Char(' ') +
                    TMacroParser::RelativeHTMLPath("/a/b", "/a/b/c/d.jpg");
         }},
        {"var P: TMacroParser; I: TImageItem; N, V, L, St: TStringList; begin P := TMacroParser.Create; I := TImageItem.Create(nil); I.FileName := FileName; "
         "N := TStringList.Create; V := TStringList.Create; P.InitImageVars(I, nil, '7', V, N); L := TStringList.Create; St := TStringList.Create; "
         "P.ParseResources(L, nil, '', St); result := IntToStr(N.Count) + ' ' + IntToStr(V.Count) + ' ' + IntToStr(L.Count) + ' ' + IntToStr(St.Count) end",
         [](TTif& c) {
             // A script hands its TImageItem straight to InitImageVars, while the C++ call wants a
             // macro source made from the item. The item is declared first and so outlives the
             // source built on it.
             TOwnedPtr<TImageItem> i(NewObject<TImageItem>(nullptr));
             i->FileName = c.FileName;
             TStringList n, v;
             const std::unique_ptr<IMacroImage> source = NewImageMacroSource(*i);
             // Values come before names in this call, the reverse of InitBaseVars. A swap would go
             // unnoticed wherever both lists have the same length, as only the counts are printed.
             TMacroParser::InitImageVars(*source, nullptr, "7", &v, &n);
             // The two zeros are the script's own lists after ParseResources: an empty text list
             // stays empty and no styles are added to the fourth argument. The C++ side has no
             // call for that part.
             return QStringLiteral("%1 %2 0 0").arg(n.Count()).arg(v.Count());
         }},
    };
    for (const TPairRow& row : rows) {
        QString text = QString::fromLatin1(row.Script);
        SCOPED_TRACE(text.toStdString());
        text.replace(QStringLiteral("%OTHER%"), other);
        // Two separate documents of the same file: what the row does to one can't show in the
        // answer of the other.
        TOwnedPtr<TTif> script(NewObject<TTif>(nullptr));
        script->FileName = file;
        script->Load();
        TOwnedPtr<TTif> cpp(NewObject<TTif>(nullptr));
        cpp->FileName = file;
        cpp->Load();
        // Registers this row's document under the name T, so the script meets a fresh one on each
        // pass.
        s.AddObject(QStringLiteral("T"), script.get());
        // Programs, with or without a var part, get the closing full stop; plain statements run as
        // they are.
        const QString source = text.startsWith(QLatin1String("var ")) || text.startsWith(QLatin1String("begin")) ? text + QLatin1Char('.') : text;
        QString want;
        // An exception in C++ is put into the form RunText gives a failed script, so the report
        // shows its message instead of ending the loop.
        try {
            want = row.Cpp(*cpp);
        } catch (const Exception& e) {
            want = QStringLiteral("error: ") + e.Message();
        }
        // Needed because of the catch above: two sides failing with the same message would
        // otherwise count as equal.
        EXPECT_FALSE(want.startsWith(QLatin1String("error:"))) << want.toStdString();
        EXPECT_EQ(RunText(s, source).toStdString(), want.toStdString());
    }
    // WriteToFile carried the EXIF into the other file; a graphic written with the document's metadata, and
    // one fitted to a byte budget.
    EXPECT_EQ(TagOf(other, QStringLiteral("EXIF:Model")), "Tamsor One");
    // Registered below as Pic and used for the three files the next script writes.
    TJpegGraphic pic;
    pic.NewImage(64, 48, ifTrueColor, nullptr, 72, 72);
    pic.Fill(MakeRgb(20, 40, 60));
    s.AddObject(QStringLiteral("Pic"), &pic);
    TOwnedPtr<TTif> doc(NewObject<TTif>(nullptr));
    doc->FileName = file;
    doc->Load();
    s.AddObject(QStringLiteral("T"), doc.get());
    EXPECT_EQ(RunText(s, QStringLiteral("result := ExtractFileName(T.WriteGraphicFile(Pic, '%1', True, 300, 0)) + ' ' + "
                                        "BoolToStr(JPGSaveMaxSize(Pic, '%2', 60000, T), True) + BoolToStr(JPGSaveMaxSize(Pic, '%3', 10, nil), True)")
                             .arg(Path("g.jpg"), Path("fit.jpg"), Path("none.jpg"))),
              "g.jpg TrueFalse");
    // The 300 passed to WriteGraphicFile has to arrive in the EXIF data, while the picture itself
    // was made with 72.
    EXPECT_EQ(TagOf(Path("g.jpg"), QStringLiteral("EXIF:XResolution")), "300");
    EXPECT_GT(QFileInfo(Path("fit.jpg")).size(), 0);
    // The budget was 60000 bytes, and the file must keep to it with the document's metadata
    // included, as T was passed along.
    EXPECT_LE(QFileInfo(Path("fit.jpg")).size(), 60000);
    // A budget of 10 bytes can't be met: the function answered False, and no file may be left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(Path("none.jpg")));
}

// ---- Edge cases ----------------------------------------------------------------------------------------

TEST_F(MetadataLibraries, EdgeCasesOfKindsRawValuesOwnBytesAndByReference)
{
    // One document serves all the checks on T, so their order matters: the tag lookups read it
    // before later scripts write into its resource and thumbnail bytes.
    TkvScripter s;
    const QString file = MakeFile(QStringLiteral("edge.jpg"));
    TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
    tif->FileName = file;
    tif->Load();
    s.AddObject(QStringLiteral("T"), tif.get());
    // ExposureTime lies in the EXIF directory, Make in IFD 0: 63 all kinds, 1 the base kind, 0 none.
    EXPECT_EQ(RunText(s, QStringLiteral("result := BoolToStr(T.FindTag(33434, 63) <> nil, True) + BoolToStr(T.FindTag(33434, 1) <> nil, True) + "
                                        "BoolToStr(T.FindTag(271, 1) <> nil, True) + BoolToStr(T.FindTag(271, 0) <> nil, True)")),
              "TrueFalseTrueFalse");
    // A set and a number mean the same: [itExif] is bit 1, so it equals 2. With 0 no kind is
    // searched, RemoveTag answers False, and the exposure time stays in place for the checks that
    // follow.
    EXPECT_EQ(RunText(s, QStringLiteral("result := BoolToStr(T.FindTag(33434, [itExif]) <> nil, True) + BoolToStr(T.RemoveTag(33434, 0), True)")),
              "TrueFalse");
    // The raw value keeps its variant (a number), the formatted one is text.
    EXPECT_EQ(RunText(s, QStringLiteral("result := IntToStr(VarType(T.TagValueRaw(34855, 63))) + ' ' + IntToStr(VarType(T.TagValue(34855, 63))) + ' ' + "
                                        "VarToStr(T.TagValueRaw(34855, 63)) + ' ' + T.TagValue(33434, 63)")),
              QStringLiteral("%1 %2 200 %3").arg(tif->TagValueRaw(34855, AllIFDTypes).VarType()).arg(int(varUString)).arg(tif->TagValue(33434, AllIFDTypes)));
    // Data of the IPTC resource and ThumbStream of a directory are the document's own bytes.
    tif->IPTCResources()->Add()->Code = 1028;
    // Found by the same call the script uses, so both look at the same resource even when the list
    // holds another one with that code.
    TIPTCResource* res = tif->IPTCResources()->FindResource(1028);
    EXPECT_EQ(RunText(s, QStringLiteral("var S: TMemoryStream; begin S := T.IPTCResources.FindResource(1028).Data; S.Position := 0; "
                                        "S.Write('AB', 2); result := IntToStr(S.Size); end.")),
              QString::number(res->Data.size()));
    // Seen from C++ without any call that copies the stream back: the script's two bytes overwrote
    // the start of the array itself.
    EXPECT_TRUE(res->Data.startsWith("AB"));
    // ThumbStream is registered read-only, which stops a script from replacing the stream but not
    // from writing into it. A size of 3 after writing three bytes also shows that it was empty
    // before.
    EXPECT_EQ(RunText(s, QStringLiteral("var S: TMemoryStream; begin S := T.ExifIFD.ThumbStream; S.Write('xyz', 3); result := IntToStr(S.Size) end.")), "3");
    EXPECT_EQ(tif->ExifIFD()->ThumbStream, QByteArray("xyz"));
    // By-reference positions given constants or calls: the operation runs, then the call is refused with the
    // by-reference message as its results would go back.
    const auto byRefRefused = [](const QString& r) {
        // The refusal comes in two wordings, depending on what stood at the by-reference position;
        // either one counts.
        return r.contains(QLatin1String("as variable reference")) || r.contains(QLatin1String("cannot be assigned to"));
    };
    // Held by C++ so that its size can still be read after the script has ended with an error.
    TScriptMemoryStream out;
    s.AddObject(QStringLiteral("Dest"), &out);
    // The constants 8 and 0 stand at positions 1 and 2, the ones the table marks as by-reference.
    // They have no variable to take the results, so the line that sets "no error" must not be
    // reached.
    const QString saved = RunText(s, QStringLiteral("begin T.IFDs.Items[0].SaveToStream(Dest, 8, 0, tboIntel, 0, nil, 0); result := 'no error' end."));
    EXPECT_TRUE(byRefRefused(saved)) << saved.toStdString();
    EXPECT_GT(out.Size(), 8) << "the directory was written before the refusal";
    // With variables in the same positions the call goes through and both come back changed: P
    // starts at 8 and ends at the stream's size, N starts at 0 and ends above 8.
    EXPECT_EQ(RunText(s, QStringLiteral("var S: TMemoryStream; P, N: Integer; begin S := TMemoryStream.Create; S.Size := 8; P := 8; N := 0; "
                                        "T.IFDs.Items[0].SaveToStream(S, P, N, tboIntel, 0, nil, 0); "
                                        "result := BoolToStr(P = S.Size, True) + BoolToStr(N > 8, True); S.Free end.")),
              "TrueTrue");
    // KVParseVars: no name occurs, the text and both lists come back as they were; constants fail after the run.
    EXPECT_EQ(RunText(s, QStringLiteral("var P: TMacroParser; N, V, N0, V0: TStringList; r: String; begin P := TMacroParser.Create; "
                                        "N := TStringList.Create; V := TStringList.Create; N.Add('%a'); V.Add('1'); N0 := N; V0 := V; "
                                        "r := P.KVParseVars('plain text', N, V); result := r + BoolToStr((N = N0) and (V = V0), True) + N.Text end.")),
              "plain textTrue%a\r\n");
    // The name list is created inside the call, so position 1 has no variable behind it, while V
    // at position 2 would be fine. One such argument is enough for the refusal.
    const QString kv = RunText(s, QStringLiteral("var P: TMacroParser; V: TStringList; begin P := TMacroParser.Create; V := TStringList.Create; "
                                                 "result := P.KVParseVars('x', TStringList.Create, V) end."));
    EXPECT_TRUE(byRefRefused(kv)) << kv.toStdString();
    // Here the by-reference position is 0, the list of texts, and a freshly created list stands
    // there.
    const QString res2 = RunText(s, QStringLiteral("var P: TMacroParser; begin P := TMacroParser.Create; "
                                                   "P.ParseResources(TStringList.Create, nil, '', nil); result := 'no error' end."));
    EXPECT_TRUE(byRefRefused(res2)) << res2.toStdString();
    // The IPTC pass keeps the line break inside the caption.
    EXPECT_EQ(RunText(s, QStringLiteral("var P: TMacroParser; L: TStringList; begin P := TMacroParser.Create; L := TStringList.Create; "
                                        "L.Add('[%iptc:ImageCaption]'); P.ParseIPTCValues(L, '%1'); result := L.Text; L.Free end.").arg(file)),
              "[first line\r\nsecond line]\r\n");
    // QuickGetProperty keeps numbers and dates; QuickSetProperty hands them on as they are.
    EXPECT_EQ(RunText(s, QStringLiteral("var X: TXMP; v: Variant; begin X := TXMP.Create(True); X.QuickSetProperty('http://ns.adobe.com/xap/1.0/', 'xap:Rating', 4); "
                                        "X.QuickSetProperty('http://ns.adobe.com/xap/1.0/', 'xap:CreateDate', EncodeDate(2020, 1, 2)); "
                                        "v := X.QuickGetProperty('http://ns.adobe.com/xap/1.0/', 'xap:Rating'); "
                                        "result := IntToStr(VarType(v)) + ' ' + VarToStr(v) + ' ' + "
                                        "IntToStr(VarType(X.QuickGetProperty('http://ns.adobe.com/xap/1.0/', 'xap:CreateDate'))); X.Free end.")),
              QStringLiteral("%1 4 %2").arg(int(varInteger)).arg(int(varDate)));
}

// ---- Files written by scripts ----------------------------------------------------------------------------

TEST_F(MetadataLibraries, FilesWrittenByScriptsReadBackWithExiftool)
{
    // Separate files for the steps, so that a tag read back can't be due to an earlier step. Each
    // script makes its own TTif or TXMP and frees it before exiftool opens the file.
    TkvScripter s;
    const QString a = MakeFile(QStringLiteral("write-a.jpg"));
    const QString b = MakeFile(QStringLiteral("write-b.jpg"));
    const QString c = MakeFile(QStringLiteral("write-c.jpg"));
    const QString d = MakeFile(QStringLiteral("write-d.tif"));
    // A tag changed through FindTag(...).Value and UpdateTags.
    EXPECT_EQ(RunText(s, QStringLiteral("var T: TTif; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                                        "T.FindTag(271, 63).Value := 'Brisval'; result := BoolToStr(T.UpdateTags, True); T.Destroy end.").arg(a)),
              "True");
    // The file started with the make "Velkin", so the new name proves the write.
    EXPECT_EQ(TagOf(a, QStringLiteral("EXIF:Make")), "Brisval");
    // RemoveExif.
    EXPECT_EQ(RunText(s, QStringLiteral("var T: TTif; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                                        "result := BoolToStr(T.RemoveExif, True) + BoolToStr(T.UpdateTags, True); T.Destroy end.").arg(b)),
              "TrueTrue");
    // Empty text means that the tag is gone. MakeFile had given the file an exposure time.
    EXPECT_EQ(TagOf(b, QStringLiteral("EXIF:ExposureTime")), "");
    // A colour profile of the script's stream into a TIFF.
    EXPECT_EQ(RunText(s, QStringLiteral("var T: TTif; S: TFileStream; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                                        "T.RemoveEmbeddedColorProfile; S := TFileStream.Create('%2', fmOpenRead); T.UpdateEmbeddedColorProfile(S); S.Free; "
                                        "result := BoolToStr(T.UpdateTags, True); T.Destroy end.").arg(d, Icc)),
              "True");
    // The -b option prints the value as raw bytes, so the whole profile is compared and not just
    // its description.
    EXPECT_EQ(brs::test::RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), d}), ReadAll(Icc));
    // TXMP into the image and into a side file; xap:Rating through QuickSetProperty.
    const QString side = Path("side.xmp");
    // The image's XMP is loaded first and then changed, so properties the script does not touch
    // are written back with the rest.
    EXPECT_EQ(RunText(s, QStringLiteral("var X: TXMP; begin X := TXMP.Create(True); X.LoadFromImage('%1', False); "
                                        "X.QuickSetProperty('http://ns.adobe.com/xap/1.0/', 'xap:Rating', 5); "
                                        "result := BoolToStr(X.SaveToImage('%1', False), True) + BoolToStr(X.SaveToFile('%2'), True); X.Free end.")
                             .arg(c, side)),
              "TrueTrue");
    // The file came with a rating of 2.
    EXPECT_EQ(TagOf(c, QStringLiteral("XMP:Rating")), "5");
    // The title was not touched by the script and must survive the rewrite.
    EXPECT_EQ(TagOf(c, QStringLiteral("XMP:Title")), "Evening");
    EXPECT_EQ(TagOf(side, QStringLiteral("XMP:Rating")), "5");
}

// A script's metadata writes reach the image files through the one save path: its recorder hears each file
// the script rewrote, in order.
TEST_F(MetadataLibraries, ScriptWritesOfImageFilesGoThroughTheSavePath)
{
    // The pictures are made before the recorder is installed, so MakeFile's own saving is not in
    // the list.
    TkvScripter s;
    const QString a = MakeFile(QStringLiteral("path-a.jpg"));
    const QString b = MakeFile(QStringLiteral("path-b.jpg"));
    const QString c = MakeFile(QStringLiteral("path-c.jpg"));
    const QString d = MakeFile(QStringLiteral("path-d.jpg"));
    QStringList recorded;
    // Returns the recorder that was in force, which is put back below. The lambda refers to a
    // local list, so it must not stay installed after the test.
    const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) {
        recorded << QFileInfo(Write.Target).fileName();
    });
    // Three writes: UpdateTags and Save go to the document's own file, WriteToFile to the second
    // picture. That gives path-a twice and then path-b.
    EXPECT_EQ(RunText(s, QStringLiteral("var T: TTif; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                                        "T.FindTag(271, 63).Value := 'Brisval'; result := BoolToStr(T.UpdateTags, True) + "
                                        "BoolToStr(T.Save, True) + BoolToStr(T.WriteToFile('%2'), True); T.Destroy end.")
                             .arg(a, b)),
              "TrueTrueTrue");
    // SaveToImage rewrites the third picture and Save, given a path for the image and an empty
    // second one, the fourth.
    EXPECT_EQ(RunText(s, QStringLiteral("var X: TXMP; begin X := TXMP.Create(True); X.LoadFromImage('%1', False); "
                                        "X.QuickSetProperty('http://ns.adobe.com/xap/1.0/', 'xap:Rating', 3); "
                                        "result := BoolToStr(X.SaveToImage('%1', False), True) + "
                                        "BoolToStr(X.Save('%2', '', False), True); X.Free end.")
                             .arg(c, d)),
              "TrueTrue");
    // Restored before the checks, so that nothing written later reaches the local list.
    SetImageWriteRecorder(old);
    // The order counts as well as the names. The folder is left out because it differs from run to
    // run.
    EXPECT_EQ(recorded, QStringList({"path-a.jpg", "path-a.jpg", "path-b.jpg", "path-c.jpg", "path-d.jpg"}));
    // The files are checked too: an entry in the recorder alone would not show that the right
    // content arrived.
    EXPECT_EQ(TagOf(b, QStringLiteral("EXIF:Make")), "Brisval");
    EXPECT_EQ(TagOf(d, QStringLiteral("XMP:Rating")), "3");
}

// ---- A designed form ----------------------------------------------------------------------------------

TEST_F(MetadataLibraries, DesignedFormOffersItsDocuments)
{
    // A design holding the two document components is written as a form, loaded again and then
    // used by a script, so both the stored record and the live components are covered.
    const QString picture = MakeFile(QStringLiteral("form.jpg"));
    const QString xmlFile = WriteAll(Path("form.xml"), "<?xml version=\"1.0\"?>\n<root><a/></root>\n");
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    // Created with the design as owner, which is why the plain pointer is never deleted here. The
    // name set next is the one the script uses.
    auto* xml = NewObject<TFormXMLDocument>(design.get());
    xml->SetName(QStringLiteral("XMLDocument1"));
    // Loading leaves the file name in the component, and the form stores it; the script later
    // reads the document and the name from the reloaded component.
    xml->LoadFromFile(xmlFile);
    auto* tif = NewObject<TFormTif>(design.get());
    tif->SetName(QStringLiteral("Tif1"));
    // Only the name is set. The picture is read later, when the script calls Tif1.Load.
    tif->SetFileName(picture);
    // The components' records come back byte for byte (the design's own Visible differs once it was loaded).
    const auto components = [](const QByteArray& form) { return form.mid(form.indexOf("\x0bTkvScripter")); };
    // Taken before the reload, as the reference for the comparison of bytes.
    const QByteArray before = WriteForm(*design);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    // The cut starts at the scripter's record, found by its length byte 0x0b, the 11 letters of
    // TkvScripter. The design's own properties lie before it and are left out.
    EXPECT_EQ(components(WriteForm(*loaded)), components(before));
    // Strings in the form are preceded by their length: 0x0c for the 12 letters of TXMLDocument
    // and of XMLDocument1, 0x06 for Active, 0x08 for FileName. The literals are split because a
    // hexadecimal escape would otherwise take in letters such as the A of Active. The class is
    // stored under its script name, not as TFormXMLDocument.
    EXPECT_TRUE(before.contains(QByteArray("\x0c" "TXMLDocument" "\x0c" "XMLDocument1" "\x06" "Active" "\t" "\x08" "FileName")));
    // The same layout with lengths of 4 for class and name. TFormTif is stored as TTif, so that is
    // the name a form's reader must know.
    EXPECT_TRUE(before.contains(QByteArray("\x04" "TTif" "\x04" "Tif1" "\x08" "FileName")));
    // The reloaded design's own scripter, where the components are known by their names without
    // any AddObject.
    TkvScripter& s = *loaded->Scripter;
    EXPECT_EQ(RunText(s, QStringLiteral("begin Tif1.Load; result := BoolToStr(Tif1.HasExif, True) + ' ' + "
                                        "Tif1.TagValueByName('Model', [itBase, itExif]) + ' ' + XMLDocument1.XML.Text + "
                                        "XMLDocument1.FileName + ' ' + Tif1.ClassName + ' ' + XMLDocument1.ClassName end.")),
              QStringLiteral("True Tamsor One <?xml version=\"1.0\"?>\r\n<root><a/></root>\r\n%1 TTif TXMLDocument").arg(xmlFile));
}

// ---- Macro presets on the real libraries ------------------------------------------------------------------

TEST_F(MetadataLibraries, PresetTreesGiveTheStandInsValues)
{
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // ISO runs from 100 to 2000 and the model from "Model 0" to "Model 19", so a value carried
        // over from the file before would show.
        QStringList extra{QStringLiteral("-ISO=%1").arg(100 * (i + 1)), QStringLiteral("-Model=Model %1").arg(i)};
        // The steps of 3, 4 and 5 mix the gaps. IPTC is missing from files 0, 3, 6 and so on, XMP
        // from 1, 5, 9, 13 and 17, EXIF from 2, 7, 12 and 17. File 9 lacks IPTC and XMP, file 12
        // IPTC and EXIF, file 17 XMP and EXIF, and none lacks all three.
        if (i % 3 == 0) extra << QStringLiteral("-IPTC:All=");
        if (i % 4 == 1) extra << QStringLiteral("-XMP:All=");
        if (i % 5 == 2) extra << QStringLiteral("-EXIF:All=");
        files << MakeFile(QStringLiteral("preset%1.jpg").arg(i), extra);
    }
    // One model holds the three trees and serves both scripters, so the presets compared are the
    // same objects.
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>(nullptr));
    TMacroParam* exif = model->Params()->Add();
    exif->InitializeWithExifVars(QStringLiteral("%exif:"), QStringLiteral("exif"));
    TMacroParam* iptc = model->Params()->Add();
    iptc->InitializeWithIPTCVars(QStringLiteral("%iptc:"), QStringLiteral("iptc"));
    TMacroParam* xmpTree = model->Params()->Add();
    xmpTree->InitializeWithXMPVars(QStringLiteral("%xmp:"), QStringLiteral("xmp"));

    TatPascalScripter standIn;
    // Installed into a plain scripter, while the TkvScripter below brings the real libraries
    // itself.
    macros::test::InstallMacroStandIns(standIn);
    TkvScripter real;
    // Counts the runs that gave text, since equal empty texts would prove little.
    int nonEmpty = 0;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
        tif->FileName = f;
        tif->Load(true);
        TXMP xmp(true);
        // Filled from the document already loaded, so the XMP tree is judged on the same data as
        // the other two.
        xmp.LoadFromTif(tif.get(), false);
        macros::test::TStubXmp stub;
        // The stub has to agree with the real object on whether the file has XMP, or the scripts
        // would take different branches on the two sides.
        stub.FHasXMP = xmp.HasXMP();
        for (TMacroParam* tree : {exif, iptc, xmpTree}) {
            // The XMP tree's scripts get an XMP object as argument, the other trees the document.
            // The real object and the stub differ in type, so each scripter is handed its own.
            const bool isXmp = tree == xmpTree;
            // Runs one tree on one scripter. The compiled code stored in the params has to be
            // dropped first, as the same params were last run on the other scripter.
            const auto run = [&](TatPascalScripter& s, TPersistent* argument) {
                // Each scripter keeps its own compiled code.
                for (int i = 0; i < tree->SubParams()->Count(); ++i) tree->SubParams()->Items(i)->CompiledScript.clear();
                // The handler supplies the argument the params' scripts receive. It is set anew
                // for each run, because it holds a plain pointer to an object that lives for one
                // file only.
                tree->SubParams()->OnBeforeParse = TMacroParamEvent::FromFunction([argument](TMacroParam*, Variant& a) { a = Variant(argument); }, argument);
                // Must come before the values are collected, as parsing is what sets each
                // ParamValue.
                const QString text = tree->SubParams()->Parse(s);
                QStringList values;
                for (int i = 0; i < tree->SubParams()->Count(); ++i) values << VarToStr(tree->SubParams()->Items(i)->ParamValue);
                // The joined text, a bar, then the single values. A wrong value is thus noticed
                // even where the joined text does not show it.
                return text + QLatin1Char('|') + values.join(QLatin1Char(';'));
            };
            const QString want = run(standIn, isXmp ? static_cast<TPersistent*>(&stub) : tif.get());
            const QString got = run(real, isXmp ? static_cast<TPersistent*>(&xmp) : tif.get());
            EXPECT_EQ(got, want);
            // Looks at the part before the first bar, the joined text.
            if (!want.section(QLatin1Char('|'), 0, 0).isEmpty()) ++nonEmpty;
        }
    }
    // A tree adds at most one per file, so a single tree can't get beyond 20. More than 20
    // therefore means that at least two of the trees gave text.
    EXPECT_GT(nonEmpty, 20);   // the trees gave values, not only empty texts
}

// ---- Lifetime ----------------------------------------------------------------------------------------

TEST_F(MetadataLibraries, WhatScriptsKeepOnceTheObjectsAreGone)
{
    // The scripts keep a reference to something inside an object, end that object and then use the
    // reference. This has to give a script error that names the cause, not an access to freed
    // memory.
    TkvScripter s;
    const QString file = MakeFile(QStringLiteral("life.jpg"));
    const QString freed = QStringLiteral("The object was freed");
    // Searches for the message anywhere in the result, as RunText may put other text around it.
    const auto endsFreed = [&](const QString& source) {
        const QString r = RunText(s, source);
        EXPECT_TRUE(r.contains(freed)) << source.toStdString() << " -> " << r.toStdString();
    };
    // The tag belongs to a directory of the document, so destroying the document ends it too,
    // though the script did not free the tag itself.
    endsFreed(QStringLiteral("var T: TTif; G: TTifTag; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                             "G := T.FindTag(271, 63); T.Destroy; result := VarToStr(G.Value) end.").arg(file));
    // The same one level up: freeing the model ends the param it owns.
    endsFreed(QStringLiteral("var M: TMacroParamModel; P: TMacroParam; begin M := TMacroParamModel.Create(nil); "
                             "P := M.Params.AddParam('a', '%a', 1, ptVariable, '', dtInteger, etDefault); M.Free; result := P.StrContent end."));
    // Here the reference is to a stream over the marker's own bytes. It has worked for a write
    // before the marker goes, so the failure can only come from the marker's end.
    endsFreed(QStringLiteral("var K: TJpgMarker; S: TMemoryStream; begin K := TJpgMarker.Create(nil); S := K.Data; S.Write('ab', 2); "
                             "K.Destroy; result := IntToStr(S.Size) end."));
    // Free as well as Destroy ends what the script made on its own; the program's items are not the script's.
    endsFreed(QStringLiteral("var T: TTif; G: TTifTag; begin T := TTif.Create(nil); T.FileName := '%1'; T.Load; "
                             "G := T.FindTag(271, 63); T.Free; result := VarToStr(G.Value) end.").arg(file));
    endsFreed(QStringLiteral("var K: TJpgMarker; S: TMemoryStream; begin K := TJpgMarker.Create(nil); S := K.Data; "
                             "K.Free; result := IntToStr(S.Size) end."));
    {
        // A document on the C++ stack, whose directories a script must not delete.
        TTif program;
        program.FileName = file;
        program.Load();
        // An ASSERT, because the script takes Items[0] and would otherwise fail for a different
        // reason than the one tested.
        ASSERT_GT(program.IFDs()->Count(), 0);
        s.AddObject(QStringLiteral("Owned"), &program);
        const QString r = RunText(s, QStringLiteral("begin Owned.IFDs.Items[0].Free; result := 'freed' end."));
        EXPECT_TRUE(r.contains(QLatin1String("Only objects the script created can be freed"))) << r.toStdString();
        // The refusal must come before anything is deleted.
        EXPECT_GT(program.IFDs()->Count(), 0);
    }
    // The detail profile's params are weak: nil once the param is gone.
    EXPECT_EQ(RunText(s, QStringLiteral("var I: TMetaSchemaItem; M: TMacroParamModel; begin I := TMetaSchemaItem.Create(nil); "
                                        "M := TMacroParamModel.Create(nil); I.Param := M.Params.AddParam('a', '%a', 1, ptVariable, '', dtInteger, etDefault); "
                                        "I.MappedParam := I.Param; result := BoolToStr(I.Param <> nil, True); M.Free; "
                                        "result := result + BoolToStr(I.Param = nil, True) + BoolToStr(I.MappedParam = nil, True); I.Destroy end.")),
              "TrueTrueTrue");
    // XMPModel takes a copy; the program's model stays the program's. PublicEditor is read only; Register raises.
    TMacroParamModel* programModel = XMPModel;
    // The script frees its own model right after the assignment, and the param still answers
    // afterwards, so the content was copied and not linked.
    EXPECT_EQ(RunText(s, QStringLiteral("var M: TMacroParamModel; begin M := TMacroParamModel.Create(nil); "
                                        "M.Params.AddParam('g', 'test', 'urn:test', ptGroup, 'test', dtString, etDefault); XMPModel := M; M.Free; "
                                        "result := IntToStr(XMPModel.Params.Count) + ' ' + XMPModel.Params.Items[0].ParamCommand end.")),
              "1 test");
    // The pointer is compared: the assignment replaced the model's content but not the object, so
    // C++ code holding the pointer is unaffected.
    EXPECT_EQ(XMPModel, programModel);
    // There is no content to copy from nil, and the program's model can't be taken away by a
    // script.
    EXPECT_TRUE(RunText(s, QStringLiteral("XMPModel := nil")).startsWith("error:"));
    // The script left a single group called "test" in the shared model. This fills it again from
    // the schema, so that what follows does not work on that leftover.
    InitializeXMPModel(false);
    EXPECT_TRUE(RunText(s, QStringLiteral("PublicEditor := nil")).startsWith("error:"));
    // The exception is caught inside the script, which shows that Register's failure reaches a
    // script as an ordinary Exception with a message.
    const QString registered = RunText(s, QStringLiteral("begin try Register; result := 'no error' except on E: Exception do "
                                                         "result := 'caught: ' + E.Message end end."));
    EXPECT_TRUE(registered.startsWith("caught: ")) << registered.toStdString();
    EXPECT_EQ(RunText(s, QStringLiteral("var L: TStringList; begin L := TStringList.Create; PublicEditor.CommaTextToStrings('a,\"b c\"', L); "
                                        "result := L.Text + PublicEditor.StringsToCommaText(L); L.Free end.")),
              [] {
                  QStringList lines;
                  // The class's static functions are called directly, without the shared handler.
                  // The join puts line ends between the entries and one more is added, because the
                  // Text of a string list ends its last line too.
                  editors::TMacroParamEditorHandler::CommaTextToStrings(QStringLiteral("a,\"b c\""), lines);
                  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + editors::TMacroParamEditorHandler::StringsToCommaText(lines);
              }());
    // The shared handler lays out an editor on its target, focuses it and takes it away again; without a
    // target it says so.
    {
        TOwnedPtr<TMacroParamModel> params(NewObject<TMacroParamModel>(nullptr));
        // A text param with a plain edit field, enough for an editor with something to focus.
        TMacroParam* edited = params->Params()->AddParam("Title", "dc:title", "Harbour", macros::ptVariable, "", macros::dtString, macros::etEdit);
        s.AddObject(QStringLiteral("Edited"), edited);
        // The number of dialogs asked for so far. Without a target CreateEditor must add exactly
        // one, and the script itself goes on and returns "ok".
        const size_t asked = Dialogs.Requests.size();
        EXPECT_EQ(RunText(s, QStringLiteral("begin PublicEditor.CreateEditor(Edited); result := 'ok' end.")), "ok");
        EXPECT_EQ(Dialogs.Requests.size(), asked + 1);
        QWidget target;
        target.resize(400, 300);
        // The handler is shared by the program and the widget is a local, so the target has to be
        // cleared again before this block ends.
        editors::PublicEditor()->SetTargetComponent(&target);
        EXPECT_EQ(RunText(s, QStringLiteral("begin PublicEditor.CreateEditor(Edited); result := BoolToStr(PublicEditor.FocusFirstControl(nil), True) end.")),
                  "True");
        // Searched at any depth, as controls may sit inside a container.
        EXPECT_FALSE(target.findChildren<QWidget*>().isEmpty());
        EXPECT_EQ(RunText(s, QStringLiteral("begin PublicEditor.Reset; result := 'ok' end.")), "ok");
        // Only direct children are asked for: once those are gone, nothing below them can remain.
        EXPECT_TRUE(target.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        // Puts the handler back to having no target, before the local widget is destroyed.
        editors::PublicEditor()->SetTargetComponent(nullptr);
    }
    // The editor frame's Param goes through its virtual setter.
    TOwnedPtr<TMacroParamModel> own(NewObject<TMacroParamModel>(nullptr));
    TMacroParam* p = own->Params()->Add();
    // The base frame class itself, used without a parent and not shown.
    editors::TMacroParamEditorFrame frame;
    s.AddObject(QStringLiteral("Frame"), &frame);
    s.AddObject(QStringLiteral("P"), p);
    // Writes the property and reads it back in the script. RefreshContent runs in between with a
    // param set.
    EXPECT_EQ(RunText(s, QStringLiteral("begin Frame.Param := P; Frame.RefreshContent; result := BoolToStr(Frame.Param = P, True) end.")), "True");
    // The same param seen from C++, by its address, so the script's object reference was turned
    // back into the very param and not into a copy.
    EXPECT_EQ(frame.Param(), p);
}

}  // namespace
}  // namespace brs::script::test
