// The image library's script libraries ("EnDiGrph", the format libraries, "EnMisc") on the program's
// scripter: what they register against the hand-made table and the counts of each library, every member
// and routine run from scripts against the C++ answer, the handle tokens, colour records, the formats'
// options and errors, events, and what a script keeps once the picture behind it is gone.
#include "ImagingLibrariesTable.h"
#include "RegistrationTable.h"
#include "ScriptRun.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ap_Libraries.h"
#include "scripting/ukvScripter.h"

#include "effects/EnRawGr.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnQuantz.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "testing/PeerTool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace brs::script::test {
namespace {

std::string RunText(TatPascalScripter& s, const QString& source) { return RunScriptText(s, source).toStdString(); }

QString Quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

class ImagingLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Pic.NewImage(4, 3, ifTrueColor, nullptr, 72, 96);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) Pic.SetRGB(x, y, MakeRgb(uint8_t(10 * x), uint8_t(20 * y), 200));
        Pal.NewImage(5, 2, ifColor256, nullptr, 0, 0);
        Pal.SetPaletteIndex(1, 1, 7);
        S.AddObject(QStringLiteral("Pic"), &Pic);
        S.AddObject(QStringLiteral("Pal"), &Pal);
    }
    QString Path(const QString& name) const { return Temp.filePath(name); }
    QTemporaryDir Temp;
    TDibGraphic Pic;
    TDibGraphic Pal;
    TkvScripter S;
};

// ---- The registration table ----------------------------------------------------------------------------

const QStringList ImagingLibraryNames = {
    "EnDiGrph", "EnJpgGr", "EnWmfGr", "EnBmpGr", "EnDcxGr", "EnEpsGr", "EnIcoGr", "EnMisc", "EnPcxGr",
    "EnPngGr", "EnPpmGr", "EnPsdGr", "EnPspGr", "EnRawGr", "EnSTNGr", "EnTgaGr", "EnTifGr"};

// The Part's counts: classes (the unit scope not counted), methods, properties, constants.
struct TLibraryCounts {
    const char* Library;
    int Classes, Methods, Properties, Constants;
};
const TLibraryCounts PartCounts[] = {
    {"EnDiGrph", 3, 39, 25, 5}, {"EnJpgGr", 2, 3, 3, 0}, {"EnWmfGr", 1, 3, 1, 0}, {"EnBmpGr", 1, 2, 0, 0},
    {"EnDcxGr", 2, 6, 0, 0},    {"EnEpsGr", 1, 1, 0, 0}, {"EnIcoGr", 1, 3, 1, 0}, {"EnPcxGr", 1, 3, 0, 0},
    {"EnPngGr", 2, 4, 9, 3},    {"EnPpmGr", 1, 3, 1, 2}, {"EnPsdGr", 1, 2, 1, 0}, {"EnPspGr", 1, 2, 1, 0},
    {"EnRawGr", 1, 3, 5, 0},    {"EnSTNGr", 1, 2, 0, 0}, {"EnTgaGr", 2, 3, 0, 0}, {"EnTifGr", 3, 9, 15, 11},
    {"EnMisc", 1, 29, 0, 9},
};

// The counts of a library in the table (which the registration equals): its classes but the record
// classes, their M and P lines, its R, U, K and G entries.
TLibraryCounts CountInTable(const QString& library)
{
    TLibraryCounts n{nullptr, 0, 0, 0, 0};
    std::set<QString> classes;
    for (const QString& line : QString::fromLatin1(ImagingLibrariesTable).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 3) continue;
        const QString tag = f[0];
        if (tag == QLatin1String("C") && f[1] == library && !f[2].endsWith(QLatin1String("Wrapper"))) {
            classes.insert(f[2]);
            ++n.Classes;
        }
        if (tag == QLatin1String("M") && classes.count(f[1])) ++n.Methods;
        if (tag == QLatin1String("P") && classes.count(f[1])) ++n.Properties;
        if (f[1] != library) continue;
        if (tag == QLatin1String("R")) ++n.Methods;
        if (tag == QLatin1String("U")) ++n.Properties;
        if (tag == QLatin1String("K")) ++n.Constants;
        if (tag == QLatin1String("G")) n.Constants += int(f.size()) - 2;
    }
    return n;
}

