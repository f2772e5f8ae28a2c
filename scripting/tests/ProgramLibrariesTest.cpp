// The program's script libraries of effects, file operations, captions and resources on the program's
// scripter: what they register against the hand-made table, every effect member run from a script against
// the processor called from C++, the undo stack and the batch run from scripts, the file routines on a
// scratch tree, the caption and resource members, and what scripts keep once the objects are gone.
#include "ProgramLibrariesTable.h"
#include "RegistrationTable.h"
#include "ScriptTestSupport.h"

#include "scripting/model/ap_uEffectProcessor.h"

#include "catalog/uCatalog.h"
#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uCaptions.h"
#include "model/uWallSched.h"
#include "setup/uResources.h"
#include "testing/PeerTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <thread>

namespace brs::script::test {
namespace {

// Gives std::string, which gtest prints readably and compares directly with the literals of the
// case tables. A script that fails is expected to come back as text starting with "error: ", not
// as a C++ exception.
std::string RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

// A 320 x 240 true-colour picture whose pixels differ from their neighbours.
void Generate(TDibGraphic& g, int seed = 0)
{
    // The picture is made anew on each call, so whatever size, format or pixels an earlier effect
    // left in g are gone.
    g.NewImage(320, 240, ifTrueColor, nullptr, 96, 96);
    // Red grows from 0 to 255 across and green from 0 to 255 down; the seed shifts green and blue,
    // and the casts wrap at 256, so seed 40 turns the last row's green from 255 into 39. Blue
    // steps by 7 per column and by 13 per row. It separates neighbours where the slower gradients
    // do not: with seed 0, pixel (0,0) is 0,0,0 and (1,0) is 0,0,7. A picture shifted by one pixel
    // therefore shows up in a comparison.
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            g.SetRGB(x, y, MakeRgb(uint8_t(x * 255 / 319), uint8_t(y * 255 / 239 + seed), uint8_t((x * 7 + y * 13 + seed) % 256)));
}

::testing::AssertionResult SamePicture(const TDibGraphic& a, const TDibGraphic& b)
{
    // The order matters: the pixel loop runs over the bounds of a and reads b at the same places,
    // so the sizes must be known to agree before it starts. The first difference found ends the
    // comparison and is named in the failure.
    if (a.ImageFormat() != b.ImageFormat()) return ::testing::AssertionFailure() << "format differs";
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height() << " vs " << b.Width() << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetRGB(x, y) != b.GetRGB(x, y)) return ::testing::AssertionFailure() << "colour at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Tests that need
// to tell the two apart ask for the file's existence or list its folder.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing parent folders first. ASSERT_TRUE leaves just this function when the open
// fails: the test is marked as failed, but its next statement still runs. The destructor of f
// closes the file, so the bytes are written out when the function returns.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void AddObjects(TatPascalScripter& s, std::initializer_list<std::pair<const char*, TPersistent*>> objects)
{
    for (const auto& [name, object] : objects) s.AddObject(QString::fromLatin1(name), object);
}

// The effects unit's start with the data model's effect catalogue, per test.
class ProgramLibraries : public ScriptFormTest {
protected:
    void SetUp() override
    {
        ScriptFormTest::SetUp();
        // Without a scratch folder the paths of the tests would lead nowhere, so the set-up stops
        // here. TearDown takes the steps below back in reverse order.
        ASSERT_TRUE(Temp.isValid());
        InitEffectNames();
        BuildAllEffects();
        InitializeEffects();
    }
    void TearDown() override
    {
        // The factory is set through a free function and would outlive the test that installed it;
        // an empty one keeps it from reaching the next test.
        SetRedEyeDialogFactory({});
        FinalizeEffects();
        FreeAllEffects();
        ClearEffectNames();
        ScriptFormTest::TearDown();
    }
    QString Path(const QString& name) const { return Temp.filePath(name); }
    // gtest builds a new fixture for each test, so each has its own folder. The folder and its
    // contents are removed when the fixture is destroyed, which comes after TearDown.
    QTemporaryDir Temp;
};

// ---- The registration table ----------------------------------------------------------------------------

TEST_F(ProgramLibraries, RegistrationEqualsTheTableBothWays)
{
    TkvScripter s;
    const QStringList libraries = {"uResources", "uCaptions", "uEffectProcessor", "uFileOperation"};
    EXPECT_TRUE(ExpectRegistrationEqualsTable(s, ProgramLibrariesTable, libraries, {}).empty());
    // The counts the table holds: 72 methods and 12 properties of the two processors.
    const QString table = QString::fromLatin1(ProgramLibrariesTable);
    // The leading line break ties the match to the start of a row, and the space after the class
    // name ends the name. The M in front keeps "TEffectProcessor" from matching inside
    // "TBatchEffectProcessor". The methods are 64 + 8 and the properties 8 + 4.
    EXPECT_EQ(table.count(QStringLiteral("\nM TEffectProcessor ")), 64);
    EXPECT_EQ(table.count(QStringLiteral("\nP TEffectProcessor ")), 8);
    EXPECT_EQ(table.count(QStringLiteral("\nM TBatchEffectProcessor ")), 8);
    EXPECT_EQ(table.count(QStringLiteral("\nP TBatchEffectProcessor ")), 4);
    // The libraries follow the data model's in the program's order.
    QStringList order;
    // uWallSched is not one of the four libraries; it is let through as the mark they must follow.
    // Other libraries are dropped from the list, so the check concerns relative order and still
    // holds when an unrelated library is registered in between.
    for (const auto& l : s.Libraries())
        if (l->Name() == QLatin1String("uWallSched") || libraries.contains(l->Name())) order << l->Name();
    EXPECT_EQ(order, (QStringList{"uWallSched", "uResources", "uCaptions", "uEffectProcessor", "uFileOperation"}));
}

// Each kind's row names the processor's member that applies it; scripts reach that member, so that a new
// kind whose operation is left unbound fails here.
TEST_F(ProgramLibraries, EveryKindsOperationIsAMemberOfTheScriptProcessor)
{
    TkvScripter s;
    const TatScriptClass* processor = s.FindClass(QStringLiteral("TEffectProcessor"));
    // The loop below dereferences the class for each kind, so a missing class has to end the test
    // here.
    ASSERT_NE(processor, nullptr);
    int bound = 0;
    for (const TEffectKind& kind : EffectKinds()) {
        SCOPED_TRACE(kind.Identifier);
        // A kind without an operation has no member to look for and is accepted only if it is one
        // of the two named here. Without this check a new kind with a forgotten operation would be
        // skipped in silence.
        if (!kind.Operation) {
            EXPECT_TRUE(kind.Effect == efNone || kind.Effect == efUpdateExifThumb) << "only the steps without one";
            continue;
        }
        ++bound;
        EXPECT_NE(processor->FindMethod(QString::fromLatin1(kind.Operation)), nullptr) << kind.Operation;
    }
    // The two kinds without an operation are taken off the total. The equality also keeps the test
    // from passing on an empty or shortened list, where the loop would have found nothing to
    // object to.
    EXPECT_EQ(bound, EffectCount - 2);
}

// ---- Effect members against the processor called from C++ -----------------------------------------------

// The objects the effect calls take, the same for the script (by name) and the C++ call.
struct TEffectArgs {
    // What is set here lasts through all rows, while A and B are renewed by Refill. An effect that
    // changes Pic or a settings object thus leaves that change for the rows after it, on the
    // script side and the C++ side alike. The seeds 40 and 80 make Layer and Pic differ from each
    // other and from the item's picture, which has seed 0.
    TEffectArgs()
    {
        Resize->Width = 100;
        Resize->Height = 80;
        Caption->CaptionText()->Add(QStringLiteral("Caption"));
        Captions->Add()->CaptionText()->Add(QStringLiteral("Two"));
        Generate(*Layer, 40);
        Generate(*Pic, 80);
    }
    // Has to be called on both sets before each row, so that A and B start alike on both sides
    // even if the row before has changed them.
    void Refill()
    {
        Generate(*A->Graphic(), 5);
        Generate(*B->Graphic(), 120);
        // This replaces the gradient, so B goes into the row as a 200 x 150 picture of one colour,
        // in size unlike A and the item, which are 320 x 240.
        B->Graphic()->NewImage(200, 150, ifTrueColor, nullptr, 96, 96);
        B->Graphic()->Fill(MakeRgb(30, 60, 90));
    }
    // The names are the ones the scripts in EffectRows use, so a renamed entry here has to be
    // renamed there too. The scripter receives plain pointers; the smart pointers of this set
    // remain the owners.
    void AddTo(TatPascalScripter& s)
    {
        AddObjects(s, {{"Resize", Resize.get()}, {"Caption", Caption.get()}, {"Captions", Captions.get()}, {"Marks", Marks.get()},
                       {"Layer", Layer.get()}, {"Pic", Pic.get()}, {"A", A.get()}, {"B", B.get()}, {"Ics", Ics.get()}});
    }
    TOwnedPtr<TResizeSettings> Resize{NewObject<TResizeSettings>(nullptr)};
    TOwnedPtr<TImageCaption> Caption{NewObject<TImageCaption>(nullptr)};
    TOwnedPtr<TImageCaptions> Captions{NewObject<TImageCaptions>()};
    TOwnedPtr<TImageWatermarks> Marks{NewObject<TImageWatermarks>()};
    std::unique_ptr<TDibGraphic> Layer = std::make_unique<TDibGraphic>();
    std::unique_ptr<TDibGraphic> Pic = std::make_unique<TDibGraphic>();
    TOwnedPtr<TImageItem> A{NewObject<TImageItem>(nullptr)};
    TOwnedPtr<TImageItem> B{NewObject<TImageItem>(nullptr)};
    TOwnedPtr<TICSSettings> Ics{NewObject<TICSSettings>(nullptr)};
};

using TCppCall = std::function<QString(TEffectProcessor&, TImageItem*, TEffectArgs&)>;
// One effect call written twice. Nothing ties the two forms together except the comparison in the
// test, so a value changed in Script must be changed in Cpp as well.
struct TEffectRow {
    const char* Script;   // statements on P and Item; what they leave in result
    TCppCall Cpp;         // the same on the C++ processor; its answer
};

// Matches the 'ok' that ScriptOf adds to a script, so for effects without an answer the texts are
// equal when both sides ran through.
QString Ok() { return QStringLiteral("ok"); }

// ScriptOf completes the texts: a row starting with "var" is a whole program without its final
// full stop, a row starting with "result" sets the answer itself, and the other rows are plain
// calls. Pascal writes hexadecimal with a dollar sign, so $0000FF in a script is the 0xFF of the
// C++ call. The lambdas take auto parameters and are converted to TCppCall, whose signature gives
// them their types.
const TEffectRow EffectRows[] = {
    {"P.EffectBrightness(Item, 30)", [](auto& p, auto* i, auto&) { p.EffectBrightness(i, 30); return Ok(); }},
    {"P.EffectContrast(Item, 25)", [](auto& p, auto* i, auto&) { p.EffectContrast(i, 25); return Ok(); }},
    {"P.EffectGamma(Item, 1.4)", [](auto& p, auto* i, auto&) { p.EffectGamma(i, 1.4); return Ok(); }},
    {"P.EffectLighten(Item, 20)", [](auto& p, auto* i, auto&) { p.EffectLighten(i, 20); return Ok(); }},
    {"P.EffectFillFlash(Item, 128)", [](auto& p, auto* i, auto&) { p.EffectFillFlash(i, 128); return Ok(); }},
    {"P.EffectAutoColorCorrection(Item, 100, -1, 1)", [](auto& p, auto* i, auto&) { p.EffectAutoColorCorrection(i, 100, TColor(-1), 1); return Ok(); }},
    {"P.EffectDarkenBackground(Item, 90)", [](auto& p, auto* i, auto&) { p.EffectDarkenBackground(i, 90); return Ok(); }},
    {"P.EffectEnrichShadow(Item, 40)", [](auto& p, auto* i, auto&) { p.EffectEnrichShadow(i, 40); return Ok(); }},
    {"P.EffectHighKey(Item, 40)", [](auto& p, auto* i, auto&) { p.EffectHighKey(i, 40); return Ok(); }},
    {"P.EffectGlamour(Item, 50)", [](auto& p, auto* i, auto&) { p.EffectGlamour(i, 50); return Ok(); }},
    {"P.EffectEnhContrast(Item)", [](auto& p, auto* i, auto&) { p.EffectEnhContrast(i); return Ok(); }},
    {"P.EffectRotate(Item, False, 30, $00FF00)", [](auto& p, auto* i, auto&) { p.EffectRotate(i, false, 30, TColor(0x00FF00)); return Ok(); }},
    {"P.EffectFlip(Item, True, False)", [](auto& p, auto* i, auto&) { p.EffectFlip(i, true, false); return Ok(); }},
    {"P.EffectCrop(Item, Rect(10, 20, 110, 90))", [](auto& p, auto* i, auto&) { p.EffectCrop(i, {10, 20, 110, 90}); return Ok(); }},
    {"P.EffectResize(Item, Resize)", [](auto& p, auto* i, auto& a) { p.EffectResize(i, a.Resize.get()); return Ok(); }},
    {"P.EffectCanvasSize(Item, 400, 300, $0000FF, wdSE, False, False)",
     [](auto& p, auto* i, auto&) { p.EffectCanvasSize(i, 400, 300, TColor(0xFF), wdSE, false, false); return Ok(); }},
    {"P.EffectBlend(Item, Layer, 3, 0, 128)", [](auto& p, auto* i, auto& a) { p.EffectBlend(i, a.Layer.get(), 3, TColor(0), 128); return Ok(); }},
    {"P.EffectSharpen(Item, 5)", [](auto& p, auto* i, auto&) { p.EffectSharpen(i, 5); return Ok(); }},
    {"P.EffectDynamicSharpen(Item, 5)", [](auto& p, auto* i, auto&) { p.EffectDynamicSharpen(i, 5); return Ok(); }},
    {"P.EffectSmooth(Item, 3)", [](auto& p, auto* i, auto&) { p.EffectSmooth(i, 3); return Ok(); }},
    {"P.EffectGaussianBlur(Item, True, 2.5, False)", [](auto& p, auto* i, auto&) { p.EffectGaussianBlur(i, true, 2.5, false); return Ok(); }},
    {"P.EffectGray(Item, 2)", [](auto& p, auto* i, auto&) { p.EffectGray(i, 2); return Ok(); }},
    {"P.EffectMono(Item, 128)", [](auto& p, auto* i, auto&) { p.EffectMono(i, 128); return Ok(); }},
    {"P.EffectSepia(Item, nil)", [](auto& p, auto* i, auto&) { p.EffectSepia(i, nullptr); return Ok(); }},
    {"P.EffectColorCorrection(Item, nil)", [](auto& p, auto* i, auto&) { p.EffectColorCorrection(i, nullptr); return Ok(); }},
    {"var S, T: String; begin P.EffectICSColors(Item, Ics, S, T, False); result := S + '|' + T end",
     [](auto& p, auto* i, auto& a) {
         // The two strings are by-reference arguments, numbers 2 and 3 counted from zero. Both
         // sides join them with a bar, so what the call writes back is part of the compared text.
         QString s, t;
         p.EffectICSColors(i, a.Ics.get(), s, t, false);
         return s + QLatin1Char('|') + t;
     }},
    {"P.EffectCaption(Item, Caption)", [](auto& p, auto* i, auto& a) { p.EffectCaption(i, a.Caption.get()); return Ok(); }},
    {"P.EffectCaptions(Item, Captions, nil)", [](auto& p, auto* i, auto& a) { p.EffectCaptions(i, a.Captions.get(), nullptr); return Ok(); }},
    {"P.EffectWatermarks(Item, Marks)", [](auto& p, auto* i, auto& a) { p.EffectWatermarks(i, a.Marks.get()); return Ok(); }},
    {"P.EffectDenoise(Item, 3)", [](auto& p, auto* i, auto&) { p.EffectDenoise(i, 3); return Ok(); }},
    {"P.EffectAddNoise(Item, 20)", [](auto& p, auto* i, auto&) { p.EffectAddNoise(i, 20); return Ok(); }},
    {"P.EffectFilmGrain(Item, 30)", [](auto& p, auto* i, auto&) { p.EffectFilmGrain(i, 30); return Ok(); }},
    {"var Acc: Boolean; begin Acc := True; P.EffectRedEye(Item, Pic, Acc); result := Acc end",
     [](auto& p, auto* i, auto& a) {
         // The flag goes in as True on both sides and its value after the call is the answer. It
         // is spelled the way the script's Boolean turns into text.
         bool accepted = true;
         p.EffectRedEye(i, a.Pic.get(), accepted);
         return accepted ? QStringLiteral("True") : QStringLiteral("False");
     }},
    {"P.EffectCropToRatio(Item, True, 4, 3)", [](auto& p, auto* i, auto&) { p.EffectCropToRatio(i, true, 4, 3); return Ok(); }},
    {"P.EffectSaturate(Item, 30)", [](auto& p, auto* i, auto&) { p.EffectSaturate(i, 30); return Ok(); }},
    {"P.EffectAutoFix(Item)", [](auto& p, auto* i, auto&) { p.EffectAutoFix(i); return Ok(); }},
    {"P.EffectEmboss(Item)", [](auto& p, auto* i, auto&) { p.EffectEmboss(i); return Ok(); }},
    {"P.EffectPolarize(Item, 50)", [](auto& p, auto* i, auto&) { p.EffectPolarize(i, 50); return Ok(); }},
    {"P.EffectPolarizeAdv(Item, 50)", [](auto& p, auto* i, auto&) { p.EffectPolarizeAdv(i, 50); return Ok(); }},
    {"P.EffectNegative(Item)", [](auto& p, auto* i, auto&) { p.EffectNegative(i); return Ok(); }},
    {"P.EffectAntiAlias(Item)", [](auto& p, auto* i, auto&) { p.EffectAntiAlias(i); return Ok(); }},
    {"P.EffectAutoLevels(Item, 5, nil)", [](auto& p, auto* i, auto&) { p.EffectAutoLevels(i, 5, nullptr); return Ok(); }},
    {"P.EffectDynamicRange(Item, A, B, 128, 3.0, False)",
     [](auto& p, auto* i, auto& a) { p.EffectDynamicRange(i, a.A.get(), a.B.get(), 128, 3.0, false); return Ok(); }},
    {"P.EffectMask(Item, 100)", [](auto& p, auto* i, auto&) { p.EffectMask(i, 100); return Ok(); }},
    {"result := P.FindAvgImageColor(Item.Graphic)",
     [](auto& p, auto* i, auto&) { return QString::number(int(p.FindAvgImageColor(i->Graphic()))); }},
    {"result := P.EffectSaveCheck(Item, True)", [](auto& p, auto*, auto&) { return QString::number(p.EffectSaveCheck(nullptr, true)); }},
    {"var R: TRect; begin R := P.RatioRect(Pic, 16, 9, False); result := Format('%d %d %d %d', [R.Left, R.Top, R.Right, R.Bottom]) end",
     [](auto& p, auto*, auto& a) {
         // The order of arguments differs: the script member takes the flag last, as in
         // RatioRect(Pic, 16, 9, False), while the C++ method takes it right after the picture.
         // Both calls ask for the same 16 to 9 rectangle.
         const TGeometryRect r = p.RatioRect(a.Pic.get(), false, 16, 9);
         return QStringLiteral("%1 %2 %3 %4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
     }},
};

// The script's statements as a whole script, with result 'ok' unless they set it.
QString ScriptOf(const char* row)
{
    // For example "P.EffectEmboss(Item)" becomes "P.EffectEmboss(Item); result := 'ok'", while a
    // "var ... end" row gets just its full stop. Nothing can be appended to the latter, since its
    // block is already closed.
    const QString text = QString::fromLatin1(row);
    if (text.startsWith(QLatin1String("var "))) return text + QLatin1Char('.');
    if (text.startsWith(QLatin1String("result"))) return text;
    return text + QStringLiteral("; result := 'ok'");
}

// Each row runs once through the scripter and once straight on a C++ processor, and then the
// answers, the item's picture and the argument pictures are compared. The script side keeps one
// processor and one item for all rows; the C++ side gets new ones each time. State that an effect
// left behind in the script's processor would therefore show as a difference in a later row.
TEST_F(ProgramLibraries, EffectMembersGiveTheProcessorsPixels)
{
    TkvScripter s;
    TScriptEffectProcessor holder(nullptr, false);
    // The C++ processor of each row gets the same seed. The rows that add noise or film grain need
    // it to be comparable pixel by pixel.
    holder.Processor().NoiseSeed = 7;
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    // Two separate sets, so that an effect that writes into an argument on one side does not
    // change the input of the other.
    TEffectArgs scriptArgs, cppArgs;
    s.AddObject(QStringLiteral("P"), &holder);
    s.AddObject(QStringLiteral("Item"), item.get());
    scriptArgs.AddTo(s);
    for (const TEffectRow& row : EffectRows) {
        SCOPED_TRACE(row.Script);
        Generate(*item->Graphic());
        scriptArgs.Refill();
        cppArgs.Refill();
        const QString got = RunScriptText(s, ScriptOf(row.Script));
        TEffectProcessor cpp(nullptr, false);
        cpp.NoiseSeed = 7;
        TOwnedPtr<TImageItem> twin(NewObject<TImageItem>(nullptr));
        Generate(*twin->Graphic());
        QString want;
        // A refusal by the C++ processor is turned into the text a failed script gives. A row that
        // both sides refuse with the same message then counts as agreement, and one that a single
        // side refuses does not.
        try {
            want = row.Cpp(cpp, twin.get(), cppArgs);
        } catch (const Exception& e) {
            want = QStringLiteral("error: ") + e.Message();
        }
        EXPECT_EQ(got.toStdString(), want.toStdString());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *twin->Graphic()));
        // Effects may also write to the pictures they take as arguments, as the red-eye call does
        // with Pic, so these are compared besides the item.
        EXPECT_TRUE(SamePicture(*scriptArgs.Pic, *cppArgs.Pic));
        EXPECT_TRUE(SamePicture(*scriptArgs.B->Graphic(), *cppArgs.B->Graphic()));
    }
}

// A nil record, an object of another class, a missing argument: script errors, never a crash.
TEST_F(ProgramLibraries, BadArgumentsAreScriptErrors)
{
    TkvScripter s;
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    Generate(*item->Graphic());
    s.AddObject(QStringLiteral("Item"), item.get());
    // The file exists and can be read, so loading it has to fail because of its content and not
    // because of a missing path.
    WriteFile(Path("bad.vskbatch"), "not a batch file");
    const struct {
        const char* Script;
        // An entry that starts with "error" or "Argument" is looked for inside the answer; any
        // other text must be the whole answer. Argument numbers count from zero: in
        // EffectBrightness(nil, 10) the nil is argument 0, and in EffectResize(Item, Item) the
        // second Item is argument 1, an image item where resize settings belong.
        const char* Error;
    } cases[] = {
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.EffectBrightness(nil, 10) end.", "Argument 0"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.EffectResize(Item, Item) end.", "Argument 1"},
        {"var P; begin P := TEffectProcessor.Create(Item, False) end.", "Argument 0"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.RatioRect(Item.Graphic, 0, 3, False) end.", "error: "},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.EffectCrop(Item, Item) end.", "Argument 1"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.EffectBrightness(Item) end.", "error: "},
        {"var B; begin B := TBatchEffectProcessor.Create(nil); B.Load('%BAD%', False) end.", "error: "},
        {"var R; begin R := THTMLResource.Create(nil); result := R.Load('/nonexistent/file.png') end.", "False"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        // The path is known only at run time, so the table holds a mark that is replaced here.
        // Scripts without the mark pass through unchanged.
        const std::string got = RunText(s, QString::fromLatin1(c.Script).replace(QLatin1String("%BAD%"), Path("bad.vskbatch")));
        // A search and not an equality, because the message has more text around the part the
        // table names. QByteArray provides the startsWith that a plain character pointer lacks.
        if (QByteArray(c.Error).startsWith("error") || QByteArray(c.Error).startsWith("Argument"))
            EXPECT_NE(got.find(c.Error), std::string::npos) << got;
        else if (*c.Error)
            EXPECT_EQ(got, c.Error);
    }
}


// ---- Edge cases of the processors ----------------------------------------------------------------------

TEST_F(ProgramLibraries, EdgeCasesOfTheProcessors)
{
    TkvScripter s;
    TDibGraphic pic;
    Generate(pic);
    s.AddObject(QStringLiteral("Pic"), &pic);
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    s.AddObject(QStringLiteral("Cat"), catalog.get());
    // Several rows tell a copy from a shared object. R1 and R2 come from two equal calls, and
    // writing 99 into R1 must leave R2 at 0. ErrorLog takes over the lines at the moment of
    // assignment: L has "one" then, and the "two" added afterwards must not appear. Catalog, Model
    // and ProgressDialog are the opposite case and must give back the very object that was
    // assigned.
    const struct {
        const char* Script;
        // The last row, 63, shows that the constants are plain ordinals: bsNone is the fourth name
        // of its group and so 3, olLowerCentered is the seventh of its group and so 6, and 3 + 6 *
        // 10 makes 63.
        const char* Result;
    } cases[] = {
        {"var P; begin P := TEffectProcessor.Create(nil, True); result := P.UseUndo end.", "True"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); result := P.UseUndo end.", "False"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.UseUndo := True; result := P.UseUndo end.", "True"},
        // Two calls give two rectangle records: changing one leaves the other.
        {"var P, R1, R2; begin P := TEffectProcessor.Create(nil, False); R1 := P.RatioRect(Pic, 4, 3, False);"
         " R2 := P.RatioRect(Pic, 4, 3, False); R1.Left := 99; result := Format('%d %d', [R1.Left, R2.Left]) end.",
         "99 0"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); result := (P.Options <> nil) and (P.Options = P.Options) end.",
         "True"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); result := P.Model = nil end.", "True"},
        {"var M, P; begin M := TImageModel.Create(nil); P := TEffectProcessor.Create(M, False);"
         " result := (P.Model = M) and (P.Options = M.Options) end.",
         "True"},
        {"var P; begin P := TEffectProcessor.Create(nil, False); P.Catalog := Cat; result := P.Catalog = Cat end.", "True"},
        {"var B; begin B := TBatchEffectProcessor.Create(nil); B.Canceled := True; result := B.Canceled; B.Free end.", "True"},
        {"var B, L; begin B := TBatchEffectProcessor.Create(nil); L := TStringList.Create; L.Add('one'); B.ErrorLog := L;"
         " L.Add('two'); result := B.ErrorLog.Text; B.Free end.",
         "one\r\n"},
        {"var B; begin B := TBatchEffectProcessor.Create(nil); B.ProgressDialog := Progress;"
         " result := B.ProgressDialog = Progress; B.Free end.",
         "True"},
        {"var P; begin P := TEffectProcessor.Create(nil, True); P.AddUndoGraphic(Pic, 'Mine'); result := P.UndoHint;"
         " P.Reset; result := result + ' ' + BoolToStr(P.CanUndo, True) end.",
         "Mine False"},
        {"result := UndoExtension", ".tif"},
        {"result := bsNone + olLowerCentered * 10", "63"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        EXPECT_EQ(RunText(s, QString::fromLatin1(c.Script)), c.Result);
    }
    // The batch's catalogue is its inner processor's.
    s.SetSourceText(QStringLiteral("var B; begin B := TBatchEffectProcessor.Create(nil); B.Catalog := Cat;"
                                   " if B.Catalog <> Cat then raise Exception.Create('read back'); result := B end."));
    // Execute is called directly because the object itself is needed and not its text. The test
    // takes ownership of the batch the script returned. The cast gives null for a result of
    // another class, which the assertion catches before the pointer is used.
    TOwnedPtr<TBatchEffectProcessor> batch(dynamic_cast<TBatchEffectProcessor*>(s.Execute().ToObject()));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->Processor()->Catalog, catalog.get());
    EXPECT_EQ(batch->Catalog(), catalog.get());
    // ResizeSettings is the effects unit's object; a write copies into it.
    EXPECT_EQ(RunText(s, "var R; begin R := TResizeSettings.Create(nil); R.Width := 123; ResizeSettings := R;"
                         " result := ResizeSettings.Width end."),
              "123");
    // Reading through the C++ accessor shows that the width arrived in the unit's own object; the
    // script's read alone could have been answered by the R it had just assigned.
    EXPECT_EQ(ResizeSettings()->Width, 123);
}

