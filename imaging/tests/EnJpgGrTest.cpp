// TJpegGraphic: loading into bitmaps (grey, colour, CMYK, YCCK), saving with its options and resolution,
// progress, failures, and the files it writes as peer tools see them.
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using namespace brs::testing;

// A bitmap holding the picture: ifGray256 for one channel, ifTrueColor for three.
std::unique_ptr<TJpegGraphic> MakeGraphic(const TPixels& p, uint16_t dpi = 300)
{
    auto g = std::make_unique<TJpegGraphic>();
    g->NewImage(p.Width, p.Height, p.Channels == 1 ? ifGray256 : ifTrueColor, nullptr, dpi, dpi);
    // Row by row, because a scan line may be longer than its pixels. The bytes go over unchanged,
    // so three channels are taken in the bitmap's own order.
    for (int y = 0; y < p.Height; ++y)
        std::memcpy(g->ScanLine(y), p.Row(y), size_t(p.Width) * p.Channels);
    return g;
}

// The way back from MakeGraphic. A format other than ifGray256 is read at three bytes a pixel, so
// the graphic must be 8-bit grey or true colour.
TPixels PixelsOf(TDibGraphic& g)
{
    int channels = g.ImageFormat() == ifGray256 ? 1 : 3;
    TPixels p{g.Width(), g.Height(), channels, std::vector<uint8_t>(size_t(g.Width()) * g.Height() * channels)};
    for (int y = 0; y < p.Height; ++y)
        std::memcpy(p.Row(y), g.ScanLine(y), size_t(p.Width) * channels);
    return p;
}

struct TSaveCase {
    int Width, Height, Channels, Quality;
    bool Progressive, Optimized;
    double MaxMeanError;
};

class JpegGraphicRoundTrip : public ::testing::TestWithParam<TSaveCase> {};

TEST_P(JpegGraphicRoundTrip, SavedImageLoadsBackCloseToTheOriginal)
{
    const TSaveCase& c = GetParam();
    TPixels p = MakePicture(c.Width, c.Height, c.Channels);
    auto g = MakeGraphic(p);
    g->SetSaveQuality(c.Quality);
    g->SetSaveProgressive(c.Progressive);
    g->SetOptimizedHuffmanCodes(c.Optimized);
    QByteArray f = SaveToBytes(*g);
    TJpegGraphic back;
    LoadFromBytes(back, f);
    EXPECT_EQ(back.ImageFormat(), c.Channels == 1 ? ifGray256 : ifTrueColor);
    EXPECT_EQ(back.XDotsPerInch(), 300);
    EXPECT_EQ(back.YDotsPerInch(), 300);
    EXPECT_FALSE(back.DataIncomplete());
    double err = MeanError(p, PixelsOf(back));
    // Both bounds, so that a negative result fails too instead of slipping under the upper limit.
    EXPECT_GE(err, 0);
    EXPECT_LE(err, c.MaxMeanError);
    // The options decide the frame type.
    bool progressive = false;
    // Marker 0xC2 starts a progressive frame (SOF2); a baseline file has 0xC0 in its place.
    for (const TSegment& s : ListSegments(f))
        progressive |= s.Marker == 0xC2;
    EXPECT_EQ(progressive, c.Progressive);
}

// The sizes take in a single pixel, a single row and column, and sides that are no multiple of 8,
// where the last blocks are filled up beyond the picture.
INSTANTIATE_TEST_SUITE_P(
    SizesQualitiesOptions, JpegGraphicRoundTrip,
    ::testing::Values(TSaveCase{1, 1, 3, 80, false, false, 3}, TSaveCase{300, 1, 3, 80, false, false, 4},
                      TSaveCase{1, 300, 1, 80, false, false, 3}, TSaveCase{123, 77, 3, 30, false, false, 6},
                      TSaveCase{123, 77, 3, 80, true, false, 3}, TSaveCase{200, 150, 1, 95, false, true, 1.5},
                      TSaveCase{641, 479, 3, 100, true, true, 1.5}, TSaveCase{1000, 750, 3, 90, false, false, 2}),
    [](const auto& info) {
        // gtest wants unique names of letters, digits and underscores: the two 123 x 77 cases
        // differ as 123x77_3ch_q30 and 123x77_3ch_q80_progressive.
        const TSaveCase& c = info.param;
        return std::to_string(c.Width) + "x" + std::to_string(c.Height) + "_" + std::to_string(c.Channels) +
               "ch_q" + std::to_string(c.Quality) + (c.Progressive ? "_progressive" : "") +
               (c.Optimized ? "_optimized" : "");
    });

