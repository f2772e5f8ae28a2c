// TJPEGImage: header-only loading, decoding on demand (grey, colour, CMYK), encoding a bitmap, sharing,
// form streaming, progress and cancel, and the lossless transforms on the stored file.
#include "JpegTestSupport.h"
#include "imaging/formats/jpeg/jpegex.h"

#include <gtest/gtest.h>
#include <jerror.h>

namespace brs {
namespace {

using namespace brs::testing;

// Size, colour kind and the progressive flag are known after loading, with no call to
// DecodeBitmap. The same object is loaded four times to show that a new file replaces what the
// last one set, and that empty data makes the image empty again.
TEST(JPEGImage, LoadingReadsOnlyTheHeader)
{
    TPixels p = MakePicture(321, 123, 3);
    TEncodeOptions o;
    o.Progressive = true;
    TJPEGImage j;
    int changes = 0;
    j.OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, nullptr);
    EXPECT_TRUE(j.Empty());
    LoadFromBytes(j, Encode(p, o));
    // Checked before the later loads, which would raise the count further.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(j.Empty());
    EXPECT_EQ(j.Width(), 321);
    EXPECT_EQ(j.Height(), 123);
    EXPECT_FALSE(j.IsGray());
    EXPECT_FALSE(j.IsCmyk());
    EXPECT_TRUE(j.ProgressiveEncoding());

    TPixels grey = MakePicture(9, 9, 1);
    LoadFromBytes(j, Encode(grey));
    EXPECT_TRUE(j.IsGray());
    EXPECT_FALSE(j.ProgressiveEncoding());
    const uint8_t cmyk[4] = {0, 255, 255, 255};
    // YCCK counts as CMYK as well.
    LoadFromBytes(j, MakeFourComponentFile(JCS_YCCK, cmyk, 8, 8));
    EXPECT_TRUE(j.IsCmyk());
    LoadFromBytes(j, QByteArray());
    EXPECT_TRUE(j.Empty());
}

// Grey files decode to an 8-bit gray bitmap and four-component files to true colour. The test
// never deletes the bitmap DecodeBitmap returns, and asks for it again after loading another file.
TEST(JPEGImage, DecodesGreyToEightBitsAndCmykToCorrectColours)
{
    TJPEGImage j;
    TPixels grey = MakePicture(33, 20, 1);
    LoadFromBytes(j, Encode(grey));
    TDibGraphic* b = j.DecodeBitmap();
    EXPECT_EQ(b->ImageFormat(), ifGray256);
    EXPECT_EQ(b->Width(), 33);

    // The samples are inverted, 0 being full ink and 255 none. Full cyan without black therefore
    // has to come out as red 0, green 255, blue 255; read the other way round, it would be black.
    const uint8_t cyan[4] = {0, 255, 255, 255};
    LoadFromBytes(j, MakeFourComponentFile(JCS_CMYK, cyan, 16, 16));
    b = j.DecodeBitmap();
    EXPECT_EQ(b->ImageFormat(), ifTrueColor);
    TRgb c = b->GetRGB(8, 8);
    EXPECT_NEAR(c.Red, 0, 2);
    EXPECT_NEAR(c.Green, 255, 2);
    EXPECT_NEAR(c.Blue, 255, 2);

    TDibGraphic copy;
    copy.Assign(&j);  // through AssignTo
    EXPECT_TRUE(GraphicsIdentical(copy, *b));
}

TEST(JPEGImage, OneRowImageDecodesAndEncodes)
{
    TPixels p = MakePicture(77, 1, 3);
    TJPEGImage j;
    LoadFromBytes(j, Encode(p));
    TDibGraphic* b = j.DecodeBitmap();
    EXPECT_EQ(b->Height(), 1);
    TJPEGImage k;
    k.Assign(b);
    // Assigning a bitmap does not encode it. There is no file until SaveToBytes asks for one.
    EXPECT_FALSE(k.HasData());
    QByteArray f = SaveToBytes(k);
    TDecoded d = Decode(f);
    EXPECT_EQ(d.Pixels.Width, 77);
    EXPECT_EQ(d.Pixels.Height, 1);
    // The pixels have been through two lossy encodings by now, hence a mean error and not
    // equality.
    EXPECT_LE(MeanError(p, d.Pixels), 4);
}

TEST(JPEGImage, PaletteBitmapEncodesThroughItsColours)
{
    TDibGraphic b;
    b.NewImage(24, 8, ifColor16, nullptr, 0, 0);
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 8; ++y)
            b.SetPaletteIndex(x, y, x < 12 ? 4 : 2);  // (170, 0, 0) and (0, 170, 0)
    TJPEGImage j;
    j.Assign(&b);
    TDecoded d = Decode(SaveToBytes(j));
    // Decoded rows hold blue, green, red, so [2] is red. Columns 2 and 20 lie in 8-pixel blocks of
    // one colour, away from the block 8..15 that contains the edge at 12 and blurs most.
    const uint8_t* left = d.Pixels.Row(4) + 2 * 3;
    const uint8_t* right = d.Pixels.Row(4) + 20 * 3;
    EXPECT_NEAR(left[2], 170, 6);
    EXPECT_NEAR(left[1], 0, 6);
    EXPECT_NEAR(right[1], 170, 6);
    EXPECT_NEAR(right[2], 0, 6);
}