// ---- Undo from a script --------------------------------------------------------------------------------

// TMPDIR pointed at a folder of the test while it lives.
class TTempDirScope {
public:
    // The old value is read in the initialisers, before the body overwrites the variable. The
    // folder is created first, so that it exists by the time something asks for the temporary
    // folder. Declare the scope before the processors whose undo folders are to land in it.
    explicit TTempDirScope(const QString& dir) : FOld(qgetenv("TMPDIR")), FWasSet(qEnvironmentVariableIsSet("TMPDIR"))
    {
        QDir().mkpath(dir);
        qputenv("TMPDIR", QFile::encodeName(dir));
    }
    ~TTempDirScope()
    {
        if (FWasSet) qputenv("TMPDIR", FOld);
        else qunsetenv("TMPDIR");
    }

private:
    QByteArray FOld;
    // Needed because qgetenv gives an empty array both for an unset variable and for one set to
    // nothing; the destructor has to put back the right one of the two.
    bool FWasSet;
};

// Lists names, not paths, and takes hidden entries too, so that a prefix starting with a dot would
// not make the folders disappear from the count.
QStringList UndoFolders(const QString& base)
{
    return QDir(base).entryList({QString::fromLatin1(UndoFolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

TEST_F(ProgramLibraries, UndoAndRedoFromAScript)
{
    const QString tmp = Path("tmp");
    TTempDirScope scope(tmp);
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    Generate(*item->Graphic());
    {
        // The inner block ends the life of the scripter and of the C++ processor before the last
        // check, which expects that no undo folder is left.
        TkvScripter s;
        s.AddObject(QStringLiteral("Item"), item.get());
        // The processor in a routine's variable: the run frees it.
        const std::string got = RunText(s, R"(
function Steps: String;
var P;
begin
  P := TEffectProcessor.Create(nil, True);
  P.EffectNegative(Item);
  P.EffectFlip(Item, True, False);
  P.EffectBrightness(Item, 40);
  P.EffectUndo(Item, -1);
  P.EffectUndo(Item, -1);
  P.EffectRedo(Item);
  result := Format('%s|%s|%s|%s', [BoolToStr(P.CanUndo, True), P.UndoHint, BoolToStr(P.CanRedo, True), P.RedoHint]);
end;
begin
  result := Steps;
end.)");
        // The same on the processor from C++.
        TOwnedPtr<TImageItem> twin(NewObject<TImageItem>(nullptr));
        Generate(*twin->Graphic());
        // True switches undo on, as the second argument of Create does in the script.
        TEffectProcessor cpp(nullptr, true);
        cpp.EffectNegative(twin.get());
        cpp.EffectFlip(twin.get(), true, false);
        cpp.EffectBrightness(twin.get(), 40);
        // The script spells out the -1 that is left to the default here. The three effects are
        // negative, flip and brightness: the two undo calls take back brightness and flip, and the
        // redo brings flip back. Negative and flip are then applied, and brightness is what a
        // further redo would repeat.
        cpp.EffectUndo(twin.get());
        cpp.EffectUndo(twin.get());
        cpp.EffectRedo(twin.get());
        const QString want = QStringLiteral("%1|%2|%3|%4").arg(cpp.CanUndo() ? "True" : "False", cpp.UndoHint(),
                                                               cpp.CanRedo() ? "True" : "False", cpp.RedoHint());
        EXPECT_EQ(got, want.toStdString());
        // Keeps the comparison above from being satisfied by two processors that both recorded
        // nothing: at least one of the two flags has to be True.
        EXPECT_NE(got.find("True|"), std::string::npos);
        EXPECT_TRUE(SamePicture(*item->Graphic(), *twin->Graphic()));
        // Negative and flip: the picture after two effects.
        TOwnedPtr<TImageItem> two(NewObject<TImageItem>(nullptr));
        Generate(*two->Graphic());
        // This processor has undo switched off, so the expected picture does not depend on the
        // undo stack. Had both stacks gone wrong in the same way, the earlier comparison would not
        // have noticed.
        TEffectProcessor plain(nullptr, false);
        plain.EffectNegative(two.get());
        plain.EffectFlip(two.get(), true, false);
        EXPECT_TRUE(SamePicture(*item->Graphic(), *two->Graphic()));
        // The script's processor went with its run, and its undo folder with it: the C++ processor's is left.
        EXPECT_EQ(UndoFolders(tmp).size(), 1);
    }
    // By now the C++ processor has gone as well and must have taken its folder along. On failure
    // the names that remain are printed.
    EXPECT_TRUE(UndoFolders(tmp).isEmpty()) << UndoFolders(tmp).join(' ').toStdString();
}

// ---- Lifetime ------------------------------------------------------------------------------------------

TEST_F(ProgramLibraries, WhatScriptsKeepOnceTheObjectsAreGone)
{
    const QString tmp = Path("tmp");
    TTempDirScope scope(tmp);
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    Generate(*item->Graphic());
    // Created by the test and handed in under the name HB, so it belongs to the program. The rows
    // that try to destroy or free it must be refused, and the pointer here stays the owner.
    TOwnedPtr<TBatchEffectProcessor> hostBatch(NewObject<TBatchEffectProcessor>());
    {
        // The scripter lives in this block, so that what its globals keep is released before the
        // final look at the undo folders.
        TkvScripter s;
        s.AddObject(QStringLiteral("Item"), item.get());
        s.AddObject(QStringLiteral("HB"), hostBatch.get());
        // In the first row the model is freed while the processor still refers to it. Model must
        // then read as nil, the two negatives must still be recorded for undo, and Options must
        // still give an object. In the stream row S outlives the list that owned its resource, and
        // reading it has to give a script error. Destroy, BeforeDestruction and Free are each
        // tried on the program's batch, since each is a separate way to end an object.
        const struct {
            const char* Script;
            const char* Result;
        } cases[] = {
            // A model freed before its processor: the processor works as without one.
            {"var M, P; begin M := TImageModel.Create(nil); P := TEffectProcessor.Create(M, True);"
             " if P.Model <> M then raise Exception.Create('model'); M.Free; P.EffectNegative(Item); P.EffectNegative(Item);"
             " result := Format('%s %s %s', [BoolToStr(P.Model = nil, True), BoolToStr(P.CanUndo, True),"
             " BoolToStr(P.Options <> nil, True)]) end.",
             "True True True"},
            {"var M, P; begin M := TImageModel.Create(nil); P := TEffectProcessor.Create(nil, False); P.Model := M;"
             " M.Free; result := P.Model = nil end.",
             "True"},
            {"var M, B; begin M := TStringList.Create; B := TBatchEffectProcessor.Create(nil); B.ProgressDialog := nil;"
             " result := B.ProgressDialog = nil; B.Free end.",
             "True"},
            // A resource's stream kept after the resource.
            {"var L, S; begin L := THTMLResources.Create(THTMLResource, 'R'); S := L.Add.ResourceStream; L.Free; result := S.Size end.",
             "error: The object was freed"},
            // What the program handed in is not the script's to destroy.
            {"HB.Destroy", "error: Destroy refused: the object is owned by the program"},
            {"HB.BeforeDestruction", "error: BeforeDestruction refused: the object is owned by the program"},
            {"HB.Free", "error: Only objects the script created can be freed"},
            // A batch made with an owner goes with its owner, not with the run.
            {"var O, B; begin O := TImageModel.Create(nil); B := TBatchEffectProcessor.Create(O); B.Canceled := True;"
             " result := B.Canceled end.",
             "True"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Script);
            EXPECT_EQ(RunText(s, QString::fromLatin1(c.Script)), c.Result);
        }
        // A processor kept in a global lives into the next run of the same program.
        s.SetSourceText(QStringLiteral("var Keep; begin if Keep = nil then Keep := TEffectProcessor.Create(nil, True);"
                                       " Keep.EffectNegative(Item); result := Keep.UndoHint end."));
        // The first run finds Keep nil and creates the processor; the second finds it set and goes
        // on with it. The source must not be set again between the two runs, as the same program
        // has to keep its globals.
        EXPECT_EQ(s.Execute().ToString().toStdString(), "Negative");
        EXPECT_EQ(s.Execute().ToString().toStdString(), "Negative");
        // One folder after two runs shows that the processor was reused, as a second one with undo
        // would have added a folder of its own. It also shows that the folder of the processor
        // from the first table row has gone.
        EXPECT_EQ(UndoFolders(tmp).size(), 1);
        // A catalogue the host frees between runs reads as nil for the processors that kept it.
        auto* catalog = NewObject<TCatalog>(nullptr);
        // A plain pointer on purpose: the test deletes this catalogue itself between the two runs
        // below.
        s.AddObject(QStringLiteral("Cat"), catalog);
        // B and P are created and given the catalogue only in the run that finds B nil. Apply and
        // EffectNegative stand outside that condition, so the second run uses both processors
        // after the catalogue has gone.
        s.SetSourceText(QStringLiteral(
            "var B, P; begin if B = nil then begin B := TBatchEffectProcessor.Create(nil); P := TEffectProcessor.Create(nil, False);"
            " B.Catalog := Cat; P.Catalog := Cat; end; B.Apply(nil, False); P.EffectNegative(Item);"
            " result := Format('%s %s', [BoolToStr(B.Catalog = nil, True), BoolToStr(P.Catalog = nil, True)]) end."));
        EXPECT_EQ(s.Execute().ToString().toStdString(), "False False");
        delete catalog;
        // The source was not set again, so these are the B and P of the run before. Both must have
        // dropped their reference when the catalogue was deleted.
        EXPECT_EQ(s.Execute().ToString().toStdString(), "True True");
    }
    EXPECT_TRUE(UndoFolders(tmp).isEmpty());
}

// ---- The red-eye dialog's seam -------------------------------------------------------------------------

// A red-eye dialog that accepts its picture turned negative.
class TNegatingRedEye : public IRedEyeDialog {
public:
    // Hands out the member itself, so the picture travels both ways through this pointer: it is
    // put in before ShowModal and the negated one is taken out afterwards.
    TDibGraphic* GetGraphic() override { return &FGraphic; }
    TModalResult ShowModal() override
    {
        // The effect works on an image item, so the picture is copied into a temporary one,
        // negated there and copied back. Answering mrOk without showing a window stands for a user
        // who accepts.
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->Graphic()->Assign(&FGraphic);
        TEffectProcessor(nullptr, false).EffectNegative(item.get());
        FGraphic.Assign(item->Graphic());
        return mrOk;
    }

private:
    TDibGraphic FGraphic;
};

TEST_F(ProgramLibraries, RedEyeOpensTheDialogOnlyOnTheGuiThread)
{
    SetRedEyeDialogFactory([] { return std::make_unique<TNegatingRedEye>(); });
    // Acc starts as False, so a True afterwards can come only from an accepted dialog. CanUndo
    // shows whether the call recorded an undo step. The same text runs on both threads.
    const QString script = QStringLiteral("var P, Acc; begin P := TEffectProcessor.Create(nil, True); Acc := False;"
                                          " P.EffectRedEye(Item, Pic, Acc); result := Format('%s %s', [BoolToStr(Acc, True),"
                                          " BoolToStr(P.CanUndo, True)]) end.");
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    Generate(*item->Graphic());
    TDibGraphic pic, original;
    Generate(pic, 9);
    // The same seed as pic, so this is the untouched copy that tells whether a run changed pic.
    Generate(original, 9);
    std::string offThread;
    // The scripter is created, used and destroyed on the worker thread. The lambda writes to
    // locals of the test by reference, so they may be read only after the join.
    std::thread worker([&] {
        TkvScripter s;
        s.AddObject(QStringLiteral("Item"), item.get());
        s.AddObject(QStringLiteral("Pic"), &pic);
        offThread = RunText(s, script);
    });
    worker.join();
    // Off the GUI thread the call leaves the flag as it was and records nothing to undo, and the
    // picture stays as generated, although a dialog factory is installed.
    EXPECT_EQ(offThread, "False False");
    EXPECT_TRUE(SamePicture(pic, original));

    // Now the same script on the test's own thread, with the same item and picture: the dialog
    // runs, the flag comes back True, an undo step exists and pic has been changed.
    TkvScripter s;
    s.AddObject(QStringLiteral("Item"), item.get());
    s.AddObject(QStringLiteral("Pic"), &pic);
    EXPECT_EQ(RunText(s, script), "True True");
    EXPECT_FALSE(SamePicture(pic, original));
}

// ---- A batch run from a script -------------------------------------------------------------------------

QString MakeJpeg(const QString& path, int seed)
{
    TJpegGraphic g;
    // TJpegGraphic is filled like any other TDibGraphic and is encoded when saved. The loss of
    // JPEG does no harm, since the tests compare two results made from the same file.
    Generate(g, seed);
    g.SaveToFile(path);
    // Puts a Make tag into the file so that later checks can see what becomes of the metadata.
    // Without -overwrite_original exiftool would leave a backup copy beside the picture, and that
    // would be counted among the folder's files.
    brs::test::RunPeerTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                        QStringLiteral("-Make=Velkin"), path});
    return path;
}

// Maps file name to content, so a single comparison of two maps covers both the names and the
// bytes. Subfolders are not entered.
std::map<QString, QByteArray> FilesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) files[name] = ReadFile(folder + QLatin1Char('/') + name);
    return files;
}