TEST(JpegGraphic, GreyLoadsWithAll256LevelsAndTheGreyRamp)
{
    // Column x holds level x, so all 256 levels occur; at quality 100 the mean error of at most 1
    // shows that they were not folded into fewer.
    TPixels p{256, 8, 1, {}};
    p.Data.resize(256 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            p.Row(y)[x] = uint8_t(x);
    TEncodeOptions o;
    o.Quality = 100;
    TJpegGraphic g;
    LoadFromBytes(g, Encode(p, o));
    ASSERT_EQ(g.ImageFormat(), ifGray256);
    EXPECT_EQ(g.Palette()->palNumEntries, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g.Palette()->palPalEntry[i].peRed, i);
    EXPECT_LE(MeanError(p, PixelsOf(g)), 1);
}

TEST(JpegGraphic, CmykAndYcckLoadAsTrueColourWithTheirColours)
{
    // The samples count what is left of the paper, not the ink: 255 four times is white, and 0 in
    // the first takes all red away, which leaves green and blue at 255.
    const uint8_t white[4] = {255, 255, 255, 255}, cyan[4] = {0, 255, 255, 255};
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        TJpegGraphic g;
        LoadFromBytes(g, MakeFourComponentFile(space, white, 20, 10));
        ASSERT_EQ(g.ImageFormat(), ifTrueColor);
        TRgb c = g.GetRGB(5, 5);
        EXPECT_NEAR(c.Red, 255, 2);
        EXPECT_NEAR(c.Green, 255, 2);
        EXPECT_NEAR(c.Blue, 255, 2);
        LoadFromBytes(g, MakeFourComponentFile(space, cyan, 20, 10));
        c = g.GetRGB(5, 5);
        EXPECT_NEAR(c.Red, 0, 2);
        EXPECT_NEAR(c.Green, 255, 2);
        EXPECT_NEAR(c.Blue, 255, 2);
    }
}

// A small file whose JFIF header carries the given density fields.
QByteArray FileWithDensity(int unit, int x, int y)
{
    TPixels p = MakePicture(16, 16, 3);
    QByteArray f = Encode(p);
    // From the J of JFIF there are five bytes of name with its zero and two of version, so the
    // unit is at 7, the horizontal density at 8 and 9 and the vertical at 10 and 11, high byte
    // first: 300 is 1, 44. Encode must have written the header, else indexOf gives -1 and other
    // bytes are changed.
    int app0 = f.indexOf("JFIF");
    f[app0 + 7] = char(unit);
    f[app0 + 8] = char(x >> 8);
    f[app0 + 9] = char(x);
    f[app0 + 10] = char(y >> 8);
    f[app0 + 11] = char(y);
    return f;
}

TEST(JpegGraphic, DensityBecomesDotsPerInch)
{
    // Made with a resolution of 0, so it shows the default that files without a usable unit must
    // get.
    TDibGraphic screen;
    screen.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
    struct {
        // Unit 1 is dots per inch, 2 dots per centimetre (times 2.54), 0 a mere aspect ratio, and
        // 3 is undefined; the last two fall back to the default, so the 300 given with unit 3 is
        // not taken.
        int Unit, X, Y, XDpi, YDpi;
    } cases[] = {
        {1, 72, 150, 72, 150},
        {2, 118, 118, 300, 300},  // 299.72
        {2, 1, 3, 3, 8},          // 2.54 and 7.62
        {0, 1, 1, screen.XDotsPerInch(), screen.YDotsPerInch()},
        {3, 300, 300, screen.XDotsPerInch(), screen.YDotsPerInch()},
    };
    for (auto& c : cases) {
        TJpegGraphic g;
        LoadFromBytes(g, FileWithDensity(c.Unit, c.X, c.Y));
        EXPECT_EQ(g.XDotsPerInch(), c.XDpi) << c.Unit << " " << c.X;
        EXPECT_EQ(g.YDotsPerInch(), c.YDpi) << c.Unit << " " << c.Y;
    }
    // 65535 x 2.54 is about 166459, too large for 16 bits, where wrapping would give a believable
    // 35387.
    EXPECT_EQ(JpegDensityToDpi(2, 65535), 65535);  // bounded, not wrapped
}

TEST(JpegGraphic, ScaledLoadTakesTheSmallestDctScaleThatCoversTheBox)
{
    TPixels p = MakePicture(1000, 600, 3);
    const QByteArray file = Encode(p);
    const struct {
        // Box is compared with the longer side: at 1/8 the picture is 125 x 75, which covers a box
        // of 125 but not 126. A box of 0 asks for no scaling, and one of 4000 gets the full size,
        // since the load does not enlarge.
        int Box, Width, Height, Denominator;
    } cases[] = {
        {0, 1000, 600, 1},   {125, 125, 75, 8},  {126, 250, 150, 4}, {160, 250, 150, 4},
        {250, 250, 150, 4},  {251, 500, 300, 2}, {500, 500, 300, 2}, {501, 1000, 600, 1},
        {4000, 1000, 600, 1},
    };
    const QString djpeg = Tool("djpeg");
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs) is not installed";
    for (const auto& c : cases) {
        TJpegGraphic g;
        g.SetLoadScaleBox(c.Box);
        LoadFromBytes(g, file);
        EXPECT_EQ(g.Width(), c.Width) << c.Box;
        EXPECT_EQ(g.Height(), c.Height) << c.Box;
        EXPECT_EQ(g.FileWidth(), 1000) << c.Box;
        EXPECT_EQ(g.FileHeight(), 600) << c.Box;
        EXPECT_EQ(g.LoadScaleBox(), c.Box) << "the option stays for later loads";
        // The codec's own scaled decode, pixel for pixel.
        const TToolResult peer = RunTool(djpeg, {"-scale", QStringLiteral("1/%1").arg(c.Denominator), "-ppm"}, file);
        ASSERT_EQ(peer.ExitCode, 0) << peer.Err.toStdString();
        // A PPM starts with a text header, for 1/8 P6, 125 75 and 255 on three lines; after it the
        // pixels follow without padding, so the header's length is also their offset.
        const QByteArray header = QStringLiteral("P6\n%1 %2\n255\n").arg(c.Width).arg(c.Height).toLatin1();
        ASSERT_TRUE(peer.Out.startsWith(header)) << c.Box;
        int differing = 0;
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) {
                const char* rgb = peer.Out.constData() + header.size() + (qsizetype(y) * c.Width + x) * 3;
                // The bitmap keeps blue first, the PPM red, hence the crossed indexes below.
                const uint8_t* bgr = g.ScanLine(y) + x * 3;
                differing += bgr[2] != uint8_t(rgb[0]) || bgr[1] != uint8_t(rgb[1]) || bgr[0] != uint8_t(rgb[2]);
            }
        EXPECT_EQ(differing, 0) << c.Box;
    }
    EXPECT_EQ(TJpegGraphic::ScaleDenominatorFor(7, 1), 8);  // a scaled side rounds up: 1 pixel covers 1
    // 9 / 8 rounds up to 2 and covers a box of 2; rounding down would give 1 and force 1/4.
    EXPECT_EQ(TJpegGraphic::ScaleDenominatorFor(9, 2), 8);
    EXPECT_EQ(TJpegGraphic::ScaleDenominatorFor(100, -3), 1);
}

