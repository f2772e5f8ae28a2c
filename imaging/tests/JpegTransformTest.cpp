// Lossless transforms on the DCT coefficients: sizes after trimming, pixels identical to jpegtran's
// with the same transform and trimming, segments copied in order, EXIF dimensions, coding of the output.
#include "imaging/formats/EnCLib.h"
#include "JpegTestSupport.h"
#include "imaging/formats/jpeg/jpegex.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using namespace brs::testing;

// Runs generated files through JpegTransformLossless and judges the result by decoding it, by
// listing its segments and by comparing it with what jpegtran makes of the same source. One table
// pairs each transform code with jpegtran's arguments and the expected size, and both the size
// test and the comparison tests loop over it. The sources come from MakeColourFile, MakeGreyFile
// or Encode directly. Tests that need jpegtran or exiftool fail, rather than skip, when the tool
// is absent.
struct TTransformCase {
    TJpegTransformCode Code;
    // Words separated by single spaces, because Jpegtran splits them there; also used as the label
    // of failed checks.
    const char* JpegtranArgs;
    int Width, Height;  // result of a 1000 x 750 4:2:0 file
};

// At 4:2:0 an MCU is 16 x 16, so 1000 trims to 62 * 16 = 992 and 750 to 46 * 16 = 736. Only a
// partial edge that would move to the left or top is trimmed: rotating by 90 brings the source's
// bottom to the left, giving 736 x 1000, while transposing moves neither partial edge there and
// trims nothing.
const TTransformCase CTransformCases[] = {
    {jxFlipHorizontal, "-flip horizontal", 992, 750}, {jxFlipVertical, "-flip vertical", 1000, 736},
    {jxTranspose, "-transpose", 750, 1000},           {jxTransverse, "-transverse", 736, 992},
    {jxRotate90, "-rotate 90", 736, 1000},            {jxRotate180, "-rotate 180", 992, 736},
    {jxRotate270, "-rotate 270", 750, 992},
};

// A 1000 x 750 4:2:0 file that starts with EXIF, then carries a JFIF segment, a comment, an ICC-like
// APP2 and an APP13.
QByteArray MakeColourFile()
{
    TPixels p = MakePicture(1000, 750, 3);
    TEncodeOptions o;
    // Without this the codec would write its own JFIF header ahead of the EXIF segment.
    o.WriteJfif = false;
    o.Segments = {{JPEG_APP0 + 1, MakeExif(1000, 750)},
                  {JPEG_APP0, QByteArray("JFIF\0\1\2\1\0\x48\0\x48\0\0", 14)},
                  {JPEG_COM, "a comment"},
                  {JPEG_APP0 + 2, QByteArray("ICC_PROFILE\0\1\1fake", 19)},
                  {JPEG_APP0 + 13, "Photoshop 3.0\0data"}};
    return Encode(p, o);
}

QByteArray MakeGreyFile()
{
    TPixels p = MakePicture(1001, 800, 1);
    TEncodeOptions o;
    o.Segments = {{JPEG_COM, "grey"}};
    return Encode(p, o);
}

TEST(JpegTransform, SizesFollowTrimmingOfPartialEdgeBlocks)
{
    QByteArray colour = MakeColourFile();
    for (const TTransformCase& t : CTransformCases) {
        TDecoded d = Decode(JpegTransformLossless(colour, t.Code));
        EXPECT_EQ(d.Pixels.Width, t.Width) << t.JpegtranArgs;
        EXPECT_EQ(d.Pixels.Height, t.Height) << t.JpegtranArgs;
    }
    TDecoded grey = Decode(JpegTransformLossless(MakeGreyFile(), jxRotate180));
    // A grey file is trimmed to 8 x 8 blocks, not 16 x 16: 1001 is 125 blocks and one pixel over,
    // while 800 is exactly 100 blocks.
    EXPECT_EQ(grey.Pixels.Width, 1000);
    EXPECT_EQ(grey.Pixels.Height, 800);
}

TEST(JpegTransform, RotatedImageShowsTheSourcePixelsMoved)
{
    // Both sides are multiples of 16, so nothing is trimmed and every source pixel has a
    // counterpart.
    TPixels p = MakePicture(64, 48, 3);
    TEncodeOptions o;
    o.Quality = 100;
    QByteArray src = Encode(p, o);
    // The reference is the decoded source, not the generated picture, so the loss of encoding
    // stays out of the comparison.
    TDecoded before = Decode(src);
    TDecoded after = Decode(JpegTransformLossless(src, jxRotate90));
    ASSERT_EQ(after.Pixels.Width, 48);
    ASSERT_EQ(after.Pixels.Height, 64);
    // Source pixel (x, y) lands at (H - 1 - y, x); decoding differences stay within rounding.
    double sum = 0;
    // Source pixel (0, 0), for example, is compared with (47, 0), the top right corner of the
    // result.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(before.Pixels.Row(y)[x * 3 + c] - after.Pixels.Row(x)[(47 - y) * 3 + c]);
    EXPECT_LT(sum / (64 * 48 * 3), 1.5);
}