TEST_F(ProgramLibraries, AScriptRunsABatchAsTheProgramDoes)
{
    QDir().mkpath(Path("in"));
    {
        // The design is built and saved in a block of its own. The runs below therefore work from
        // the file alone and not from an object still in memory.
        TOwnedPtr<TBatchEffectProcessor> design(NewObject<TBatchEffectProcessor>());
        design->Effects()->Add()->SetEffect(efNegative);
        design->Effects()->Add()->SetEffect(efFlipHorizontal);
        design->SaveImages = true;
        // The seeds 0 and 30 give two different pictures, so an output written under the wrong
        // name would show.
        for (int i = 0; i < 2; ++i)
            design->Collection()->Items()->Add()->FileName = MakeJpeg(Path(QStringLiteral("in/p%1.jpg").arg(i)), i * 30);
        design->Save(Path("design.vskbatch"), false);
    }
    // One output folder for the script's run, one for the C++ run and one for the run that is
    // cancelled.
    const QString out1 = Path("out1"), out2 = Path("out2"), out3 = Path("out3");
    for (const QString& d : {out1, out2, out3}) QDir().mkpath(d);
    TkvScripter s;
    // Both paths go into one arg call, which fills the two places in a single pass, so a percent
    // sign in a path is not taken for a place. The %s and %d of the script's Format are no places
    // for arg and stay. Canceled is set, read into C and cleared again before Apply: that tests
    // the property, and the run still starts with it off. The answer "True 0" means C was True and
    // the error log is empty.
    const std::string got = RunText(s, QStringLiteral(
        "var B, C; begin B := TBatchEffectProcessor.Create(nil); B.Load('%1', False); B.OutputFolder := '%2';"
        " B.Canceled := True; C := B.Canceled; B.Canceled := False; B.Apply(nil, True);"
        " result := Format('%s %d', [BoolToStr(C, True), B.ErrorLog.Count]); B.Free end.").arg(Path("design.vskbatch"), out1));
    EXPECT_EQ(got, "True 0");
    TOwnedPtr<TBatchEffectProcessor> cpp(NewObject<TBatchEffectProcessor>());
    cpp->Load(Path("design.vskbatch"), false);
    cpp->OutputFolder = out2;
    cpp->Apply(nullptr, true);
    const auto scripted = FilesIn(out1);
    // Without the count, two runs that wrote nothing would compare as equal.
    EXPECT_EQ(scripted.size(), 2);
    EXPECT_TRUE(scripted == FilesIn(out2));
    // Makes sure that the source carries the tag; otherwise the tag comparison below could agree
    // on two blanks.
    EXPECT_EQ(brs::test::PeerToolText("exiftool", {"-s3", "-Make", Path("in/p0.jpg")}).toStdString(), "Velkin");
    // The maps have compared whole files already. Reading the tags from both outputs makes a
    // failure tell which tag differs, where the byte comparison can say only that something does.
    for (const auto& [name, bytes] : scripted) {
        const QStringList tags = {"-s", "-Make", "-ImageWidth", "-ImageHeight", "-Orientation"};
        EXPECT_EQ(brs::test::PeerToolText("exiftool", tags + QStringList{out1 + "/" + name}).toStdString(),
                  brs::test::PeerToolText("exiftool", tags + QStringList{out2 + "/" + name}).toStdString());
    }

    // The program's host of a batch it handed in cancels as the first image starts: that image is finished,
    // no other starts, and the script reads Canceled; the host is the batch's again afterwards.
    struct TCancelingHost final : TSinkBatchHost {
        int Started = 0, Ended = 0;
        void ImageStarted(TImageItem&) override { ++Started; }
        // Answers no until the first image has started and yes from then on, so the request
        // arrives while that image is being worked on.
        bool CancelRequested() override { return Started >= 1; }
        void RunEnded() override { ++Ended; }
    } programHost;
    // Declared after the host, so the batch is destroyed first and never holds a pointer to a host
    // that has gone.
    TOwnedPtr<TBatchEffectProcessor> hosted(NewObject<TBatchEffectProcessor>());
    hosted->SetHost(&programHost);
    s.AddObject(QStringLiteral("HB"), hosted.get());
    EXPECT_EQ(RunText(s, QStringLiteral("HB.Load('%1', False); HB.OutputFolder := '%2'; HB.Apply(nil, True); result := HB.Canceled")
                             .arg(Path("design.vskbatch"), out3)),
              "True");
    // The design has two pictures, so one file means the first was finished and the second was not
    // written. RunEnded must come exactly once in the cancelled run too, and the batch must still
    // point to the program's host after the script's Apply.
    EXPECT_EQ(FilesIn(out3).size(), 1);
    EXPECT_EQ(programHost.Started, 1);
    EXPECT_EQ(programHost.Ended, 1);
    EXPECT_EQ(hosted->Host(), &programHost);
}