TEST(JpegGraphic, ProgressGoesFromZeroTo100OncePerPercent)
{
    // Heights below and above 100 rows: with 1 or 37 rows the percentage has to jump, with 450
    // several rows share one percent and must not repeat it.
    for (int height : {1, 37, 450}) {
        TPixels p = MakePicture(40, height, 3);
        auto g = MakeGraphic(p);
        std::vector<int> seen;
        g->OnProgress = TVavuvuroProgressEvent::FromFunction(
            [&](TPersistent* sender, uint8_t percent) {
                EXPECT_EQ(sender, g.get());
                seen.push_back(percent);
            },
            nullptr);
        QByteArray f = SaveToBytes(*g);
        // Used for the save and for the load alike. The ASSERT leaves the lambda on an empty list,
        // since front() and back() need an element.
        auto check = [&] {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.front(), 0);
            EXPECT_EQ(seen.back(), 100);
            for (size_t i = 1; i < seen.size(); ++i)
                EXPECT_GT(seen[i], seen[i - 1]);
            // With at least 100 rows no percent may be skipped: 0 to 100 are 101 values.
            if (height >= 100) {
                EXPECT_EQ(seen.size(), 101u);
            }
        };
        check();
        seen.clear();
        LoadFromBytes(*g, f);
        check();
    }
}

TEST(JpegGraphic, APictureInTheMemoryOfAnEarlierOneKeepsNothingOfIt)
{
    // A bright picture's memory is freed and kept for the next picture of its size; a dark one of the same
    // size, whole, cut short (the codec fills the rest with grey) or stopped half way, shows none of it.
    const int w = 1200, h = 900;
    TPixels bright{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3, 250)};
    TPixels dark{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3, 20)};
    const QByteArray brightFile = Encode(bright), darkFile = Encode(dark);
    // 250 counts as bright, while 20 and the codec's grey filling must stay under the limit of
    // 200. At 1200 pixels a row has 3600 bytes, a multiple of 4, so there is no padding to count
    // and the bright picture gives exactly w x h x 3.
    const auto brightBytes = [&](TJpegGraphic& g) {
        int n = 0;
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.ScanLineSize(); ++x)
                n += g.ScanLine(y)[x] > 200;
        return n;
    };
    for (const int cut : {0, 3}) {
        {
            // first is destroyed at the end of its block, before g asks for memory of the same
            // size; otherwise there would be nothing to reuse.
            TJpegGraphic first;
            LoadFromBytes(first, brightFile);
            ASSERT_EQ(brightBytes(first), w * h * 3);
        }
        TJpegGraphic g;
        LoadFromBytes(g, cut == 0 ? darkFile : darkFile.left(darkFile.size() / cut));
        ASSERT_EQ(g.Width(), w);
        EXPECT_EQ(brightBytes(g), 0) << cut;
        EXPECT_EQ(g.DataIncomplete(), cut != 0);
    }
    TJpegGraphic g;
    // An exception from the progress handler stops the load: it must come out of the load as it
    // is, with the half-decoded picture thrown away.
    g.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent*, uint8_t percent) {
            if (percent >= 50)
                throw EAbort(QStringLiteral("stopped"));
        },
        nullptr);
    EXPECT_THROW(LoadFromBytes(g, darkFile), EAbort);
    EXPECT_TRUE(g.IsEmpty()) << "a stopped load keeps the graphic as it was";
}

TEST(JpegGraphic, SavingOtherFormatsFailsBeforeWritingAnything)
{
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256}) {
        TJpegGraphic g;
        g.NewImage(10, 10, f, nullptr, 0, 0);
        QByteArray bytes;
        // The buffer is open before the failing call and must still be empty after it, so a
        // refused save leaves no broken start of a file behind.
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        try {
            g.SaveToStream(out);
            FAIL() << "no exception for " << int(f);
        } catch (const EJpegError& e) {
            EXPECT_EQ(e.Message(), "JPEG image must be gray scale or true color");
        }
        EXPECT_EQ(bytes.size(), 0);
    }
}

