// The libjpeg glue: stream source and destination, errors carried as exceptions with the codec's text,
// warnings counted, decoding into grey and blue-green-red rows, CMYK and YCCK conversion.
#include "imaging/formats/EnCLib.h"
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using namespace brs::testing;

// Round trips generated pictures through the encode and decode helpers, then drives the codec
// objects directly for errors, cut or oversized input, stream position and four-component colour.
// Decoding keeps one order: SetSource, ReadHeader, JpegChooseOutput, StartDecompress,
// JpegReadRows, FinishDecompress. Encoding goes SetDest, Setup, StartCompress, the rows,
// FinishCompress. The tests share no state, and the one that calls ImageMagick fails, rather than
// skips, where the tool is absent.
struct TRoundTripCase {
    int Width, Height, Channels, Quality;
    // Mean absolute difference per sample on the 0 to 255 scale. It moves with quality: 250 x 130
    // may be off by 4 at quality 50 but only by 1.5 at 100.
    double MaxMeanError;
};

class JpegRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(JpegRoundTrip, DecodesCloseToTheOriginal)
{
    const TRoundTripCase& c = GetParam();
    TPixels p = MakePicture(c.Width, c.Height, c.Channels);
    TEncodeOptions o;
    o.Quality = c.Quality;
    TDecoded d = Decode(Encode(p, o));
    EXPECT_EQ(d.Pixels.Channels, c.Channels);
    double err = MeanError(p, d.Pixels);
    // MeanError returns -1 for pictures of different size, which would pass the upper bound below,
    // so the lower bound is what catches a wrong size.
    EXPECT_GE(err, 0);
    EXPECT_LE(err, c.MaxMeanError);
    EXPECT_EQ(d.Warnings, 0);
    EXPECT_FALSE(d.DataEnded);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegRoundTrip,
                         ::testing::Values(TRoundTripCase{1, 1, 3, 90, 3}, TRoundTripCase{1, 1, 1, 90, 2},
                                           TRoundTripCase{17, 9, 3, 95, 3}, TRoundTripCase{33, 1, 3, 90, 4},
                                           TRoundTripCase{1, 40, 1, 75, 3}, TRoundTripCase{250, 130, 3, 50, 4},
                                           TRoundTripCase{250, 130, 3, 100, 1.5},
                                           TRoundTripCase{251, 131, 1, 75, 2.5},
                                           TRoundTripCase{640, 481, 3, 85, 2.5}),
                         [](const auto& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. Quality is part of the name because 250 x 130 occurs
                             // twice: 250x130_3ch_q50 and 250x130_3ch_q100.
                             const TRoundTripCase& c = info.param;
                             return std::to_string(c.Width) + "x" + std::to_string(c.Height) + "_" +
                                    std::to_string(c.Channels) + "ch_q" + std::to_string(c.Quality);
                         });

TEST(JpegGlue, EmptyStreamRaisesTheCodecsEmptyInputText)
{
    try {
        Decode(QByteArray());
        FAIL() << "no exception";
    } catch (const EJpegCodecError& e) {
        EXPECT_EQ(e.Message(), "Empty input file");
    }
}

TEST(JpegGlue, GarbageRaisesTheCodecsMessage)
{
    try {
        Decode(QByteArray("GIF89a this is not a jpeg at all"));
        FAIL() << "no exception";
    } catch (const EJpegCodecError& e) {
        // The two bytes quoted are the "GI" that opens the input.
        EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x47 0x49");
    }
}

TEST(JpegGlue, TruncatedStreamDecodesWhatIsThereAndSaysSo)
{
    TPixels p = MakePicture(300, 200, 3);
    QByteArray full = Encode(p);
    for (double part : {0.2, 0.5, 0.9}) {
        // Even the shortest cut must keep the whole header and the first rows of scan data, or the
        // size and top-row checks below would fail.
        QByteArray cut = full.left(int(full.size() * part));
        TDecoded d = Decode(cut);
        EXPECT_EQ(d.Pixels.Width, 300);
        EXPECT_EQ(d.Pixels.Height, 200);
        EXPECT_TRUE(d.DataEnded);
        EXPECT_GT(d.Warnings, 0);
        // The top rows came through intact.
        TPixels top = p, got = d.Pixels;
        // Sixteen rows are one row of MCUs at the default 2 x 2 sampling. Height and Data shrink
        // together, because MeanError compares the sizes but sums over Data; rows are stored
        // top-down, so resizing to 14400 bytes keeps the top ones.
        top.Height = got.Height = 16;
        top.Data.resize(size_t(300) * 16 * 3);
        got.Data.resize(top.Data.size());
        EXPECT_LE(MeanError(top, got), 3);
    }
}