class JpegTransformVsJpegtran : public ::testing::Test {
protected:
    void SetUp() override
    {
        FJpegtran = Tool("jpegtran");
        // A fatal failure in SetUp keeps the test body from running, so Jpegtran is not called
        // with an empty program path.
        ASSERT_FALSE(FJpegtran.isEmpty()) << "jpegtran is not installed";
    }
    QByteArray Jpegtran(const QByteArray& src, const char* args)
    {
        QString in = FDir.filePath("in.jpg");
        WriteFile(in, src);
        QStringList a = QString("-copy all -trim %1").arg(args).split(' ');
        // Appended after the split so that a temporary path containing spaces stays one argument.
        // No output file is named, so jpegtran writes the result to standard output.
        a << in;
        TToolResult r = RunTool(FJpegtran, a);
        // ASSERT_EQ would not compile here, because it returns without a value.
        EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        return r.Out;
    }
    void ExpectSameAsJpegtran(const QByteArray& src, const TTransformCase& t)
    {
        QByteArray ours = JpegTransformLossless(src, t.Code);
        QByteArray theirs = Jpegtran(src, t.JpegtranArgs);
        TDecoded a = Decode(ours), b = Decode(theirs);
        EXPECT_EQ(a.Pixels.Width, b.Pixels.Width) << t.JpegtranArgs;
        EXPECT_EQ(a.Pixels.Height, b.Pixels.Height) << t.JpegtranArgs;
        // Exact equality is fair because both results go through the same decoder, so equal
        // coefficients give equal pixels. Comparing inside EXPECT_TRUE avoids printing whole pixel
        // buffers on failure.
        EXPECT_TRUE(a.Pixels.Data == b.Pixels.Data) << t.JpegtranArgs;
        std::vector<TSegment> sa = ListSegments(ours), sb = ListSegments(theirs);
        // Must be fatal, since the loop indexes both lists by the size of the first. It leaves
        // only this helper, so the caller goes on with the next transform. The lists run up to the
        // first scan, so frame header and tables are compared too.
        ASSERT_EQ(sa.size(), sb.size()) << t.JpegtranArgs;
        for (size_t i = 0; i < sa.size(); ++i) {
            EXPECT_EQ(sa[i].Marker, sb[i].Marker) << t.JpegtranArgs << " segment " << i;
            EXPECT_EQ(sa[i].Data, sb[i].Data) << t.JpegtranArgs << " segment " << i;
        }
    }
    QString FJpegtran;
    QTemporaryDir FDir;
};

TEST_F(JpegTransformVsJpegtran, ColourFourTwoZeroGivesTheSamePixelsAndSegments)
{
    QByteArray src = MakeColourFile();
    for (const TTransformCase& t : CTransformCases)
        ExpectSameAsJpegtran(src, t);
}

TEST_F(JpegTransformVsJpegtran, GreyOddSizeGivesTheSamePixelsAndSegments)
{
    QByteArray src = MakeGreyFile();
    for (const TTransformCase& t : CTransformCases)
        ExpectSameAsJpegtran(src, t);
}

TEST_F(JpegTransformVsJpegtran, SmallAndOddSampledFilesMatch)
{
    // At 2 x 2 sampling, 10 x 6 and 1 x 1 are smaller than one MCU, so trimming to whole MCUs
    // would leave nothing; jpegtran's result sets what is expected. The 2 x 1 and 1 x 2 files have
    // MCUs of 16 x 8 and 8 x 16.
    struct {
        int W, H, HSamp, VSamp;
    } files[] = {{10, 6, 2, 2}, {13, 40, 2, 1}, {40, 13, 1, 2}, {33, 17, 1, 1}, {1, 1, 2, 2}};
    for (auto& f : files) {
        TPixels p = MakePicture(f.W, f.H, 3);
        TEncodeOptions o;
        o.HSamp = f.HSamp;
        o.VSamp = f.VSamp;
        QByteArray src = Encode(p, o);
        for (const TTransformCase& t : CTransformCases) {
            // The helper's messages name just the transform, so size and sampling are added here.
            SCOPED_TRACE(QString("%1x%2 %3x%4").arg(f.W).arg(f.H).arg(f.HSamp).arg(f.VSamp).toStdString());
            ExpectSameAsJpegtran(src, t);
        }
    }
}

TEST(JpegTransform, SegmentsKeepTheirOrderAndExifStaysFirstWithTheNewSize)
{
    QByteArray out = JpegTransformLossless(MakeColourFile(), jxRotate90);
    std::vector<TSegment> s = ListSegments(out);
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[0].Marker, JPEG_APP0 + 1);  // no JFIF header in front of EXIF
    EXPECT_EQ(s[1].Marker, JPEG_APP0);      // the source's own JFIF in its place
    EXPECT_EQ(s[2].Marker, JPEG_COM);
    EXPECT_EQ(s[3].Marker, JPEG_APP0 + 2);
    EXPECT_EQ(s[4].Marker, JPEG_APP0 + 13);
    int jfifs = 0;
    for (auto& seg : s)
        jfifs += seg.Marker == JPEG_APP0;
    // Counted over the whole list, so a second JFIF header fails the test wherever it stands.
    EXPECT_EQ(jfifs, 1);

    QString exiftool = Tool("exiftool");
    ASSERT_FALSE(exiftool.isEmpty()) << "exiftool is not installed";
    QTemporaryDir dir;
    WriteFile(dir.filePath("r.jpg"), out);
    // These options print bare numeric values, one a line in the order asked. The size is the
    // trimmed, rotated one, and the orientation is still the 6 that MakeExif wrote.
    TToolResult r = RunTool(exiftool, {"-n", "-s3", "-ExifImageWidth", "-ExifImageHeight", "-Orientation",
                                       dir.filePath("r.jpg")});
    EXPECT_EQ(QString(r.Out).split('\n', Qt::SkipEmptyParts), (QStringList{"736", "1000", "6"}));
}