TEST(JpegGraphic, UnsupportedColourSpaceKeepsTheBitmap)
{
    // Two components: the codec cannot name the colour space.
    QByteArray bytes = MakeFlatFile(8, 8, {100, 100}, JCS_UNKNOWN, JCS_UNKNOWN);
    TPixels p = MakePicture(5, 4, 3);
    auto g = MakeGraphic(p);
    try {
        LoadFromBytes(*g, bytes);
        FAIL() << "no exception";
    } catch (const EJpegError& e) {
        EXPECT_EQ(e.Message(), "Unsupported color space");
    }
    EXPECT_EQ(g->Width(), 5);
    EXPECT_EQ(MeanError(p, PixelsOf(*g)), 0);
}

TEST(JpegGraphic, DamagedFilesGiveCodecMessagesOrPartialImages)
{
    TJpegGraphic g;
    try {
        LoadFromBytes(g, QByteArray());
        FAIL();
    } catch (const EJpegCodecError& e) {
        EXPECT_EQ(e.Message(), "Empty input file");
    }
    try {
        // The message names the first two bytes in hexadecimal, here 0x89 and the P, 0x50.
        LoadFromBytes(g, QByteArray("\x89PNG\r\n\x1a\n rest of a png file", 26));
        FAIL();
    } catch (const EJpegCodecError& e) {
        EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x89 0x50");
    }
    TPixels p = MakePicture(200, 160, 3);
    QByteArray full = Encode(p);
    // Two thirds keep the header whole, so the full size is known, and lose the end of the pixel
    // data: that is a warning, not an exception.
    LoadFromBytes(g, full.left(full.size() * 2 / 3));
    EXPECT_EQ(g.Width(), 200);
    EXPECT_EQ(g.Height(), 160);
    EXPECT_TRUE(g.DataIncomplete());
    EXPECT_GT(g.LoadWarnings(), 0);
    // The same graphic again: the flag and the warning count belong to one load and start anew
    // with the next.
    LoadFromBytes(g, full);
    EXPECT_FALSE(g.DataIncomplete());
    EXPECT_EQ(g.LoadWarnings(), 0);
    // Every cut of the header fails cleanly or loads.
    for (int n = 1; n < 700 && n < full.size(); n += 7) {
        // Only the codec's own error is let through; another exception type ends the test as a
        // failure.
        try {
            LoadFromBytes(g, full.left(n));
        } catch (const EJpegCodecError&) {
        }
    }
}

TEST(JpegGraphic, ValidStreamNeedsJfifFirstButExifFilesLoad)
{
    TPixels p = MakePicture(16, 16, 3);
    QByteArray jfif = Encode(p);
    TEncodeOptions o;
    // Without the JFIF segment the file starts with the Exif one, APP1. The stream check then
    // answers false although the load succeeds, so a false answer does not mean that the file
    // cannot be read.
    o.WriteJfif = false;
    o.Segments = {{JPEG_APP0 + 1, MakeExif(16, 16)}};
    QByteArray exif = Encode(p, o);
    TJpegGraphic g;
    for (auto [bytes, valid] : {std::pair{jfif, true}, std::pair{exif, false}}) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(g.IsValidStream(in), valid);
        // The check reads ahead and must put the position back, because the load starts from it.
        EXPECT_EQ(in.pos(), 0);
        g.LoadFromStream(in);
        EXPECT_EQ(g.Width(), 16);
    }
}

TEST(JpegGraphic, OptionsArePublishedWithTheirDefaults)
{
    TJpegGraphic g;
    // Goes through the published names, as code that knows only property names does; a value set
    // this way must show in the plain getter.
    EXPECT_EQ(GetPropValue(g, "SaveQuality").ToInt(), 80);
    EXPECT_FALSE(GetPropValue(g, "SaveProgressive").ToBool());
    EXPECT_FALSE(GetPropValue(g, "OptimizedHuffmanCodes").ToBool());
    SetPropValue(g, "SaveQuality", Variant(55));
    SetPropValue(g, "SaveProgressive", Variant(true));
    EXPECT_EQ(g.SaveQuality(), 55);
    EXPECT_TRUE(g.SaveProgressive());
}

TEST(JpegGraphic, RegisteredForItsExtensions)
{
    for (const char* name : {"/photos/IMG_0001.JPG", "a.jpeg", "b.Jpg", "JPG"}) {
        std::unique_ptr<TDibGraphic> g = NewDibGraphic(name);
        EXPECT_NE(dynamic_cast<TJpegGraphic*>(g.get()), nullptr) << name;
    }
}

TEST(JpegGraphic, GarbageUnderAJpgNameFailsWithTheCodecsMessage)
{
    QTemporaryDir dir;
    QString path = dir.filePath("fake.jpg");
    // The name picks the JPEG class and the bytes say GIF; 0x47 and 0x49 in the message are its G
    // and I.
    WriteFile(path, "GIF89a\x01\x00\x01\x00 not really");
    std::unique_ptr<TDibGraphic> g = NewDibGraphic(path);
    try {
        g->LoadFromFile(path);
        FAIL();
    } catch (const EJpegCodecError& e) {
        EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x47 0x49");
    }
}