// Equality means equal file bytes, whether shared by Assign or loaded separately. Two empty images
// are not equal, nor is a graphic of another class, and assigning null throws.
TEST(JPEGImage, AssignSharesTheFileAndEqualsComparesIt)
{
    TPixels p = MakePicture(50, 40, 3);
    QByteArray f = Encode(p);
    TJPEGImage a, b, c;
    LoadFromBytes(a, f);
    b.Assign(&a);
    EXPECT_TRUE(b.Equals(&a));
    EXPECT_EQ(b.Data(), f);
    LoadFromBytes(c, f);
    EXPECT_TRUE(c.Equals(&a));  // same bytes
    TJPEGImage empty1, empty2;
    EXPECT_FALSE(empty1.Equals(&empty2));
    TDibGraphic other;
    EXPECT_FALSE(a.Equals(&other));
    EXPECT_THROW(a.Assign(nullptr), Exception);
}

TEST(JPEGImage, SizeCannotBeChanged)
{
    TJPEGImage j;
    for (auto set : {&TJPEGImage::SetWidth, &TJPEGImage::SetHeight}) {
        try {
            (j.*set)(10);
            // FAIL records the failure and returns, so a setter that silently accepts the size
            // cannot pass.
            FAIL();
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Cannot change the size of a JPEG image");
        }
    }
}

// Two records are written back to back, the second from an empty image. Reading the first must
// consume exactly its own bytes, or the second would start in the wrong place.
TEST(JPEGImage, FormDataRoundTripsAndRefusesCountsBeyondTheStream)
{
    TPixels p = MakePicture(20, 20, 3);
    TJPEGImage a;
    LoadFromBytes(a, Encode(p));
    QByteArray form;
    {
        QBuffer out(&form);
        out.open(QIODevice::WriteOnly);
        a.WriteData(out);
        TJPEGImage none;
        none.WriteData(out);
    }
    QBuffer in(&form);
    in.open(QIODevice::ReadOnly);
    TJPEGImage b, c;
    b.ReadData(in);
    EXPECT_TRUE(b.Equals(&a));
    c.ReadData(in);
    EXPECT_TRUE(c.Empty());
    // The first four bytes, taken as a little-endian count, say 65535, but only two bytes follow.
    // The length 6 is passed because the literal contains zero bytes, at which a plain conversion
    // would stop.
    QByteArray bad("\xFF\xFF\x00\x00\xFF\xD8", 6);
    QBuffer badIn(&bad);
    badIn.open(QIODevice::ReadOnly);
    EXPECT_THROW(c.ReadData(badIn), EReadError);
}

TEST(JPEGImage, CodecErrorsBecomeNumberedJpegErrors)
{
    TJPEGImage j;
    try {
        LoadFromBytes(j, "definitely not a jpeg");
        FAIL();
    } catch (const EJPEG& e) {
        // The text carries libjpeg's own error number, taken from its enum so that the test does
        // not hard-code it.
        EXPECT_EQ(e.Message(), QString("JPEG error #%1").arg(int(JERR_NO_SOI)));
    }
    EXPECT_TRUE(j.Empty());
}