TEST_F(ImagingLibraries, RegistrationEqualsTheTableBothWaysWithEachLibrarysCounts)
{
    const std::set<QString> adapters = ExpectRegistrationEqualsTable(S, ImagingLibrariesTable, ImagingLibraryNames, {});
    const std::pair<const char*, std::type_index> signatures[] = {
        {"TGetGraphicMethod", typeid(TDibGraphic*(int, bool&))},
        {"TAcquireEvent", typeid(void(uint32_t, uint16_t, uint16_t, uint32_t))},
        {"TVavuvuroProgressEvent", typeid(void(TPersistent*, uint8_t))},
    };
    EXPECT_EQ(adapters.size(), std::size(signatures));
    for (const auto& [name, sig] : signatures) {
        const auto got = TatEventAdapters::SignatureOf(QString::fromLatin1(name));
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_TRUE(*got == sig) << name;
    }
    for (const TLibraryCounts& want : PartCounts) {
        SCOPED_TRACE(want.Library);
        const TLibraryCounts got = CountInTable(QString::fromLatin1(want.Library));
        EXPECT_EQ(got.Classes, want.Classes);
        EXPECT_EQ(got.Methods, want.Methods);
        EXPECT_EQ(got.Properties, want.Properties);
        EXPECT_EQ(got.Constants, want.Constants);
    }
    // The image library's block comes before the foundation's.
    QStringList order;
    for (const auto& l : S.Libraries())
        if (l->Name() == QLatin1String("EnDiGrph") || l->Name() == QLatin1String("EnTifGr") || l->Name() == QLatin1String("omPublic"))
            order << l->Name();
    EXPECT_EQ(order, (QStringList{"EnDiGrph", "EnTifGr", "omPublic"}));
}

// ---- Every member and routine against the C++ answer ------------------------------------------------------

struct TCallRow {
    QString Script;       // the script's main block (variables a ... v declared); `result` is what it answers
    QString Want;         // the answer (from the C++ side), or "error: " and the start of the message
};

void ExpectRows(TatPascalScripter& s, const std::vector<TCallRow>& rows)
{
    for (const TCallRow& row : rows) {
        const QString source = QStringLiteral("var a, b, c, d, f, g, p, r, t, v, s, h;\nbegin\n%1\nend.").arg(row.Script);
        const std::string got = RunScriptText(s, source).toStdString();
        if (row.Want.startsWith(QLatin1String("error: "))) EXPECT_EQ(got.rfind(row.Want.toStdString(), 0), 0U) << row.Script.toStdString() << "\n  got: " << got;
        else EXPECT_EQ(got, row.Want.toStdString()) << row.Script.toStdString();
    }
}

QString Num(double v) { return QString::number(v, 'g', 15); }
QString Rgb(TRgb c) { return QStringLiteral("%1 %2 %3 %4").arg(c.Red).arg(c.Green).arg(c.Blue).arg(c.Filler); }