TEST(JpegGraphic, PeerToolsAcceptEveryFileWeWriteAndReadOurDensity)
{
    QString jpeginfo = Tool("jpeginfo"), identify = Tool("identify"), exiftool = Tool("exiftool");
    ASSERT_FALSE(jpeginfo.isEmpty() || identify.isEmpty() || exiftool.isEmpty())
        << "jpeginfo, identify or exiftool is not installed";
    QTemporaryDir dir;
    struct {
        int W, H, Channels, Quality;
        bool Progressive, Optimized;
        uint16_t XDpi, YDpi;
    } cases[] = {{1, 1, 3, 80, false, false, 72, 72},   {333, 17, 3, 100, true, true, 300, 150},
                 {64, 480, 1, 50, true, false, 96, 96}, {201, 201, 1, 90, false, true, 600, 1200},
                 {400, 300, 3, 5, false, false, 1, 2}};
    int n = 0;
    for (auto& c : cases) {
        TPixels p = MakePicture(c.W, c.H, c.Channels);
        auto g = MakeGraphic(p);
        // Replaces the 300 dots per inch of MakeGraphic, with unequal pairs such as 300 and 150
        // among the cases, where a swap of the axes would show.
        g->SetXDotsPerInch(c.XDpi);
        g->SetYDotsPerInch(c.YDpi);
        g->SetSaveQuality(c.Quality);
        g->SetSaveProgressive(c.Progressive);
        g->SetOptimizedHuffmanCodes(c.Optimized);
        QString path = dir.filePath(QString("w%1.jpg").arg(n++));
        g->SaveToFile(path);
        TToolResult r = RunTool(jpeginfo, {"-c", path});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.constData();
        EXPECT_TRUE(r.Out.trimmed().endsWith("OK")) << r.Out.constData();
        r = RunTool(identify, {"-format", "%w %h", path});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_EQ(QString(r.Out), QString("%1 %2").arg(c.W).arg(c.H));
        // -n gives plain numbers and -s3 bare values, one a line in the order asked; unit 1 is
        // dots per inch.
        r = RunTool(exiftool, {"-n", "-s3", "-JFIF:ResolutionUnit", "-JFIF:XResolution", "-JFIF:YResolution", path});
        EXPECT_EQ(QString(r.Out).split('\n', Qt::SkipEmptyParts),
                  (QStringList{"1", QString::number(c.XDpi), QString::number(c.YDpi)}));
    }
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

using namespace brs::testing;

// A file of many colours in a four-component space (CMYK stored as is, or converted to YCCK).
QByteArray FourComponentPicture(J_COLOR_SPACE stored, int w, int h)
{
    TJpegCompressSetup s;
    s.Width = w;
    s.Height = h;
    s.InputComponents = 4;
    s.InputColorSpace = JCS_CMYK;
    s.Quality = 90;
    // One row reused for the whole file: the callback returns its address, and the contents last
    // until it is called for the next row.
    std::vector<uint8_t> row(size_t(w) * 4);
    return EncodeRows(
        s,
        [&](int y) {
            // Each ink rises at its own rate across and down: at x = 10, y = 5 the third has 30 +
            // 10 + 80 = 120. The remainder makes hard edges where 255 is passed, a severe test for
            // equal bytes.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    row[size_t(x) * 4 + c] = uint8_t((x * (c + 1) + y * (4 - c) + 40 * c) % 256);
            return row.data();
        },
        [&](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, stored); });
}

struct TResizedLoadCase {
    const char* Name;
    int Width, Height;
    int TargetWidth, TargetHeight;
    bool Resample;  // off: the area stretch
    // Going by the case names: 0 triangle, 1 Hermite, 2 bell, 3 B-spline, 4 Lanczos3, 5 Mitchell.
    // With the area stretch it is left at 0.
    int Filter;
    int Kind;       // 0 YCbCr 4:2:0, 1 YCbCr 4:4:4, 2 progressive, 3 CMYK, 4 YCCK
};

class JpegResizedLoad : public ::testing::TestWithParam<TResizedLoadCase> {};

// A load that resizes while it decodes gives the bytes of the load in full followed by the resize.
TEST_P(JpegResizedLoad, GivesTheBytesOfTheWholeLoadThenTheResize)
{
    const TResizedLoadCase& c = GetParam();
    QByteArray file;
    if (c.Kind == 3 || c.Kind == 4) {
        file = FourComponentPicture(c.Kind == 3 ? JCS_CMYK : JCS_YCCK, c.Width, c.Height);
    } else {
        TPixels p = MakePicture(c.Width, c.Height, 3);
        TEncodeOptions o;
        // 2 stores colour at half the resolution both ways (4:2:0), 1 at full resolution (4:4:4);
        // the progressive kind takes 2.
        o.HSamp = o.VSamp = c.Kind == 1 ? 1 : 2;
        o.Progressive = c.Kind == 2;
        file = Encode(p, o);
    }
    const auto setUp = [&](TResizeTransform& t) {
        t.TargetWidth = c.TargetWidth;
        t.TargetHeight = c.TargetHeight;
        t.Resample = c.Resample;
        t.FilterIndex = uint8_t(c.Filter);
    };
    TJpegGraphic whole;
    LoadFromBytes(whole, file);
    TResizeTransform resize;
    setUp(resize);
    resize.Apply(&whole);

    TJpegGraphic streamed;
    int asked = 0;
    // The plan is asked once, with the size the file states; it fills in the transform, and
    // returning true accepts the resize.
    streamed.SetLoadResize([&](int w, int h, TResizeTransform& t) {
        ++asked;
        EXPECT_EQ(w, c.Width);
        EXPECT_EQ(h, c.Height);
        setUp(t);
        return true;
    });
    LoadFromBytes(streamed, file);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(streamed.LoadedResize(), nullptr);
    EXPECT_EQ(streamed.FileWidth(), c.Width);
    EXPECT_EQ(streamed.FileHeight(), c.Height);
    EXPECT_FALSE(streamed.DataIncomplete());
    ASSERT_EQ(streamed.ImageFormat(), whole.ImageFormat());
    ASSERT_EQ(streamed.Width(), c.TargetWidth);
    ASSERT_EQ(streamed.Height(), c.TargetHeight);
    EXPECT_EQ(streamed.XDotsPerInch(), whole.XDotsPerInch());
    // memcmp covers the pixels, width times three bytes, and leaves out padding at the row's end,
    // which may differ.
    for (int y = 0; y < c.TargetHeight; ++y)
        ASSERT_EQ(std::memcmp(streamed.ScanLine(y), whole.ScanLine(y), size_t(c.TargetWidth) * 3), 0) << "row " << y;
}