// An EAbort thrown by the handler ends the decoding but does not reach the caller. DecodeBitmap
// still returns a bitmap, empty here because nothing was decoded yet, and psEnding is still
// reported after the cancel.
TEST(JPEGImage, CancelFromProgressKeepsWhatWasDecodedQuietly)
{
    TPixels p = MakePicture(64, 64, 3);
    TJPEGImage j;
    LoadFromBytes(j, Encode(p));
    std::vector<TProgressStage> stages;
    j.OnProgress = TProgressEvent::FromFunction(
        [&](TPersistent*, TProgressStage stage, uint8_t, bool, const QRect&, const QString&) {
            stages.push_back(stage);
            if (stage == psStarting)
                throw EAbort("cancelled");
        },
        nullptr);
    TDibGraphic* b = nullptr;
    EXPECT_NO_THROW(b = j.DecodeBitmap());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(stages, (std::vector<TProgressStage>{psStarting, psEnding}));
}

TEST(JPEGImage, TransformLosslessReplacesTheFile)
{
    TPixels p = MakePicture(1000, 750, 3);
    TEncodeOptions o;
    o.Progressive = true;
    TJPEGImage j;
    LoadFromBytes(j, Encode(p, o));
    // Decoding first leaves a bitmap of the old file in place, so the sizes below must follow the
    // new file and not that bitmap.
    j.DecodeBitmap();
    int changes = 0;
    j.OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, nullptr);
    struct {
        uint8_t Index;
        // Whole 16-pixel blocks are moved, and a partial block that would land on the wrong edge
        // is cut off. The first step trims 750 to 736 (46 x 16), the second 1000 to 992 (62 x 16).
        // After that both sides are multiples of 16 and nothing more is lost.
        int W, H;
    } steps[] = {{4, 736, 1000}, {4, 992, 736}, {5, 992, 736}, {2, 736, 992}, {6, 992, 736}};
    for (auto& s : steps) {
        j.TransformLossless(s.Index);
        EXPECT_EQ(j.Width(), s.W);
        EXPECT_EQ(j.Height(), s.H);
    }
    EXPECT_GE(changes, 5);
    EXPECT_FALSE(j.ProgressiveEncoding());  // the output is sequential
    TDecoded d = Decode(SaveToBytes(j));
    EXPECT_EQ(d.Pixels.Width, 992);
    // Index 7 is out of range and is refused with an exception.
    EXPECT_THROW(j.TransformLossless(7), EInvalidGraphicOperation);
}

// An assigned bitmap has no stored file to transform. Index 4 would swap the sides, so a width
// still at 30 shows that nothing happened, and no file was encoded on the way.
TEST(JPEGImage, TransformWithoutFileDoesNothing)
{
    TDibGraphic b;
    b.NewImage(30, 20, ifTrueColor, nullptr, 0, 0);
    TJPEGImage j;
    j.Assign(&b);
    j.TransformLossless(4);
    EXPECT_EQ(j.Width(), 30);
    EXPECT_FALSE(j.HasData());
}

// Half a file still has its header, so loading succeeds and reports 320 x 240. Only the transform
// reads all the image data and meets the early end. It must fail before replacing anything: the
// bytes stay equal and the width does not become 240.
TEST(JPEGImage, TransformOfTruncatedOrDamagedFileLeavesTheFileUnchanged)
{
    TPixels p = MakePicture(320, 240, 3);
    QByteArray full = Encode(p);
    TJPEGImage j;
    LoadFromBytes(j, full.left(full.size() / 2));
    QByteArray before = j.Data();
    try {
        j.TransformLossless(4);
        FAIL();
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "Premature end of JPEG file");
    }
    EXPECT_EQ(j.Data(), before);
    EXPECT_EQ(j.Width(), 320);
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

// The extension lookup ignores case, and TPicture then creates the graphic class found for the
// file's extension.
TEST(JPEGImage, PicturesLoadJpegFilesThroughIt)
{
    DibGraphicRegistry();  // the library's registrations
    for (const char* ext : {"jpg", "JPEG"})
        EXPECT_EQ(TPicture::FindGraphicClass(ext), &TJPEGImage::StaticClass()) << ext;
    QTemporaryDir dir;
    QString path = dir.filePath("p.jpg");
    testing::TPixels p = testing::MakePicture(30, 20, 3);
    testing::WriteFile(path, testing::Encode(p));
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 30);
}

}  // namespace
}  // namespace brs