// ---- File operations -----------------------------------------------------------------------------------

// HOME and the data folder (with the trash) in a folder of the test while it lives.
class THomeScope {
public:
    // Setting HOME alone would not do: the trash lies under XDG_DATA_HOME, and a value set in the
    // environment takes precedence over the default below HOME. Without the second variable the
    // test could put files into the user's own trash.
    explicit THomeScope(const QString& home) : FHome(qgetenv("HOME")), FData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    }
    // A variable that was not set before comes back as an empty one. For XDG_DATA_HOME that makes
    // no difference, as the XDG specification treats empty like unset.
    ~THomeScope()
    {
        qputenv("HOME", FHome);
        qputenv("XDG_DATA_HOME", FData);
    }

private:
    QByteArray FHome, FData;
};

TEST_F(ProgramLibraries, FileRoutinesOnAScratchTree)
{
    const QString root = Path("home");
    THomeScope home(root);
    const QString trash = root + QStringLiteral("/.local/share/Trash/files/");
    WriteFile(root + "/a.txt", "A");
    WriteFile(root + "/b.txt", "B");
    WriteFile(root + "/sub/c.txt", "C");
    TkvScripter s;
    // Each row: the script (names relative to the tree), its result, the buttons the dialog service presses,
    // and what the tree then holds (path: content, or "-" for gone).
    const struct {
        // The rows build on each other and their order matters. The first makes copy.txt, a later
        // one moves it to moved.txt, then it becomes renamed.txt and Renamed.TXT, and at last it
        // is deleted. In the same way sub2 becomes sub3 and then sub4. A row inserted or taken out
        // changes what the later ones find.
        const char* Script;
        const char* Result;
        // One button for each question the routine is expected to ask. An empty list is a check in
        // itself: the routine must then work without asking. In the second row the target exists
        // and mbNo refuses the overwriting, so the result is False and copy.txt keeps its "A".
        std::vector<TMsgDlgBtn> Answers;
        // Paths are relative to the tree, including those into the trash. With an empty list just
        // the result and the number of questions are checked, as in the row for /proc.
        std::vector<std::pair<const char*, const char*>> After;
    } rows[] = {
        {"kvCopyFile(R + 'a.txt', R + 'copy.txt', True)", "True", {}, {{"copy.txt", "A"}, {"a.txt", "A"}}},
        {"kvCopyFile(R + 'b.txt', R + 'copy.txt', False)", "False", {mbNo}, {{"copy.txt", "A"}}},
        {"kvMoveFile(R + 'copy.txt', R + 'moved.txt', True)", "True", {}, {{"copy.txt", "-"}, {"moved.txt", "A"}}},
        {"kvMoveFile(R + 'moved.txt', R + 'moved.txt', True)", "False", {}, {{"moved.txt", "A"}}},
        {"kvRenameFile(R + 'moved.txt', R + 'renamed.txt')", "True", {}, {{"moved.txt", "-"}, {"renamed.txt", "A"}}},
        // Names are compared exactly: a change of letter case renames.
        {"kvRenameFile(R + 'renamed.txt', R + 'Renamed.TXT')", "True", {}, {{"renamed.txt", "-"}, {"Renamed.TXT", "A"}}},
        {"kvRenameFile(R + 'missing.txt', R + 'x.txt')", "False", {}, {{"x.txt", "-"}}},
        {"kvCopyFolder(R + 'sub', R + 'sub2')", "True", {}, {{"sub2/c.txt", "C"}, {"sub/c.txt", "C"}}},
        {"kvMoveFolder(R + 'sub2', R + 'sub3')", "True", {}, {{"sub2/c.txt", "-"}, {"sub3/c.txt", "C"}}},
        {"kvRenameFolder(R + 'sub3', R + 'sub4')", "True", {}, {{"sub3/c.txt", "-"}, {"sub4/c.txt", "C"}}},
        {"kvDeleteFile(R + 'Renamed.TXT', True, False)", "False", {mbNo}, {{"Renamed.TXT", "A"}}},
        {"kvDeleteFile(R + 'Renamed.TXT', True, False)", "True", {mbYes}, {{"Renamed.TXT", "-"}}},
        {"kvDeleteFile(R + 'b.txt', False, True)", "True", {}, {{"b.txt", "-"}, {".local/share/Trash/files/b.txt", "B"}}},
        // The folder always goes to the trash, without a question.
        {"kvDeleteFolder(R + 'sub4')", "True", {}, {{"sub4/c.txt", "-"}, {".local/share/Trash/files/sub4/c.txt", "C"}}},
        {"kvDeleteFolder('/proc')", "False", {}, {}},
        {"kvAddtoDocMenu(R + 'a.txt'); kvNotifyCreateFile(R + 'a.txt'); kvNotifyUpdateFile(R + 'a.txt'); result := 'none'",
         "none", {}, {{"a.txt", "A"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Script);
        // The dialog service collects requests over all rows, so the number before the call is
        // kept and the difference is compared afterwards.
        const size_t asked = Dialogs.Requests.size();
        for (TMsgDlgBtn b : row.Answers) Dialogs.Press(b);
        QString script = QStringLiteral("var R; begin R := '%1/'; ").arg(root);
        const QString call = QString::fromLatin1(row.Script);
        // A row that mentions result sets it itself, as the last one must, because its routines
        // return nothing. For the others the call becomes the right side of an assignment, such as
        // "result := kvCopyFile(...)".
        script += call.contains(QLatin1String("result")) ? call : QStringLiteral("result := ") + call;
        EXPECT_EQ(RunText(s, script + QStringLiteral(" end.")), row.Result);
        EXPECT_EQ(Dialogs.Requests.size() - asked, row.Answers.size());
        for (const auto& [path, content] : row.After) {
            const QString file = root + QLatin1Char('/') + QLatin1String(path);
            // The content is wrapped in QByteArray so that the characters are compared and not the
            // addresses of two literals. A file that is gone needs its own check, because ReadFile
            // gives an empty array for it without complaint.
            if (QByteArray(content) == "-") EXPECT_FALSE(QFileInfo::exists(file)) << path;
            else EXPECT_EQ(ReadFile(file), QByteArray(content)) << path;
        }
    }
}

// ---- Captions and resources ----------------------------------------------------------------------------

TEST_F(ProgramLibraries, CaptionMembersAnswerAsTheCaption)
{
    TkvScripter s;
    TOwnedPtr<TImageCaption> caption(NewObject<TImageCaption>(nullptr));
    caption->CaptionText()->Add(QStringLiteral("Evening at the harbour"));
    caption->CaptionsBorder = bsRectangle;
    TOwnedPtr<TImageCaptions> captions(NewObject<TImageCaptions>());
    captions->Add()->CaptionText()->Add(QStringLiteral("Second"));
    // Two equal pictures: the script draws on one and the C++ calls on the other.
    TDibGraphic scripted, twin;
    Generate(scripted);
    Generate(twin);
    s.AddObject(QStringLiteral("Cap"), caption.get());
    s.AddObject(QStringLiteral("Caps"), captions.get());
    s.AddObject(QStringLiteral("G"), &scripted);
    EXPECT_EQ(RunText(s, "result := Cap.Description"), caption->Description().toStdString());
    EXPECT_EQ(RunText(s, "Cap.AddCaption(G); Cap.ApplyTo(G); result := Caps.Items[0].Description"),
              captions->GetItems(0)->Description().toStdString());
    // The same two calls in the same order as in the script, since the second draws on what the
    // first has left.
    caption->AddCaption(&twin);
    caption->ApplyTo(&twin);
    EXPECT_TRUE(SamePicture(scripted, twin));
    EXPECT_EQ(RunText(s, "Caps.Items[0] := Cap; result := Caps.Items[0].Description"), caption->Description().toStdString());
    // rfind with position 0 tests whether the text starts with the prefix. The list holds one
    // caption, so index 5 is out of range and must give a script error.
    EXPECT_EQ(RunText(s, "result := Caps.Items[5].Description").rfind("error: ", 0), 0);
    EXPECT_EQ(RunText(s, "Cap.AddCaption(nil)").rfind("error: Argument 0", 0), 0);
    EXPECT_EQ(RunText(s, "var M; begin M := TImageCaptionModel.Create(nil); M.Free; result := 'freed' end."), "freed");
}

TEST_F(ProgramLibraries, ResourceMembersAnswerAsTheResources)
{
    TkvScripter s;
    TOwnedPtr<THTMLResources> list(NewObject<THTMLResources>());
    // Gives Picture0 to Picture2 with the contents "bytes0" to "bytes2", six bytes each, so the
    // digit tells which resource a result came from.
    for (int i = 0; i < 3; ++i) {
        THTMLResource* r = list->New();
        r->SetResourceName(QStringLiteral("Picture%1").arg(i));
        r->SetExtension(QStringLiteral(".bin"));
        r->SetData(QByteArray("bytes") + QByteArray::number(i));
    }
    s.AddObject(QStringLiteral("List"), list.get());
    brs::TPicture pict, twin;
    s.AddObject(QStringLiteral("Pict"), &pict);
    WriteFile(Path("logo.dat"), "LOGO");
    const QString out = Path("out");
    // The rows change the resources and must stay in order. Both Store rows come first and write
    // the original contents. Load then puts "LOGO" into the third resource, and the failing Load
    // after it must leave that alone: Assign copies it to the second, whose stream has size 4. The
    // stream row reads "bytes0" into B, then goes back to position 0 and writes 'BYTES' over the
    // first five characters, which leaves "BYTES0".
    const struct {
        QString Script;
        std::string Result;
    } cases[] = {
        {"result := List.FindResource('pICTURE1') = List.Items[1]", "True"},
        {"result := List.FindResource('Picture7') = nil", "True"},
        {QStringLiteral("result := List.Items[0].Store('%1', 'x_')").arg(out), (out + "/x_Picture0.bin").toStdString()},
        {QStringLiteral("List.Store('%1'); result := 'stored'").arg(out), "stored"},
        {QStringLiteral("result := List.Items[2].Load('%1')").arg(Path("logo.dat")), "True"},
        {QStringLiteral("result := List.Items[2].Load('%1')").arg(Path("none.dat")), "False"},
        {"List.Items[1].Assign(List.Items[2]); result := List.Items[1].ResourceStream.Size", "4"},
        {"var S: TStream; B: String; begin S := List.Items[0].ResourceStream; SetLength(B, 6); S.Read(B, 6);"
         " S.Position := 0; S.Write('BYTES', 5); result := B end.",
         "bytes0"},
        {"List.Items[0].EnumPicture(Pict); result := 'filled'", "filled"},
        {"List.Items[0].Assign(Item)", "error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script.toStdString());
        const std::string got = RunText(s, c.Script);
        // For the refused Assign just the beginning is fixed, as the wording of the message is not
        // part of this test; the other rows must match in full.
        if (c.Result == "error: ") EXPECT_EQ(got.rfind("error: ", 0), 0) << got;
        else EXPECT_EQ(got, c.Result);
    }
    // Filled by C++ from the same resource as the script's pict. The assertion that follows
    // protects the two lines that dereference the graphics.
    list->GetItems(0)->EnumPicture(&twin);
    ASSERT_TRUE(pict.Graphic() && twin.Graphic());
    EXPECT_EQ(pict.Graphic()->ClassName(), twin.Graphic()->ClassName());
    EXPECT_EQ(QSize(pict.Width(), pict.Height()), QSize(twin.Width(), twin.Height()));
    // The stored files still hold the original bytes, although the first two resources were
    // changed afterwards: Store wrote what they held at that moment. The first file has the prefix
    // 'x_' from the call on the single resource, the second comes from storing the whole list and
    // has none.
    EXPECT_EQ(ReadFile(out + "/x_Picture0.bin"), "bytes0");
    EXPECT_EQ(ReadFile(out + "/Picture1.bin"), "bytes1");
    EXPECT_EQ(list->GetItems(1)->Data(), "LOGO");
    EXPECT_EQ(list->GetItems(0)->Data(), "BYTES0") << "a write to the stream reaches the resource";
}

// ---- Basic-syntax scripts ------------------------------------------------------------------------------

TEST_F(ProgramLibraries, BasicScriptsReachTheSameMembers)
{
    TkvScripter s;
    // Has to come before the run, because the source below is Basic and not Pascal.
    s.SetLanguage(slBasic);
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    Generate(*item->Graphic());
    s.AddObject(QStringLiteral("Item"), item.get());
    // The negative is undone, so a redo is possible and the first part is True. UndoExtension
    // gives .tif, and renaming a path that does not exist gives False. One text thus covers a
    // class member, a constant and a routine from two libraries.
    EXPECT_EQ(RunText(s, "Dim P\nSet P = TEffectProcessor.Create(Nothing, True)\nP.EffectNegative Item\n"
                         "P.EffectUndo Item, -1\nResult = P.CanRedo & \" \" & UndoExtension & \" \" & kvRenameFile(\"/nonexistent/a\", \"/nonexistent/b\")"),
              "True .tif False");
    // A freshly generated picture is what the item held before the effect, so equality shows that
    // the undo restored the pixels.
    TDibGraphic original;
    Generate(original);
    EXPECT_TRUE(SamePicture(*item->Graphic(), original));
}


// ---- Commands and saving against the processor called from C++ -----------------------------------------

// The settings objects the commands take, one set per side.
struct TCommandArgs {
    // Two rename settings are needed because CommandRename takes Rename, known to scripts as Ren,
    // while CommandSave takes CopyName beside the save settings. Both sides build their set
    // through this constructor and so start with the same values.
    TCommandArgs()
    {
        Save->OutputFormat = QStringLiteral(".png");
        Rename->Mask = QStringLiteral("renamed");
        CopyName->Mask = QStringLiteral("copy_%FileName");
    }
    void AddTo(TatPascalScripter& s)
    {
        AddObjects(s, {{"Save", Save.get()}, {"Ren", Rename.get()}, {"CopyName", CopyName.get()}, {"Red", Redate.get()},
                       {"Detail", Detail.get()}, {"Lines", Lines.get()}, {"Design", Design.get()}});
    }
    TOwnedPtr<TSaveSettings> Save{NewObject<TSaveSettings>(nullptr)};
    TOwnedPtr<TRenameSettings> Rename{NewObject<TRenameSettings>(nullptr)};
    TOwnedPtr<TRenameSettings> CopyName{NewObject<TRenameSettings>(nullptr)};
    TOwnedPtr<TRedateSettings> Redate{NewObject<TRedateSettings>(nullptr)};
    TOwnedPtr<TImageDetail> Detail{NewObject<TImageDetail>(nullptr)};
    // Handed to CommandProperties to be written to. It is compared between the two sides after
    // each row.
    TOwnedPtr<TStringList> Lines{NewObject<TStringList>()};
    TOwnedPtr<TFrameDesign> Design{NewObject<TFrameDesign>(nullptr)};
};

using TCommandCall = std::function<void(TEffectProcessor&, TImageItem*, TCommandArgs&)>;
const struct {
    // The scripts are plain statements; the test appends the line that reports the item's file
    // name. The path with '.xmp' leads to a file the test does not create, so that row checks that
    // both sides treat a missing XMP file alike.
    const char* Script;
    TCommandCall Cpp;
} CommandRows[] = {
    {"P.EffectSave(Item, Save, False)", [](auto& p, auto* i, auto& a) { p.EffectSave(i, a.Save.get(), false); }},
    {"P.CommandRename(Item, Ren)", [](auto& p, auto* i, auto& a) { p.CommandRename(i, a.Rename.get()); }},
    {"P.CommandRedate(Item, Red)", [](auto& p, auto* i, auto& a) { p.CommandRedate(i, a.Redate.get()); }},
    {"P.CommandRemoveExif(Item)", [](auto& p, auto* i, auto&) { p.CommandRemoveExif(i); }},
    {"P.CommandImportXMP(Item, Item.FileName + '.xmp')", [](auto& p, auto* i, auto&) { p.CommandImportXMP(i, i->FileName + ".xmp"); }},
    {"P.CommandConvert(Item, Save)", [](auto& p, auto* i, auto& a) { p.CommandConvert(i, a.Save.get()); }},
    {"P.CommandSave(Item, Save, CopyName)", [](auto& p, auto* i, auto& a) { p.CommandSave(i, a.Save.get(), a.CopyName.get()); }},
    {"P.CommandLoad(Item, Item.FileName, False)", [](auto& p, auto* i, auto&) { p.CommandLoad(i, i->FileName, false); }},
    {"P.CommandProperties(Item, Detail, True, False, Lines)",
     [](auto& p, auto* i, auto& a) { p.CommandProperties(i, a.Detail.get(), true, false, a.Lines.get()); }},
    {"P.EffectFrame(Item, Design, nil)", [](auto& p, auto* i, auto& a) { p.EffectFrame(i, a.Design.get(), nullptr); }},
};

// Commands work on files, so each row gives the script and the C++ processor a folder of its own
// with the same photo. Afterwards the item's file name, its picture, all the files in the folder
// and the collected lines have to agree.
TEST_F(ProgramLibraries, CommandMembersWriteWhatTheProcessorWrites)
{
    // The photo is made once, outside both working folders, and copied into them for each row. Two
    // separately made files might differ and would spoil the byte comparison.
    const QString photo = MakeJpeg(Path("photo.jpg"), 3);
    TkvScripter s;
    TScriptEffectProcessor holder(nullptr, false);
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    TCommandArgs scriptArgs, cppArgs;
    s.AddObject(QStringLiteral("P"), &holder);
    s.AddObject(QStringLiteral("Item"), item.get());
    scriptArgs.AddTo(s);
    for (const auto& row : CommandRows) {
        SCOPED_TRACE(row.Script);
        // Folder "s" is for the script and "c" for C++. Both are emptied first, so that files an
        // earlier row renamed or added are not counted again, and because QFile::copy refuses to
        // replace an existing file.
        for (const char* side : {"s", "c"}) {
            QDir(Path(side)).removeRecursively();
            QDir().mkpath(Path(side));
            ASSERT_TRUE(QFile::copy(photo, Path(side) + "/p.jpg"));
        }
        TOwnedPtr<TImageItem> twin(NewObject<TImageItem>(nullptr));
        // The script's item stays the same object through all rows, as it was added to the
        // scripter once, so it is pointed at its new copy and loaded again. A command such as
        // renaming may have left another file name in it.
        for (TImageItem* it : {item.get(), twin.get()}) {
            it->FileName = Path(it == twin.get() ? "c" : "s") + "/p.jpg";
            it->Load(0, 0);
        }
        // Only the name without its folder is reported, because the folders differ between the
        // sides by design. If the command fails, the answer is the error text, which cannot equal
        // the file name expected below.
        const std::string got = RunText(s, QString::fromLatin1(row.Script) + "; result := ExtractFileName(Item.FileName)");
        TEffectProcessor cpp(nullptr, false);
        // No exception is caught around the C++ call, unlike in the effects test: each command has
        // to run through, and one that throws fails the test.
        row.Cpp(cpp, twin.get(), cppArgs);
        EXPECT_EQ(got, QFileInfo(twin->FileName).fileName().toStdString());
        EXPECT_TRUE(SamePicture(*item->Graphic(), *twin->Graphic()));
        // The maps are compared as plain truth values, since printing whole files would bury the
        // message; the count before it gives a readable hint when a file is missing.
        const auto scripted = FilesIn(Path("s")), native = FilesIn(Path("c"));
        EXPECT_EQ(scripted.size(), native.size());
        EXPECT_TRUE(scripted == native);
        // The lines are not cleared between rows, so both sides carry along what earlier rows
        // wrote, and a difference goes on showing in the rows that follow.
        EXPECT_EQ(scriptArgs.Lines->Text(), cppArgs.Lines->Text());
    }
}

}  // namespace
}  // namespace brs::script::test