// Mostly odd sizes, so the last blocks are partly filled and the rows do not come in whole steps
// of the target. BellSmallSteps barely shrinks, and Lanczos3ToTwoRows spreads its filter over the
// whole height.
INSTANTIATE_TEST_SUITE_P(
    SizesFiltersAndColourSpaces, JpegResizedLoad,
    ::testing::Values(TResizedLoadCase{"Lanczos3Quarter", 1000, 750, 250, 188, true, 4, 0},
                      TResizedLoadCase{"Lanczos3OddSizes", 1001, 757, 251, 190, true, 4, 0},
                      TResizedLoadCase{"TriangleHalf", 641, 479, 321, 240, true, 0, 0},
                      TResizedLoadCase{"HermiteThird", 333, 517, 111, 172, true, 1, 1},
                      TResizedLoadCase{"BellSmallSteps", 409, 311, 400, 300, true, 2, 0},
                      TResizedLoadCase{"BSplineTenth", 1203, 905, 120, 90, true, 3, 1},
                      TResizedLoadCase{"MitchellTall", 257, 1500, 63, 372, true, 5, 0},
                      TResizedLoadCase{"Lanczos3ToTwoRows", 300, 200, 150, 2, true, 4, 0},
                      TResizedLoadCase{"AreaStretch", 999, 601, 247, 150, false, 0, 0},
                      TResizedLoadCase{"Progressive", 801, 603, 200, 151, true, 4, 2},
                      TResizedLoadCase{"Cmyk", 403, 299, 101, 75, true, 4, 3},
                      TResizedLoadCase{"Ycck", 403, 299, 101, 75, true, 5, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

// Grey files, a plan that declines, a resize that needs the whole picture, a scaled load and a file cut
// short all load in full, as without the option (the cut file with its incomplete data and warnings).
TEST(JpegGraphic, ResizedLoadFallsBackToTheWholeLoad)
{
    TPixels colour = MakePicture(300, 200, 3), grey = MakePicture(300, 200, 1);
    const QByteArray colourFile = Encode(colour), greyFile = Encode(grey);
    const QByteArray cutFile = colourFile.left(colourFile.size() * 2 / 3);
    struct TCase {
        const char* Name;
        QByteArray File;
        bool Accept;
        bool Nearest;  // a plain stretch of a tiny picture: needs the whole picture
        int ScaleBox;
    } cases[] = {
        {"grey", greyFile, true, false, 0},
        {"declined", colourFile, false, false, 0},
        {"scaled load", colourFile, true, false, 100},
        {"cut short", cutFile, true, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // plain and option differ in nothing but the resize plan, so the plain load is the measure
        // for all that follows.
        TJpegGraphic plain, option;
        plain.SetLoadScaleBox(c.ScaleBox);
        option.SetLoadScaleBox(c.ScaleBox);
        option.SetLoadResize([&](int, int, TResizeTransform& t) {
            t.TargetWidth = 100;
            t.TargetHeight = 70;
            t.Resample = true;
            t.FilterIndex = 4;
            return c.Accept;
        });
        LoadFromBytes(plain, c.File);
        LoadFromBytes(option, c.File);
        EXPECT_EQ(option.LoadedResize(), nullptr);
        ASSERT_EQ(option.Width(), plain.Width());
        ASSERT_EQ(option.Height(), plain.Height());
        EXPECT_EQ(option.ImageFormat(), plain.ImageFormat());
        EXPECT_EQ(option.DataIncomplete(), plain.DataIncomplete());
        // Equal counts also mean that warnings from a streamed attempt given up half way are not
        // added to those of the whole load.
        EXPECT_EQ(option.LoadWarnings(), plain.LoadWarnings());
        for (int y = 0; y < plain.Height(); ++y)
            ASSERT_EQ(std::memcmp(option.ScanLine(y), plain.ScanLine(y), size_t(plain.ScanLineSize())), 0) << y;
    }
    // A plain stretch of a picture of at most 1024 pixels takes the nearest pixels of the whole picture.
    TPixels tiny = MakePicture(32, 32, 3);
    TJpegGraphic g;
    g.SetLoadResize([](int, int, TResizeTransform& t) {
        t.TargetWidth = 8;
        t.TargetHeight = 8;
        t.Resample = false;
        return true;
    });
    LoadFromBytes(g, Encode(tiny));
    EXPECT_EQ(g.LoadedResize(), nullptr);
    // Still 32 and not 8: after a fallback the load leaves the resize to its caller, who learns of
    // it from the null LoadedResize.
    EXPECT_EQ(g.Width(), 32);
    // Damaged files fail with the message of the load in full.
    try {
        // g still has its plan, so the message must come through unchanged with the option set.
        LoadFromBytes(g, QByteArray("\x89PNG\r\n\x1a\n rest of a png file", 26));
        FAIL();
    } catch (const EJpegCodecError& e) {
        EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x89 0x50");
    }
}

// The DCT scale a reduced load resize decodes at: the smaller of 1/4 and 1/2 whose sides (rounded up, as the
// codec rounds them) are still at least twice the target's; never 1/8, which keeps only each block's mean.
TEST(JpegGraphic, ReducedLoadResizeTakesTheSmallestScaleOfTwiceTheTarget)
{
    // The last rows are limits: for 300 x 2000 a half gives 150 x 1000, and the width misses its
    // 300 however much height there is; a target of 0 would be covered by every scale, so it needs
    // an answer of its own, 1.
    const struct {
        int Width, Height, TargetWidth, TargetHeight, Denominator;
    } cases[] = {
        {4000, 3000, 1000, 750, 2},  // 2000 x 1500 is twice the target exactly
        {4000, 3000, 501, 375, 2},   // at a quarter 1000 falls short of 1002
        {4000, 3000, 1001, 750, 1},  // 2000 falls one short of twice 1001
        {4000, 3000, 500, 375, 4},   // 1000 x 750
        {4000, 3000, 250, 188, 4},
        {4000, 3000, 125, 94, 4},    // an eighth would do, a quarter is the least
        {4001, 3001, 1000, 750, 2},  // 2001 x 1501, rounded up
        {4001, 3001, 1001, 751, 1},  // 2001 falls one short of 2002
        {1203, 905, 120, 90, 4},     // 301 x 227
        {1001, 1001, 251, 250, 1},   // 501 rows (rounded up), one short of 502
        {1001, 1001, 250, 250, 2},
        {640, 480, 400, 300, 1},     // less than a halving
        {300, 2000, 150, 10, 1},     // the narrow side decides
        {100, 100, 0, 0, 1},         // no target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << " -> " << c.TargetWidth << "x" << c.TargetHeight);
        EXPECT_EQ(TJpegGraphic::ReducedDenominatorFor(c.Width, c.Height, c.TargetWidth, c.TargetHeight), c.Denominator);
    }
}

namespace {

// What a photograph has: detail at every scale from 512 pixels down to 4, fainter the finer (as a lens
// and a scene give it), each channel its own, and a disc with a soft edge; Channels 3 or 4 samples a pixel.
class TPhotoLike {
public:
    // A wave is a product of one factor for x and one for y, so both are worked out once here: a
    // sample then costs 8 multiplications instead of 16 sines and cosines. Octave 0 has a period
    // of 512 and an amplitude of 48, octave 7 a period of 4 and 48 x 0.55^7 = 0.73. A picture
    // sampled from it can be no larger than the size given here.
    TPhotoLike(int Width, int Height, int Channels) : FChannels(Channels)
    {
        for (int c = 0; c < Channels; ++c)
            for (int octave = 0; octave < COctaves; ++octave) {
                const double period = 512.0 / (1 << octave), phase = 1.7 * octave + 2.3 * c;
                // The octaves of one channel lie side by side: channel 2, octave 3 is entry 2 x 8
                // + 3 = 19.
                auto& xs = FX[size_t(c * COctaves + octave)];
                auto& ys = FY[size_t(c * COctaves + octave)];
                for (int x = 0; x < Width; ++x) xs.push_back(48 * std::pow(0.55, octave) * std::sin(2 * M_PI * x / period + phase));
                for (int y = 0; y < Height; ++y) ys.push_back(std::cos(2 * M_PI * y / (1.3 * period) + 0.5 * c + phase));
            }
    }
    // x and y must lie inside the size given to the constructor, and c below its channel count:
    // the tables have no values beyond.
    uint8_t Sample(int x, int y, int c) const
    {
        double v = 128;
        for (int k = c * COctaves; k < (c + 1) * COctaves; ++k) v += FX[size_t(k)][size_t(x)] * FY[size_t(k)][size_t(y)];
        // r is the distance to the edge of a disc of radius 220 around (400, 400), negative
        // inside. The logistic adds nearly 40 inside, 20 on the edge and nearly 0 a few pixels
        // outside; channel 1 is lowered instead, so the disc has a colour.
        const double r = std::hypot(x - 400.0, y - 400.0) - 220;
        v += 40 / (1 + std::exp(r / 1.5)) * (c == 1 ? -1 : 1);
        // Clamped before the cast, since waves and disc together can leave 0 to 255 and the
        // conversion would wrap.
        return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    TPixels Picture(int Width, int Height) const
    {
        TPixels p{Width, Height, 3, std::vector<uint8_t>(size_t(Width) * Height * 3)};
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                for (int c = 0; c < 3; ++c) p.Row(y)[size_t(x) * 3 + c] = Sample(x, y, c);
        return p;
    }
    QByteArray CmykFile(int Width, int Height) const
    {
        TJpegCompressSetup s;
        s.Width = Width;
        s.Height = Height;
        s.InputComponents = 4;
        s.InputColorSpace = JCS_CMYK;
        s.Quality = 90;
        std::vector<uint8_t> row(size_t(Width) * 4);
        return EncodeRows(s, [&](int y) {
            for (int x = 0; x < Width; ++x)
                for (int c = 0; c < 4; ++c) row[size_t(x) * 4 + c] = Sample(x, y, c);
            return row.data();
        });
    }

private:
    static constexpr int COctaves = 8;
    int FChannels;
    std::vector<double> FX[4 * COctaves], FY[4 * COctaves];
};

// The peak signal-to-noise ratio of B against A in dB over every sample (infinite when they are the same).
double Psnr(const TDibGraphic& A, const TDibGraphic& B)
{
    // Both must be true colour of the same size, since A's size rules the loops. A difference of 1
    // in every sample is an mse of 1 and 48.1 dB; 45 dB allow an mse of about 2.06.
    double sum = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int i = 0; i < A.Width() * 3; ++i) {
            const double d = double(A.ScanLine(y)[i]) - double(B.ScanLine(y)[i]);
            sum += d * d;
        }
    const double mse = sum / (double(A.Width()) * A.Height() * 3);
    // Equal pictures would divide by zero; infinity also serves the test as the sign of identical
    // bytes.
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// A reduced load resize decodes at a smaller DCT scale and resizes that: the result has the target's size
// and resolution and stays within 45 dB PSNR of the load in full followed by the resize. A plan that is not
// marked reduced still gives the bytes of the full path.
TEST(JpegGraphic, ReducedLoadResizeStaysWithin45DbOfTheFullPath)
{
    // Lanczos3Quarter wants 300 x 225: a quarter gives just that, below twice the target, while a
    // half gives 600 x 450, exactly twice, so 2. LessThanFourTimes wants 300 of 1000, where a half
    // gives 500, short of 600, so 1.
    const struct {
        const char* Name;
        int Width, Height, TargetWidth, TargetHeight;
        bool Resample;
        int Filter;
        int Kind;  // 0 YCbCr 4:2:0, 1 YCbCr 4:4:4, 2 progressive, 3 CMYK
        int Denominator;
    } cases[] = {
        {"Lanczos3Quarter", 1200, 900, 300, 225, true, 4, 0, 2},
        {"Lanczos3Eighth", 1200, 900, 150, 112, true, 4, 0, 4},
        {"Lanczos3Sixteenth", 1600, 1200, 100, 75, true, 4, 1, 4},
        {"MitchellOddSizes", 1203, 905, 120, 90, true, 5, 0, 4},
        {"TriangleProgressive", 1001, 757, 250, 189, true, 0, 2, 2},
        {"AreaStretch", 1200, 900, 225, 168, false, 0, 0, 2},
        {"CmykLanczos3", 804, 600, 100, 75, true, 4, 3, 4},
        {"LessThanFourTimes", 1000, 750, 300, 225, true, 4, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray file;
        if (c.Kind == 3) {
            file = TPhotoLike(c.Width, c.Height, 4).CmykFile(c.Width, c.Height);
        } else {
            // A picture with faint fine detail, because a smaller DCT scale drops the finest
            // detail of each block and the 45 dB limit depends on how much that was.
            TPixels p = TPhotoLike(c.Width, c.Height, 3).Picture(c.Width, c.Height);
            TEncodeOptions o;
            o.HSamp = o.VSamp = c.Kind == 1 ? 1 : 2;
            o.Progressive = c.Kind == 2;
            file = Encode(p, o);
        }
        const TJpegGraphic::TLoadResizePlan setUp = [&](int, int, TResizeTransform& t) {
            t.TargetWidth = c.TargetWidth;
            t.TargetHeight = c.TargetHeight;
            t.Resample = c.Resample;
            t.FilterIndex = uint8_t(c.Filter);
            return true;
        };
        TJpegGraphic whole, full, reduced;
        LoadFromBytes(whole, file);
        TResizeTransform resize;
        setUp(c.Width, c.Height, resize);
        resize.Apply(&whole);
        full.SetLoadResize(setUp);
        EXPECT_FALSE(full.LoadResizeReduced());
        LoadFromBytes(full, file);
        // The wrapper type alone marks the plan as reduced; the same setUp given bare to full
        // leaves the mark off.
        reduced.SetLoadResize(TJpegGraphic::TReducedPlan{setUp});
        EXPECT_TRUE(reduced.LoadResizeReduced());
        LoadFromBytes(reduced, file);
        ASSERT_NE(reduced.LoadedResize(), nullptr);
        EXPECT_EQ(reduced.FileWidth(), c.Width);
        EXPECT_EQ(reduced.FileHeight(), c.Height);
        ASSERT_EQ(reduced.Width(), c.TargetWidth);
        ASSERT_EQ(reduced.Height(), c.TargetHeight);
        EXPECT_EQ(reduced.XDotsPerInch(), whole.XDotsPerInch());
        EXPECT_EQ(reduced.YDotsPerInch(), whole.YDotsPerInch());
        ASSERT_EQ(full.Width(), c.TargetWidth);
        for (int y = 0; y < c.TargetHeight; ++y)
            ASSERT_EQ(std::memcmp(full.ScanLine(y), whole.ScanLine(y), size_t(c.TargetWidth) * 3), 0) << "row " << y;
        const double psnr = Psnr(whole, reduced);
        EXPECT_GE(psnr, 45.0);
        // Where no smaller scale keeps twice the target, the reduced plan is the full path, byte for byte.
        EXPECT_EQ(std::isinf(psnr), c.Denominator == 1) << psnr;
        EXPECT_EQ(TJpegGraphic::ReducedDenominatorFor(c.Width, c.Height, c.TargetWidth, c.TargetHeight), c.Denominator);
    }
}

}  // namespace
}  // namespace brs