TEST(JpegGlue, HeaderOnlyFileWithHugeSizeIsRefusedBeforeAllocating)
{
    TPixels p = MakePicture(16, 16, 3);
    QByteArray f = Encode(p);
    // Patch the frame header to claim 60000 x 60000 pixels.
    int sof = f.indexOf("\xFF\xC0");
    // The frame header is marker (2 bytes), length (2), precision (1), height (2), width (2), so
    // height starts at sof + 5 and width at sof + 7. Both are big-endian: 0xEA60 is 60000.
    ASSERT_GT(sof, 0);
    f[sof + 5] = char(0xEA);
    f[sof + 6] = char(0x60);
    f[sof + 7] = char(0xEA);
    f[sof + 8] = char(0x60);
    QBuffer in(&f);
    in.open(QIODevice::ReadOnly);
    TJpegDecompress d;
    d.SetSource(in);
    d.ReadHeader();
    // 60000 is within libjpeg's own limit for a side, so ReadHeader accepts the file and the
    // refusal has to come from this check, ahead of StartDecompress.
    EXPECT_THROW(JpegCheckImageSize(int(d.Info()->image_width), int(d.Info()->image_height)), Exception);
}

// A device that accepts only a few bytes.
class TShortDevice : public QIODevice {
public:
    explicit TShortDevice(qint64 room) : FRoom(room) { open(WriteOnly); }
    qint64 readData(char*, qint64) override { return -1; }
    // Reports a full device by a short count, not by -1: with 500 bytes of room a write of 4096
    // takes 500 and the next one takes 0.
    qint64 writeData(const char*, qint64 len) override
    {
        qint64 n = std::min(len, FRoom);
        FRoom -= n;
        return n;
    }

private:
    qint64 FRoom;
};

TEST(JpegGlue, WriteTheStreamCannotCompleteRaisesTheStreamsWriteError)
{
    TPixels p = MakePicture(200, 200, 3);
    TShortDevice dev(500);
    TJpegCompress c;
    c.SetDest(dev);
    TJpegCompressSetup s;
    s.Width = 200;
    s.Height = 200;
    c.Setup(s);
    // The codec buffers its output, so the short write may surface at the start, in a row or at
    // the finish; the whole sequence therefore sits inside the check.
    EXPECT_THROW(
        {
            c.StartCompress();
            for (int y = 0; y < 200; ++y) {
                JSAMPROW row = p.Row(y);
                c.WriteScanlines(&row, 1);
            }
            c.FinishCompress();
        },
        EWriteError);
}

TEST(JpegGlue, CallbackExceptionPassesUnchangedAndTheObjectStaysUsable)
{
    // A read error of the stream surfaces as EReadError, not as a codec message.
    class TFailingDevice : public QIODevice {
    public:
        TFailingDevice() { open(ReadOnly); }
        // Fails outright with -1, unlike the empty buffer used further down, which merely has no
        // bytes to give.
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64) override { return -1; }
        bool isSequential() const override { return true; }
    } dev;
    TJpegDecompress d;
    d.SetSource(dev);
    EXPECT_THROW(d.ReadHeader(), EReadError);
    // The same object reports the codec's own failures afterwards.
    QByteArray empty;
    QBuffer in(&empty);
    in.open(QIODevice::ReadOnly);
    // Setting a new source must be enough to reuse the object after an exception has passed
    // through it; the earlier EReadError must not come back.
    d.SetSource(in);
    EXPECT_THROW(d.ReadHeader(), EJpegCodecError);
}

TEST(JpegGlue, StreamStandsRightAfterTheImageWhenDone)
{
    TPixels p = MakePicture(40, 30, 3);
    QByteArray f = Encode(p);
    QByteArray joined = f + QByteArray("TRAILER");
    QBuffer in(&joined);
    in.open(QIODevice::ReadOnly);
    TJpegDecompress d;
    d.SetSource(in);
    d.ReadHeader();
    // Sized before decoding because the sink hands out addresses inside this buffer and does not
    // grow it.
    TPixels out{40, 30, 3, std::vector<uint8_t>(40 * 30 * 3)};
    TVectorSink sink(out);
    TJpegRowKind kind = JpegChooseOutput(d);
    d.StartDecompress();
    JpegReadRows(d, kind, sink);
    d.FinishDecompress();
    // The position must be the end of the image, not the end of joined seven bytes later, so
    // anything read ahead has to be given back. The check comes after FinishDecompress, which
    // reads up to the end marker.
    EXPECT_EQ(in.pos(), f.size());
}