TEST(JpegTransform, ExifDimensionUpdateHandlesBothByteOrdersAndRefusesDamage)
{
    for (bool motorola : {false, true}) {
        QByteArray e = MakeExif(1000, 750, motorola);
        // Patches the segment in place, hence the check below that it differs from a fresh one
        // with the old size.
        ASSERT_TRUE(JpegUpdateExifDimensions(reinterpret_cast<uint8_t*>(e.data()), size_t(e.size()), 736, 1000));
        QByteArray again = MakeExif(736, 1000, motorola);
        // Same bytes as a segment written with the new size, except the type and layout of LONGs.
        EXPECT_EQ(e.size(), again.size());
        EXPECT_NE(e, MakeExif(1000, 750, motorola));
    }
    // Damaged offsets: a sub-directory pointer beyond the segment, a count running past its end.
    QByteArray e = MakeExif(1000, 750);
    QByteArray bad = e;
    // Skips "Exif" and its two zeros (6), the TIFF header (8), the entry count (2), the first
    // entry (12) and the second entry's tag, type and count (8). The low byte of offset 38 becomes
    // 0xF0, so it points to 240 in a segment of 86 bytes.
    bad[6 + 8 + 2 + 12 + 8] = char(0xF0);  // sub-directory offset
    EXPECT_FALSE(JpegUpdateExifDimensions(reinterpret_cast<uint8_t*>(bad.data()), size_t(bad.size()), 1, 1));
    // Removes the closing next-IFD field and the last 6 bytes of the third entry, while the count
    // still says 3.
    QByteArray cut = e.left(e.size() - 10);
    EXPECT_FALSE(JpegUpdateExifDimensions(reinterpret_cast<uint8_t*>(cut.data()), size_t(cut.size()), 1, 1));
    QByteArray tiny("Exif\0\0II", 8);
    EXPECT_FALSE(JpegUpdateExifDimensions(reinterpret_cast<uint8_t*>(tiny.data()), size_t(tiny.size()), 1, 1));
}

TEST(JpegTransform, ProgressiveSourceComesBackSequentialWithTheSameQuantisation)
{
    TPixels p = MakePicture(160, 120, 3);
    TEncodeOptions o;
    o.Progressive = true;
    o.Quality = 70;
    QByteArray src = Encode(p, o);
    QByteArray out = JpegTransformLossless(src, jxRotate180);
    // Joins the data of all segments with the marker, as quantisation tables may be spread over
    // several.
    auto find = [](const std::vector<TSegment>& s, int marker) {
        QByteArray all;
        for (auto& seg : s)
            if (seg.Marker == marker)
                all += seg.Data;
        return all;
    };
    std::vector<TSegment> before = ListSegments(src), after = ListSegments(out);
    EXPECT_FALSE(find(before, 0xC2).isEmpty());
    EXPECT_TRUE(find(after, 0xC2).isEmpty());
    EXPECT_FALSE(find(after, 0xC0).isEmpty());  // baseline sequential
    // Equal tables show that nothing was quantised again. Half a turn does not swap the axes, so
    // the tables need no transposing.
    EXPECT_EQ(find(before, 0xDB), find(after, 0xDB));
}

TEST(JpegTransform, DamagedInputRaisesAndNeverCrashes)
{
    QByteArray good = MakeColourFile();
    EXPECT_THROW(JpegTransformLossless(QByteArray(), jxRotate90), EJpegCodecError);
    EXPECT_THROW(JpegTransformLossless("not a jpeg", jxRotate90), EJpegCodecError);
    // The source is intact here, so the code 9 alone has to cause the exception.
    EXPECT_THROW(JpegTransformLossless(good, TJpegTransformCode(9)), Exception);
    // A file cut in its scan data still transforms (the missing blocks stay empty), as jpegtran does.
    QByteArray cut = good.left(good.size() / 2);
    TDecoded d = Decode(JpegTransformLossless(cut, jxRotate270));
    // The size comes from the header, which survived the cut, so it equals that of the complete
    // file.
    EXPECT_EQ(d.Pixels.Width, 750);
    EXPECT_EQ(d.Pixels.Height, 992);
    // Cut inside the header.
    EXPECT_THROW(JpegTransformLossless(good.left(300), jxRotate90), EJpegCodecError);
}

}  // namespace
}  // namespace brs