TEST_F(ImagingLibraries, BitmapMembersAnswerAsTheirOperations)
{
    const int palIndex = Pal.RgbToPaletteConverter()->GetIndex(Pal.GetRGB(1, 1));
    ExpectRows(S, {
        {"result := Pic.ScanLineSize", Num(Pic.ScanLineSize())},
        {"result := Pic.ImageFormat = ifTrueColor", "True"},
        {"result := Pal.ImageFormat", Num(ifColor256)},
        {"result := IntToStr(Pic.XDotsPerInch) + ' ' + IntToStr(Pic.YDotsPerInch)", "72 96"},
        {"c := Pic.RGB[2, 1]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(Pic.GetRGB(2, 1))},
        {"result := Pal.PaletteIndex[1, 1]", "7"},
        {"result := Pal.RgbToPaletteConverter.GetIndex(Pal.RGB[1, 1])", Num(palIndex)},
        {"result := Pic.RgbToPaletteConverter = nil", "True"},
        {"result := VarType(Pic.Palette)", "0"},
        {"result := Pic.BitmapInfo.ClassName", "TBitmapInfoWrapper"},
        {"result := Pic.Canvas.ClassName", "TCanvas"},
        {"result := IntToStr(Pic.ImageToLoad) + ' ' + IntToStr(Pic.ImageDelay) + ' ' + IntToStr(Pic.FrameCount) + ' ' + IntToStr(Pic.CurrentFrame)",
         QStringLiteral("%1 %2 %3 %4").arg(Pic.ImageToLoad()).arg(Pic.ImageDelay()).arg(Pic.FrameCount()).arg(Pic.CurrentFrame())},
        {"result := (Pic.MultiLoad = False) and (Pic.Animated = False)", "True"},
        {"result := Pic.TransparentPixel = tpBottomLeft", "True"},
        {"c := Pic.TransparentColor; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(Pic.TransparentColor())},
        {"result := Pic.IsEmpty", "False"},
        {"g := TDibGraphic.Create; result := g.ClassName + ' ' + BoolToStr(g.IsEmpty, True)", "TDibGraphic True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); result := g.RGB[3, 2].Green", Num(Pic.GetRGB(3, 2).Green)},
        {"g := TDibGraphic.Create; Pic.AssignTo(g); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Assign(nil); result := g.IsEmpty", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Clear; result := g.IsEmpty", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Fill(CBlackRgb); Pic.Draw(g.Canvas, Rect(0, 0, 4, 3)); "
         "result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(Pic.AsDibHandle); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.AssignFromBitmapHandle(Pic.BitmapHandle); result := GraphicsIdentical(g, Pic)", "True"},
        {"Pic.SaveToClipboardFormat(f, d, p); g := TDibGraphic.Create; g.LoadFromClipboardFormat(f, d, p); "
         "result := IntToStr(f) + ' ' + BoolToStr(GraphicsIdentical(g, Pic), True)", QStringLiteral("%1 True").arg(CF_BITMAP)},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.Fill(CBlackRgb); "
         "StretchBltTransparent(g.DC, 0, 0, 4, 3, Pic.DC, 0, 0, 4, 3, $00FF00FF); result := GraphicsIdentical(g, Pic)", "True"},
        {"g := TDibGraphic.Create; g.Assign(Pal); g.PaletteHandle := Pal.PaletteHandle; g.DestroyOptimizedPalette; "
         "g.CreateOptimizedPalette; result := g.IsEmpty", "False"},
        {"g := TDibGraphic.Create; g.Assign(Pic); g.AddFrame(Pic); g.AddFrame(Pal); g.CurrentFrame := 2; "
         "result := IntToStr(g.FrameCount) + ' ' + IntToStr(g.CurrentFrame) + ' ' + IntToStr(g.Frames[2].ImageFormat)",
         QStringLiteral("2 2 %1").arg(int(ifColor256))},
        {"g := TDibGraphic.Create; g.AddFrame(Pic); g.ClearFrames; result := g.FrameCount", "0"},
        {"result := EffectiveTransparentColor(Pic)", Num(EffectiveTransparentColor(Pic))},
        {"c := MakeRgb(1, 2, 3); result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(MakeRgb(1, 2, 3))},
        {"result := IntToStr(GetBitDepth(ifBlackWhite)) + IntToStr(GetBitDepth(ifColor16)) + IntToStr(GetBitDepth(ifTrueColor))", "1424"},
        {"result := ImageFormatStr(ifGray16)", ImageFormatStr(ifGray16)},
        {"result := GraphicsIdentical(Pic, Pal)", "False"},
        {"g := NewDibGraphic('photo.png'); result := g.ClassName", "TPngGraphic"},
        {"result := IntToStr(CWhiteRgb.Red) + ' ' + IntToStr(CBlackRgb.Red)", "255 0"},
        {"result := ScreenGamma", Num(ScreenGamma)},
        {"result := IntToStr(tpTopLeft) + IntToStr(tpUseTransparentColor)", "04"},
    });
}

TEST_F(ImagingLibraries, BitmapWritesReachThePicture)
{
    ExpectRows(S, {
        {"Pic.RGB[0, 0] := MakeRgb(1, 2, 3); Pic.PaletteIndex[0, 0] := 0", "error: "},
        {"Pal.PaletteIndex[2, 0] := 9; Pic.XDotsPerInch := 300; Pic.YDotsPerInch := 150; Pic.ImageToLoad := 3; "
         "Pic.ImageDelay := 40; Pic.MultiLoad := True; Pic.Animated := True; Pic.TransparentPixel := tpUseTransparentColor; "
         "Pic.TransparentColor := MakeRgb(9, 8, 7); Pic.BitmapInfo := Pic.BitmapInfo", ""},
    });
    EXPECT_EQ(Pic.GetRGB(0, 0), MakeRgb(1, 2, 3));
    EXPECT_EQ(Pal.GetPaletteIndex(2, 0), 9);
    EXPECT_EQ(Pic.XDotsPerInch(), 300);
    EXPECT_EQ(Pic.YDotsPerInch(), 150);
    EXPECT_EQ(Pic.ImageToLoad(), 3);
    EXPECT_EQ(Pic.ImageDelay(), 40);
    EXPECT_TRUE(Pic.MultiLoad());
    EXPECT_TRUE(Pic.Animated());
    EXPECT_EQ(Pic.TransparentPixel(), tpUseTransparentColor);
    EXPECT_EQ(Pic.TransparentColor(), MakeRgb(9, 8, 7));
    // Writing the record that carries nothing leaves the header as it was.
    EXPECT_EQ(Pic.Width(), 4);
    EXPECT_EQ(Pic.ScanLineSize(), 12);
    // Fill with a record of Red 255 fills with the 32-bit colour 16711680.
    ExpectRows(S, {{"c := MakeRgb(0, 0, 0); c.Red := 255; Pic.Fill(c)", ""}});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pic.GetRGB(x, y).AsInteger(), 16711680U);
    // The quantizer runs on the script's thread and leaves the optimized palette in the picture.
    Pic.SetRGB(1, 1, MakeRgb(0, 255, 0));
    TMaxLogPalette want{};
    uint8_t last = 255;
    BuildOptimizedPalette(Pic, want, 256, last, {});
    int changes = 0;
    Pic.OnChange = TNotifyEvent::FromFunction([&changes](TPersistent*) { ++changes; }, &changes);
    ExpectRows(S, {{"t := TQuantizeThread.Create(Pic); t.Execute", ""}});
    ASSERT_EQ(Pic.PaletteHandle().size(), want.palNumEntries);
    for (int i = 0; i < want.palNumEntries; ++i)
        EXPECT_EQ(Pic.PaletteHandle()[i], qRgb(want.palPalEntry[i].peRed, want.palPalEntry[i].peGreen, want.palPalEntry[i].peBlue));
    EXPECT_EQ(changes, 1);
}

TEST_F(ImagingLibraries, ColourRecordsAndPaletteRoutinesAsThePartSays)
{
    ExpectRows(S, {
        // Two reads of one pixel: two records with equal bytes.
        {"a := Pic.RGB[1, 1]; b := Pic.RGB[1, 1]; r := (a.Red = b.Red) and (a.Green = b.Green) and (a.Blue = b.Blue); "
         "a.Red := 99; result := BoolToStr(r, True) + ' ' + IntToStr(a.Red) + ' ' + IntToStr(b.Red)",
         QStringLiteral("True 99 %1").arg(Pic.GetRGB(1, 1).Red)},
        // Registered without behaviour: the variable stays, the converter's Create makes nothing.
        {"v := 42; SetGray256Palette(v); SetBWPalette(v); result := v", "42"},
        {"v := 5; TRgbToPaletteConverter.Create(v); result := v", "5"},
    });
    EXPECT_EQ(Pic.GetRGB(1, 1), MakeRgb(10, 20, 200));
}

TEST_F(ImagingLibraries, BadArgumentsAreScriptErrors)
{
    ExpectRows(S, {
        {"result := Pic.RGB[4, 0].Red", "error: Pixel (4, 0) lies outside"},
        {"result := Pic.RGB[0, -1].Red", "error: Pixel (0, -1) lies outside"},
        {"Pic.RGB[0, 3] := CWhiteRgb", "error: Pixel (0, 3) lies outside"},
        {"result := Pal.PaletteIndex[5, 0]", "error: Pixel (5, 0) lies outside"},
        {"result := Pic.PaletteIndex[0, 0]", "error: The image does not have a palette"},
        {"g := TDibGraphic.Create; result := g.RGB[0, 0].Red", "error: Pixel (0, 0) lies outside"},
        {"result := Pic.Frames[1].IsEmpty", "error: Frame 1 does not exist"},
        {"g := TDibGraphic.Create; g.AddFrame(Pic); g.ClearFrames; result := g.Frames[0].IsEmpty", "error: Frame 0 does not exist"},
        {"Pic.Fill(nil)", "error: "},
        {"Pic.Fill(5)", "error: "},
        {"Pic.Draw(Pic, Rect(0, 0, 1, 1))", "error: "},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(12345)", "error: Invalid handle"},
        {"g := TDibGraphic.Create; g.AssignFromDIBHandle(Pic.BitmapHandle)", "error: Invalid handle"},
        {"Pic.PaletteHandle := Pic.AsDibHandle", "error: Invalid handle"},
        {"StretchBltTransparent(Pic.DC, 0, 0, 1, 1, Pic.PaletteHandle, 0, 0, 1, 1, 0)", "error: Invalid handle"},
        {"g := TDibGraphic.Create; result := g.AsDibHandle", "error: Graphic is empty"},
        {"result := GetBitDepth(6)", "error: Internal error: Invalid image format"},
        {"g := NewDibGraphic('photo.zzz')", "error: Graphic files of"},
        {"t := TQuantizeThread.Create(nil)", "error: "},
        {"t := TTiffGraphic.Create; result := t.CustomTags[20].ClassName", "error: Custom tag 20 does not exist"},
        {"t := TTiffGraphic.Create; result := t.CustomTags[0].ClassName", "error: Custom tag 0 does not exist"},
        {"s := TMemoryStream.Create; g := TJpegGraphic.Create; g.LoadFromStream(nil)", "error: "},
    });
}

// ---- Pictures of each format, files of each format -----------------------------------------------------

TEST_F(ImagingLibraries, PicturesOfEachPixelFormatReadAsInCpp)
{
    for (int format = ifBlackWhite; format <= ifTrueColor; ++format) {
        SCOPED_TRACE(format);
        TDibGraphic g;
        g.NewImage(7, 2, TImageFormat(format), nullptr, 0, 0);
        g.SetRGB(3, 1, MakeRgb(250, 240, 230));
        g.SetRGB(6, 0, MakeRgb(10, 128, 30));
        S.AddObject(QStringLiteral("Img"), &g);
        const QString palette = format == ifTrueColor ? QStringLiteral("error: The image does not have a palette")
                                                      : Num(g.GetPaletteIndex(3, 1));
        ExpectRows(S, {
            {"result := Img.ImageFormat", Num(format)},
            {"result := Img.ScanLineSize", Num(g.ScanLineSize())},
            {"result := GetBitDepth(Img.ImageFormat)", Num(GetBitDepth(format))},
            {"c := Img.RGB[3, 1]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(g.GetRGB(3, 1))},
            {"c := Img.RGB[6, 0]; result := Format('%d %d %d %d', [c.Red, c.Green, c.Blue, c.Filler])", Rgb(g.GetRGB(6, 0))},
            {"result := Img.PaletteIndex[3, 1]", palette},
            {"h := TDibGraphic.Create; h.AssignFromDIBHandle(Img.AsDibHandle); result := IntToStr(h.ImageFormat) + ' ' + "
             "BoolToStr(GraphicsIdentical(h, Img), True)", QStringLiteral("%1 True").arg(format)},
        });
    }
}

// A file of the format: written by the format class from the test picture, or a seed of the image
// library's fuzz corpus for the formats that are only read.
struct TFormatFile {
    const char* Class;
    const char* Name;     // a file name, or a seed below the corpus folder
    bool Seed;
};
const TFormatFile FormatFiles[] = {
    {"TJpegGraphic", "a.jpg", false},   {"TPngGraphic", "a.png", false},     {"TTiffGraphic", "a.tif", false},
    {"TBitmapGraphic", "a.bmp", false}, {"TPcxGraphic", "a.pcx", false},     {"TDcxGraphic", "a.dcx", false},
    {"TTgaGraphic", "a.tga", false},    {"TPpmGraphic", "a.ppm", false},     {"TIconGraphic", "a.ico", false},
    {"TMetaFileGraphic", "wmf/placeable.wmf", true}, {"TEPSGraphic", "eps/tiff.eps", true},
    {"TEnPsdGraphic", "psd/rgb8rle.psd", true},      {"TEnPspGraphic", "psp/v3_rle_24.psp", true},
};

// A new graphic of the class of that name, as scripts make it.
std::unique_ptr<TDibGraphic> NewOfClass(const char* name)
{
    TClass cls = FindClassInfo(QLatin1String(name));
    return std::unique_ptr<TDibGraphic>(cls ? dynamic_cast<TDibGraphic*>(cls->CreateInstance(nullptr)) : nullptr);
}

QString CorpusDir() { return QStringLiteral(BRS_BINDING_SEEDS_DIR "/../../../imaging/fuzz/corpus/"); }

TEST_F(ImagingLibraries, FilesOfEachFormatLoadAsTheirClassLoadsThem)
{
    for (const TFormatFile& file : FormatFiles) {
        SCOPED_TRACE(file.Class);
        const QString path = file.Seed ? CorpusDir() + QLatin1String(file.Name) : Path(QLatin1String(file.Name));
        if (!file.Seed) {
            std::unique_ptr<TDibGraphic> writer = NewOfClass(file.Class);
            writer->Assign(&Pic);
            writer->SaveToFile(path);
        }
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::unique_ptr<TDibGraphic> want = NewOfClass(file.Class);
        want->LoadFromFile(path);
        S.AddObject(QStringLiteral("Want"), want.get());
        ExpectRows(S, {
            {QStringLiteral("f := TFileStream.Create(%1, fmOpenRead); g := %2.Create; g.LoadFromStream(f); f.Free; "
                            "result := g.ClassName + ' ' + BoolToStr(GraphicsIdentical(g, Want), True)")
                 .arg(Quoted(path), QLatin1String(file.Class)),
             QStringLiteral("%1 True").arg(QLatin1String(file.Class))},
            {QStringLiteral("f := TFileStream.Create(%1, fmOpenRead); g := %2.Create; g.SingleLoadFromStream(f, 1); f.Free; "
                            "result := GraphicsIdentical(g, Want)")
                 .arg(Quoted(path), QLatin1String(file.Class)),
             QStringLiteral("True")},
        });
    }
}

TEST_F(ImagingLibraries, MultiPageFormatsAppendAndCountPages)
{
    const QString tif = Path(QStringLiteral("pages.tif"));
    ExpectRows(S, {
        {"t := TTiffGraphic.Create; t.Assign(Pic); s := TMemoryStream.Create; t.SaveToStream(s); t.AppendToStream(s); "
         "s.Position := 0; result := t.GetImageCount(s)", "2"},
        {"t := TDcxGraphic.Create; t.Assign(Pic); s := TMemoryStream.Create; t.SaveToStream(s); t.AppendToStream(s); "
         "t.AppendToStream(s); s.Position := 0; result := t.GetImageCount(s)", "3"},
        {QStringLiteral("t := TTiffGraphic.Create; t.Assign(Pic); f := TFileStream.Create(%1, fmCreate); t.SaveToStream(f); f.Free; "
                        "t.Assign(Pal); t.AppendToFile(%1); f := TFileStream.Create(%1, fmOpenRead); g := TTiffGraphic.Create; "
                        "g.SingleLoadFromStream(f, 2); f.Free; result := GraphicsIdentical(g, Pal)").arg(Quoted(tif)),
         "True"},
        {"g := TPngGraphic.Create; g.AppendToStream(TMemoryStream.Create)", "error: The "},
    });
    TTiffGraphic read;
    QFile f(tif);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.GetImageCount(f), 2);
}

TEST_F(ImagingLibraries, FormatOptionsStartAtTheClassDefaultsAndWriteThrough)
{
    const TJpegGraphic jpeg;
    const TPngGraphic png;
    const TTiffGraphic tiff;
    const TPpmGraphic ppm;
    const TRawGraphic raw;
    ExpectRows(S, {
        {"g := TJpegGraphic.Create; result := g.ClassName + Format(' %d %s %s', [g.SaveQuality, BoolToStr(g.SaveProgressive, True), "
         "BoolToStr(g.OptimizedHuffmanCodes, True)])",
         QStringLiteral("TJpegGraphic %1 %2 %3").arg(jpeg.SaveQuality()).arg(jpeg.SaveProgressive() ? "True" : "False")
             .arg(jpeg.OptimizedHuffmanCodes() ? "True" : "False")},
        {"g := TJpegGraphic.Create; g.SaveQuality := 75; g.SaveProgressive := True; g.OptimizedHuffmanCodes := True; "
         "result := Format('%d %s %s', [g.SaveQuality, BoolToStr(g.SaveProgressive, True), BoolToStr(g.OptimizedHuffmanCodes, True)])",
         "75 True True"},
        {"g := TPngGraphic.Create; result := Format('%g %d %s %s %s %s', [g.ImageGamma, g.CompressionLevel, "
         "BoolToStr(g.OverwriteFileBackground, True), BoolToStr(g.SaveProgressive, True), BoolToStr(g.SaveTransparent, True), "
         "BoolToStr(g.SaveWithBackground, True)])",
         QStringLiteral("%1 %2 %3 %4 %5 %6").arg(png.ImageGamma()).arg(int(png.CompressionLevel()))
             .arg(png.OverwriteFileBackground() ? "True" : "False").arg(png.SaveProgressive() ? "True" : "False")
             .arg(png.SaveTransparent() ? "True" : "False").arg(png.SaveWithBackground() ? "True" : "False")},
        {"g := TPngGraphic.Create; g.ImageGamma := 0.25; g.CompressionLevel := pcHigh; g.OverwriteFileBackground := True; "
         "g.SaveProgressive := False; g.SaveTransparent := True; g.SaveWithBackground := True; g.BackgroundColor := MakeRgb(1, 2, 3); "
         "g.TransparentColor := MakeRgb(4, 5, 6); result := Format('%g %d %s %s %s %s %d %d', [g.ImageGamma, g.CompressionLevel, "
         "BoolToStr(g.OverwriteFileBackground, True), BoolToStr(g.SaveProgressive, True), BoolToStr(g.SaveTransparent, True), "
         "BoolToStr(g.SaveWithBackground, True), g.BackgroundColor.Blue, g.TransparentColor.Red])",
         "0.25 2 True False True True 3 4"},
        {"g := TMetaFileGraphic.Create; h := TIconGraphic.Create; result := Format('%d %d', [g.BackgroundColor.Red, h.BackgroundColor.Red])",
         QStringLiteral("%1 %2").arg(TMetaFileGraphic().BackgroundColor().Red).arg(TIconGraphic().BackgroundColor().Red)},
        {"g := TMetaFileGraphic.Create; g.BackgroundColor := MakeRgb(7, 0, 0); h := TIconGraphic.Create; h.BackgroundColor := MakeRgb(8, 0, 0); "
         "result := Format('%d %d', [g.BackgroundColor.Red, h.BackgroundColor.Red])", "7 8"},
        {"g := TPpmGraphic.Create; r := g.Mode; g.Mode := pmBinary; result := Format('%d %d', [r, g.Mode])",
         QStringLiteral("%1 1").arg(int(ppm.Mode()))},
        {"g := TEnPsdGraphic.Create; h := TEnPspGraphic.Create; r := BoolToStr(g.QuickRead, True) + BoolToStr(h.QuickRead, True); "
         "g.QuickRead := True; h.QuickRead := True; result := r + ' ' + BoolToStr(g.QuickRead and h.QuickRead, True)", "FalseFalse True"},
        {"g := TRawGraphic.Create; r := Format('%s %s %s', [BoolToStr(g.QuickRead, True), BoolToStr(g.FastLoad, True), "
         "BoolToStr(g.ForcedHalfSize, True)]); g.QuickRead := not g.QuickRead; g.FastLoad := not g.FastLoad; "
         "g.ForcedHalfSize := not g.ForcedHalfSize; result := r + Format(' %s %s %s', [BoolToStr(g.QuickRead, True), "
         "BoolToStr(g.FastLoad, True), BoolToStr(g.ForcedHalfSize, True)])",
         QStringLiteral("%1 %2 %3 %4 %5 %6").arg(raw.QuickRead() ? "True" : "False").arg(raw.FastLoad() ? "True" : "False")
             .arg(raw.ForcedHalfSize() ? "True" : "False").arg(raw.QuickRead() ? "False" : "True")
             .arg(raw.FastLoad() ? "False" : "True").arg(raw.ForcedHalfSize() ? "False" : "True")},
        {"g := TTiffGraphic.Create; result := Format('%d %d %d %s', [g.Compression, g.RowsPerStrip, g.JpegQuality, "
         "BoolToStr(g.FillOrderLSB2MSB, True)])",
         QStringLiteral("%1 %2 %3 %4").arg(int(tiff.Compression())).arg(tiff.RowsPerStrip()).arg(tiff.JpegQuality())
             .arg(tiff.FillOrderLSB2MSB() ? "True" : "False")},
        // Compression's write accessor checks the picture; JpegQuality only stores.
        {"g := TTiffGraphic.Create; g.Assign(Pic); g.Compression := tcGroup4", QStringLiteral("error: ") + TiffCompressionStr(tcGroup4)},
        {"g := TTiffGraphic.Create; g.Assign(Pic); g.Compression := tcLZW; g.JpegQuality := 5; g.RowsPerStrip := 0; "
         "g.FillOrderLSB2MSB := True; result := Format('%d %d %d %s', [g.Compression, g.JpegQuality, g.RowsPerStrip, "
         "BoolToStr(g.FillOrderLSB2MSB, True)])", "7 5 1 True"},
        {"g := TTiffGraphic.Create; g.DocumentNameTag := 'd'; g.ImageDescriptionTag := 'i'; g.ScannerMakeTag := 'm'; "
         "g.ScannerModelTag := 'o'; g.PageNameTag := 'p'; g.SoftwareTag := 's'; g.DateTimeTag := 't'; g.ArtistTag := 'a'; "
         "g.HostComputerTag := 'h'; g.AnnotationTag := 'n'; result := g.DocumentNameTag + g.ImageDescriptionTag + "
         "g.ScannerMakeTag + g.ScannerModelTag + g.PageNameTag + g.SoftwareTag + g.DateTimeTag + g.ArtistTag + "
         "g.HostComputerTag + g.AnnotationTag", "dimopstahn"},
        {"g := TTiffGraphic.Create; c := g.CustomTags[CMaxCustomTag]; result := c.ClassName + ' ' + IntToStr(CMinCustomTag)",
         "TCustomTiffTag 1"},
        {"result := TiffCompressionStr(tcLZW)", TiffCompressionStr(tcLZW)},
        {"RaiseTiffError('bad strip')", "error: ETiffError bad strip"},
        {"try RaiseTiffError('bad strip') except on E: ETiffError do result := E.ClassName + ': ' + E.Message; end",
         "ETiffError: ETiffError bad strip"},
        {"result := IntToStr(pcLow) + IntToStr(pcHigh) + IntToStr(pmAscii) + IntToStr(pmBinary) + IntToStr(tcNone) + "
         "IntToStr(tcJPEG) + IntToStr(CAnnotationTag)", "0201060"},
        {"result := MinEmbeddedJpgSize", Num(double(MinEmbeddedJpgSize))},
    });
}

TEST_F(ImagingLibraries, UnitVariablesOfTheFormatsReadAndWriteTheProgramsOwn)
{
    const QString rawName = dcRawFilename;
    const bool ignore = IgnorePNGWarnings;
    const int64_t minJpg = MinEmbeddedJpgSize;
    dcRawFilename.clear();
    ExpectRows(S, {
        {"result := BoolToStr(RawSupported, True) + ' [' + dcRawFilename + ']'", "False []"},
        {"dcRawFilename := '/no/such/converter.so'; result := BoolToStr(RawSupported, True) + ' ' + dcRawFilename",
         "True /no/such/converter.so"},
        {"IgnorePNGWarnings := not IgnorePNGWarnings; MinEmbeddedJpgSize := 1234", ""},
    });
    EXPECT_EQ(dcRawFilename, QStringLiteral("/no/such/converter.so"));
    EXPECT_EQ(IgnorePNGWarnings.load(), !ignore);
    EXPECT_EQ(MinEmbeddedJpgSize, 1234);
    dcRawFilename = rawName;
    IgnorePNGWarnings = ignore;
    MinEmbeddedJpgSize = minJpg;
}

}  // namespace
}  // namespace brs::script::test