TEST(JpegGlue, CmykToBgrTakesSamplesAsStoredInverted)
{
    // Samples are inverted, 255 meaning no ink, so a channel is ink sample + K - 255, clamped at
    // 0. For 200, 100, 255, 230 red is 200 + 230 - 255 = 175, green 75 and blue 230; for 10 and
    // 100 the sum is negative and gives 0.
    struct {
        uint8_t C, M, Y, K;
        uint8_t B, G, R;
    } cases[] = {
        {255, 255, 255, 255, 255, 255, 255},  // nothing: white
        {0, 255, 255, 255, 255, 255, 0},      // full cyan
        {255, 0, 255, 255, 255, 0, 255},      // full magenta
        {255, 255, 0, 255, 0, 255, 255},      // full yellow
        {255, 255, 255, 0, 0, 0, 0},          // full black
        {200, 100, 255, 230, 230, 75, 175},   // c + k < 255 on each channel
        {10, 10, 10, 100, 0, 0, 0},           // c + k beyond 255
    };
    for (auto& t : cases) {
        uint8_t in[4] = {t.C, t.M, t.Y, t.K}, out[3];
        CmykToBgr(in, out, 1);
        EXPECT_EQ(out[0], t.B);
        EXPECT_EQ(out[1], t.G);
        EXPECT_EQ(out[2], t.R);
    }
}

TEST(JpegGlue, CmykAndYcckFilesDecodeToTheirColours)
{
    struct {
        uint8_t Stored[4];
        int B, G, R;
    } cases[] = {
        {{255, 255, 255, 255}, 255, 255, 255},
        {{0, 255, 255, 255}, 255, 255, 0},
        {{255, 255, 255, 0}, 0, 0, 0},
        {{255, 128, 255, 255}, 255, 128, 255},
    };
    // The same CMYK input is used for both spaces, so the YCCK file must decode to the same
    // colours after its extra conversion.
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK})
        for (auto& t : cases) {
            TDecoded d = Decode(MakeFourComponentFile(space, t.Stored, 24, 16));
            EXPECT_EQ(d.ColorSpace, space);
            ASSERT_EQ(d.Pixels.Channels, 3);
            // Pixel (12, 8), the middle of the 24 x 16 picture.
            const uint8_t* px = d.Pixels.Row(8) + 12 * 3;
            EXPECT_NEAR(px[0], t.B, 3) << space;
            EXPECT_NEAR(px[1], t.G, 3) << space;
            EXPECT_NEAR(px[2], t.R, 3) << space;
        }
}

TEST(JpegGlue, ImageMagickCmykAndGreyFilesDecodeToTheExpectedColours)
{
    QString convert = Tool("convert");
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick is not installed";
    QTemporaryDir dir;
    struct {
        const char* Colour;
        const char* Space;
        int B, G, R;
        int Channels;
    } cases[] = {
        {"rgb(0,255,255)", "CMYK", 255, 255, 0, 3},
        {"rgb(255,0,0)", "CMYK", 0, 0, 255, 3},
        // Stored about C 204, M 153, Y 0, K 55 inverted: red 255 - (204 + 55) clamps to 0, green 47.
        {"rgb(40,80,200)", "CMYK", 200, 47, 0, 3},
        {"rgb(128,128,128)", "Gray", 128, 128, 128, 1},
        {"rgb(20,200,90)", "sRGB", 90, 200, 20, 3},
    };
    int n = 0;
    for (auto& t : cases) {
        QString path = dir.filePath(QString("f%1.jpg").arg(n++));
        TToolResult r = RunTool(convert, {"-size", "32x24", QString("xc:") + t.Colour, "-colorspace", t.Space,
                                          "-quality", "98", path});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        TDecoded d = Decode(ReadFile(path));
        ASSERT_EQ(d.Pixels.Channels, t.Channels) << t.Space;
        const uint8_t* px = d.Pixels.Row(10) + 10 * t.Channels;
        EXPECT_NEAR(px[0], t.B, 4) << t.Colour << " " << t.Space;
        // A grey row has one byte a pixel, so px[1] and px[2] would be neighbouring pixels, not
        // other channels.
        if (t.Channels == 3) {
            EXPECT_NEAR(px[1], t.G, 4) << t.Colour << " " << t.Space;
            EXPECT_NEAR(px[2], t.R, 4) << t.Colour << " " << t.Space;
        }
    }
}

}  // namespace
}  // namespace brs
