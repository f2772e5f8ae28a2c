// The RAW reader with a stand-in converter that records its calls: which source each file and switch set is
// shown from, the arguments the converter gets, where its settings come from, its failures and what they
// leave behind, the thumbnail paths of image records, and the format registration with and without it.
#include "RawTestSupport.h"

#include "foundation/settings/omPublic.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Settings.h"

namespace brs::test {
namespace {

class RawReader : public RawReaderFixture {};

// Where each fixture and switch set is shown from: its preview (no call) or the converter (half size or not).
TEST_F(RawReader, SourceByExtensionAndSwitches)
{
    InstallStandIn();
    WritePages(File("pages.NEF"), {{QSize(40, 30), MakeRgb(255, 0, 0)}, {QSize(20, 10), MakeRgb(0, 255, 0)}});
    WriteTiffWithThumbnail(File("thumb.CR2"), SolidJpeg(16, 12, MakeRgb(0, 0, 255)));
    WriteDng(File("sensor.dng"));
    QFile::copy(File("sensor.dng"), File("sensor.X3F"));
    TDngFixture jpegPreview;
    jpegPreview.Preview = TDngFixture::pvJpeg;
    jpegPreview.PreviewWidth = 1024;
    jpegPreview.PreviewHeight = 800;  // 819200 pixels, over the 786432 a DNG preview needs
    WriteDng(File("jpeg.DNG"), jpegPreview);
    const struct {
        const char* File;
        int Switches;
        QSize Size;       // the picture shown
        const char* Half; // the half-size argument of the one conversion; none: no conversion
    } cases[] = {
        {"pages.NEF", swFast | swQuick, QSize(20, 10), nullptr},  // its last page
        {"pages.NEF", swQuick, QSize(20, 10), nullptr},
        {"thumb.CR2", swQuick, QSize(16, 12), nullptr},           // its EXIF thumbnail
        {"sensor.X3F", swFast, QSize(4, 2), "1"},                 // no preview taken: converted at half size
        {"sensor.X3F", swNone, QSize(4, 2), "0"},
        {"sensor.dng", swQuick, QSize(32, 24), nullptr},          // the RGB preview page
        {"sensor.dng", swFast, QSize(32, 24), nullptr},           // no JPEG: the TIFF preview
        {"jpeg.DNG", swFast, QSize(1024, 800), nullptr},          // the large JPEG preview
        {"sensor.dng", swForced, QSize(4, 2), "1"},
        {"sensor.dng", swNone, QSize(4, 2), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " switches " + std::to_string(c.Switches));
        QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
        auto g = GraphicWith(c.Switches);
        g->LoadFromFile(File(QString::fromLatin1(c.File)));
        EXPECT_EQ(QSize(g->Width(), g->Height()), c.Size);
        if (!c.Half) {
            EXPECT_TRUE(ReadRawCalls().isEmpty()) << ReadRawCalls().join(QLatin1Char('\n')).toStdString();
        } else {
            const QStringList call = OnlyReadRaw();
            ASSERT_EQ(call.size(), 13);
            EXPECT_EQ(call[1], File(QString::fromLatin1(c.File)));
            EXPECT_EQ(call[4], QLatin1String(c.Half));
            EXPECT_FALSE(QFileInfo::exists(call[2])) << "the PPM is left";
        }
        EXPECT_TRUE(TempEmpty());
    }
}

// The settings' values in the Part's argument order; the settings from the side file before the store.
TEST_F(RawReader, ArgumentsAndSettingsSources)
{
    InstallStandIn();
    WriteDng(File("a.NEF"), {.Preview = TDngFixture::pvNone});
    StoreSettings(QStringLiteral(".NEF"), [](TRawSettings& s) {
        s.Gamma = 0.25f;
        s.QuickInterpolation = true;
        s.AutoWB = false;
        s.RedScale = 2.0f;
        s.GreenScale = 1.0f;
        s.BlueScale = 1.5f;
        s.Brightness = 1.25f;
    });
    auto loadedArguments = [&] {
        QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
        auto g = GraphicWith(swNone);
        g->LoadFromFile(File("a.NEF"));
        return OnlyReadRaw().mid(3);
    };
    // in, out, then AHD, half, auto WB, custom WB, quick, gamma, brightness, red, green, blue
    EXPECT_EQ(loadedArguments().join(QLatin1Char(' ')), QStringLiteral("0 0 0 1 1 0.25 1.25 2 1 1.5"));

    // A side file in any letter case wins over the store.
    TOwnedPtr<TRawSettingsModel> side(NewObject<TRawSettingsModel>());
    side->Settings()->Gamma = 0.5f;
    side->Settings()->AutoWB = true;
    side->Save(File("a.kvRaw"), false);
    EXPECT_EQ(loadedArguments().join(QLatin1Char(' ')), QStringLiteral("1 0 1 1 0 0.5 1 1 1 1"));

    // A damaged side file falls back to the store; damaged stored text to the defaults.
    Put(File("a.kvRaw"), QByteArray("TPF0\x05garbage", 12));
    EXPECT_EQ(loadedArguments().join(QLatin1Char(' ')), QStringLiteral("0 0 0 1 1 0.25 1.25 2 1 1.5"));
    WriteToRegistry(QStringLiteral("Raw\\.NEF"), QStringLiteral("Settings"), QStringLiteral("object X: nonsense"));
    EXPECT_EQ(loadedArguments().join(QLatin1Char(' ')), QStringLiteral("1 0 1 1 0 0.7 1 1 1 1"));
    EXPECT_TRUE(TempEmpty());
}

// Failures: the messages, and no PPM left behind.
TEST_F(RawReader, FailuresAndWhatTheyLeave)
{
    WriteDng(File("x.DNG"), {.Preview = TDngFixture::pvNone});
    const auto messageOf = [&](TRawGraphic& g) -> std::string {
        try {
            g.LoadFromFile(File("x.DNG"));
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return "<none>";
    };
    const struct {
        const char* Name;
        QString Module;  // empty: none installed
        const char* Result;
        const char* Message;
    } cases[] = {
        {"no converter", QString(), nullptr, NoRawConverterMessage},
        {"no export", QStringLiteral(BRS_RAW_NOEXPORT), nullptr, NoRawExportMessage},
        {"conversion fails", QStringLiteral(BRS_RAW_STANDIN), "3", RawConversionMessage},
        {"not a library", Put(File("text.so"), "not a shared library"), nullptr, NoRawConverterMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Result) qputenv("BRS_RAW_STANDIN_RESULT", c.Result);
        else qunsetenv("BRS_RAW_STANDIN_RESULT");
        Install(c.Module);
        auto g = GraphicWith(swNone);
        auto before = FormatPicture(ifTrueColor, 5, 3);
        g->Assign(before.get());
        EXPECT_EQ(messageOf(*g), c.Message);
        EXPECT_TRUE(SamePicture(*g, *before)) << "a failed load changes the picture";
        EXPECT_TRUE(TempEmpty());
    }
    // With a converter present a missing file is no error and changes nothing.
    Install(QStringLiteral(BRS_RAW_STANDIN));
    qunsetenv("BRS_RAW_STANDIN_RESULT");
    QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
    auto g = GraphicWith(swNone);
    g->LoadFromFile(File("missing.DNG"));
    EXPECT_TRUE(g->IsEmpty());
    EXPECT_TRUE(Calls().isEmpty());
}

// The converter gets the file system's bytes of a name outside ASCII; a script's path is not loaded.
TEST_F(RawReader, NamesAndTheLoadersOwnPath)
{
    InstallStandIn();
    QDir().mkpath(File(QStringLiteral("Ünïcødé ñ")));
    const QString name = File(QStringLiteral("Ünïcødé ñ/写真 1.DNG"));
    WriteDng(name, {.Preview = TDngFixture::pvNone});
    dcRawFilename = QStringLiteral(BRS_RAW_NOEXPORT);  // what a script may write
    auto g = GraphicWith(swNone);
    g->LoadFromFile(name);
    const QStringList call = OnlyReadRaw();
    ASSERT_FALSE(call.isEmpty());
    EXPECT_EQ(call[1].toUtf8(), QFile::encodeName(name));
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(4, 2));
}

// A Fuji file is taken as the converter develops it: neither turned nor cropped by the reader, whatever
// sizes its tags give (the converter straightens SuperCCD pictures itself).
TEST_F(RawReader, FujiFileTakenAsDeveloped)
{
    InstallStandIn();
    qputenv("BRS_RAW_STANDIN_SIZE", "300x200");
    WriteDng(File("sized.RAF"), {.Width = 64, .Height = 48, .Preview = TDngFixture::pvNone});
    Put(File("bare.RAF"), QByteArray("FUJIFILMCCD-RAW 0201"));
    for (const char* name : {"sized.RAF", "bare.RAF"}) {
        SCOPED_TRACE(name);
        auto g = GraphicWith(swNone);
        g->LoadFromFile(File(QString::fromLatin1(name)));
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(300, 200));
        // No white corner of a turn.
        EXPECT_EQ(g->GetRGB(0, 0), g->GetRGB(150, 100));
    }
}

// The thumbnail paths take every preview there is and develop only a file without one, at half size as the
// viewer does.
TEST_F(RawReader, ThumbnailPathsPreferPreviews)
{
    InstallStandIn();
    WritePages(File("pages.NEF"), {{QSize(40, 30), MakeRgb(255, 0, 0)}, {QSize(20, 10), MakeRgb(0, 255, 0)}});
    WriteTiffWithThumbnail(File("thumb.CR2"), SolidJpeg(16, 12, MakeRgb(0, 0, 255)));
    WriteDng(File("rgb.DNG"));
    TDngFixture jpegPreview;
    jpegPreview.Preview = TDngFixture::pvJpeg;
    jpegPreview.PreviewWidth = 1024;
    jpegPreview.PreviewHeight = 800;
    WriteDng(File("jpeg.DNG"), jpegPreview);
    WriteDng(File("sensor.X3F"));
    WriteDng(File("bare.DNG"), {.Preview = TDngFixture::pvNone});
    const auto thumbnails = [&](const QString& Name) {
        auto item = RecordFor(File(Name));
        auto settings = TOwnedPtr<TResizeSettings>(NewObject<TResizeSettings>(nullptr));
        settings->Width = settings->Height = 64;
        item->CreateThumb(settings.get(), false, false, false, false);
        EXPECT_FALSE(item->ThumbStream.isEmpty());
        auto reader = RecordFor(File(Name));
        EXPECT_TRUE(reader->ReaderDefineImage(File(Name), true, 64, 1, 1, false, false));
        EXPECT_FALSE(reader->ThumbStream.isEmpty());
    };
    qputenv("BRS_RAW_STANDIN_THUMB", "1");
    for (const char* name : {"pages.NEF", "thumb.CR2", "rgb.DNG", "jpeg.DNG", "sensor.X3F"}) {
        SCOPED_TRACE(name);
        QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
        thumbnails(QString::fromLatin1(name));
        EXPECT_TRUE(ReadRawCalls().isEmpty()) << ReadRawCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Without any preview: developed at half size, twice (one per path), as a viewer load is.
    qunsetenv("BRS_RAW_STANDIN_THUMB");
    QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
    thumbnails(QStringLiteral("bare.DNG"));
    const QStringList calls = ReadRawCalls();
    ASSERT_EQ(calls.size(), 2);
    for (const QString& call : calls) EXPECT_EQ(call.split(QLatin1Char('|'))[4], QStringLiteral("1"));
    QFile::remove(Scratch.filePath(QStringLiteral("calls.log")));
    auto viewer = RecordFor(File("bare.DNG"));
    viewer->Load(1, 1);
    EXPECT_EQ(OnlyReadRaw().value(4), QStringLiteral("1"));
    EXPECT_TRUE(TempEmpty());
}

// Records keep ForcedHalfSize across a reload, count a RAW graphic as RAW, and open the camera's TIFF with it.
TEST_F(RawReader, ImageRecordSwitches)
{
    InstallStandIn();
    WriteDng(File("bare.DNG"), {.Preview = TDngFixture::pvNone});
    auto item = RecordFor(File("bare.DNG"));
    item->NewGraphic(item->FileName);
    auto* raw = dynamic_cast<TRawGraphic*>(item->Graphic());
    ASSERT_NE(raw, nullptr);
    raw->SetForcedHalfSize(true);
    item->Load(0, 0);
    EXPECT_EQ(OnlyReadRaw().value(4), QStringLiteral("1"));
    ASSERT_NE(dynamic_cast<TRawGraphic*>(item->Graphic()), nullptr);
    EXPECT_TRUE(dynamic_cast<TRawGraphic*>(item->Graphic())->ForcedHalfSize());

    // A TIFF of the camera whose TIFF files are RAW files.
    const QString tiff = WritePages(File("camera.tif"), {{QSize(8, 6), MakeRgb(1, 2, 3)}});
    SetTags(tiff, {QStringLiteral("-Model=Canon EOS-1DS")});
    auto camera = RecordFor(tiff);
    camera->NewGraphic(tiff);
    EXPECT_NE(dynamic_cast<TRawGraphic*>(camera->Graphic()), nullptr);
    EXPECT_TRUE(camera->IsRaw());
    EXPECT_FALSE(camera->IsTif());
    // Any name holding a RAW graphic counts as RAW.
    auto other = RecordFor(File("picture.bin"));
    other->ReplaceGraphic(std::make_unique<TRawGraphic>());
    EXPECT_TRUE(other->IsRaw());
}

// The RAW rows with and without the converter, PDF by its setting, a row registered first kept, and the
// start and end in their order.
TEST_F(RawReader, FormatRegistration)
{
    const struct {
        bool Converter;
        int PdfSupport;  // -1: not set
    } cases[] = {{false, -1}, {true, -1}, {false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Converter) + " pdf " + std::to_string(c.PdfSupport));
        if (c.PdfSupport < 0) DeleteFromRegistry(QString(), QStringLiteral("PDFSupport"));
        else WriteToRegistry(QString(), QStringLiteral("PDFSupport"), c.PdfSupport);
        ResetDibGraphicRegistry();
        Install(c.Converter ? QStringLiteral(BRS_RAW_STANDIN) : QString());
        EXPECT_EQ(RawSupported(), c.Converter);
        for (const char* ext : {"photo.crw", "photo.CR2", "photo.nef", "photo.PEF", "photo.raw", "photo.x3f", "photo.MRW",
                                "photo.orf", "photo.dng", "photo.RAF", "photo.dcr", "photo.srf"}) {
            EXPECT_EQ(IsSupportedImageFile(QString::fromLatin1(ext)), c.Converter) << ext;
            EXPECT_FALSE(IsSaveableImageFile(QString::fromLatin1(ext))) << ext;
            EXPECT_EQ(FindDibGraphicClass(QString::fromLatin1(ext)) == &TRawGraphic::StaticClass(), c.Converter) << ext;
        }
        EXPECT_EQ(IsSupportedImageFile(QStringLiteral("a.pdf")), c.PdfSupport == 1);
    }
    // A class registered first for an extension keeps it.
    ResetDibGraphicRegistry();
    RegisterDibGraphicFormat(QStringLiteral("NEF"), QStringLiteral("TIFF"), &TTiffGraphic::StaticClass());
    Install(QStringLiteral(BRS_RAW_STANDIN));
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("*.NEF")), &TTiffGraphic::StaticClass());
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("*.CR2")), &TRawGraphic::StaticClass());

    // The steps of the start and the end, in order.
    QStringList steps;
    DataModelHooks().Step = [&steps](const char* Step) { steps << QString::fromLatin1(Step); };
    DataModelHooks().CreateAllEffects = [&steps] { steps << QStringLiteral("+AllEffects"); };
    DataModelHooks().FreeAllEffects = [&steps] { steps << QStringLiteral("-AllEffects"); };
    FinalizeDataModel();
    InitializeDataModel();
    DataModelHooks() = {};
    EXPECT_EQ(steps.join(QLatin1Char(' ')),
              QStringLiteral("FreeExtensionLists FreeMappings FreeAllEffects -AllEffects FreeCurrentUser ClearStrings "
                             "Switches CurrentUser RecursiveFolderLoad ColorProfiles Mappings Formats ModelFlags "
                             "EffectNames AllEffects +AllEffects"));
}

}  // namespace
}  // namespace brs::test
