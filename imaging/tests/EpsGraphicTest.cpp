// The EPS format class: DOS EPS files built here with a TIFF preview written by the TIFF class, a WMF
// section, or none, and damaged headers.
#include "imaging/formats/metafile/EnEpsGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"

#include "FormatTestSupport.h"
#include "MetafileTestSupport.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace brs {
namespace {

const QByteArray CPostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\nnewpath 0 0 moveto showpage\n";

// A 20 x 10 gradient as a TIFF file.
QByteArray TiffPreview(const TDibGraphic& image)
{
    auto tiff = testing::CopyAs<TTiffGraphic>(image);
    return testing::SaveToBytes(*tiff);
}

// Header, PostScript, then a WMF section and a TIFF section (either may be empty); lengths may be
// overridden to reach past the end.
QByteArray Eps(const QByteArray& wmf, const QByteArray& tiff, int64_t tiffLength = -1)
{
    QByteArray file(30, '\0');
    const auto put = [&](int at, uint32_t v) { qToLittleEndian<uint32_t>(v, file.data() + at); };
    file.replace(0, 4, QByteArray("\xC5\xD0\xD3\xC6", 4));
    put(4, 30);
    put(8, uint32_t(CPostScript.size()));
    put(12, wmf.isEmpty() ? 0 : uint32_t(30 + CPostScript.size()));
    put(16, uint32_t(wmf.size()));
    put(20, tiff.isEmpty() ? 0 : uint32_t(30 + CPostScript.size() + wmf.size()));
    put(24, uint32_t(tiffLength >= 0 ? tiffLength : tiff.size()));
    file.replace(28, 2, QByteArray("\xff\xff", 2));
    return file + CPostScript + wmf + tiff;
}

QString LoadFailure(TEPSGraphic& g, QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        g.LoadFromStream(in);
    } catch (const EImageFormatError& e) {
        return e.Message();
    }
    return {};
}

TEST(EpsGraphic, TheTiffPreviewLoadsAlsoWhenAWmfOneIsThere)
{
    auto image = testing::MakeNoise(20, 10);
    image->SetXDotsPerInch(300);
    image->SetYDotsPerInch(300);
    const QByteArray tiff = TiffPreview(*image);
    const QByteArray fakeWmf = QByteArray::fromHex("d7cdc69a") + QByteArray(40, 'w');
    for (const QByteArray& file : {Eps({}, tiff), Eps(fakeWmf, tiff), Eps(testing::UemfWmf(true), tiff),
                                   QByteArray("leading bytes") + Eps(fakeWmf, tiff)}) {
        QByteArray bytes = file;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        if (file.startsWith("leading")) in.seek(13);
        TEPSGraphic g;
        EXPECT_TRUE(g.IsValidStream(in));
        g.SingleLoadFromStream(in, 1);
        EXPECT_EQ(g.ImageFormat(), ifTrueColor);
        EXPECT_EQ(testing::RgbBytes(g), testing::RgbBytes(*image));
        EXPECT_EQ(g.XDotsPerInch(), 300);
    }
}

TEST(EpsGraphic, FilesWithoutAReadablePreviewFailAndLeaveTheGraphicAsItWas)
{
    const QByteArray tiff = TiffPreview(*testing::MakeNoise(20, 10));
    const std::pair<QByteArray, QString> cases[] = {
        {CPostScript, "EPS file does not have a preview"},
        {Eps({}, {}), "EPS file does not have a preview"},
        {Eps({}, tiff, tiff.size() + 1), "EPS file does not have a preview"},
        {Eps({}, tiff, 0xFFFFFFF0u), "EPS file does not have a preview"},
        {Eps({}, tiff).left(20), "EPS file does not have a preview"},
        {Eps(QByteArray(60, 'w'), {}), "Metafile is not valid (a wrong header)"},
        {Eps(testing::UemfWmf(true), {}).chopped(1), "EPS file does not have a preview"},
    };
    for (const auto& [file, expected] : cases) {
        TEPSGraphic g;
        g.NewImage(3, 2, ifGray256, nullptr, 150, 150);
        g.SetPaletteIndex(1, 1, 77);
        EXPECT_EQ(LoadFailure(g, file), expected);
        EXPECT_EQ(g.Width(), 3);
        EXPECT_EQ(g.GetPaletteIndex(1, 1), 77);
    }
    // A damaged TIFF section: the TIFF reader's error, still a format error.
    TEPSGraphic g;
    QByteArray broken = tiff;
    broken.replace(4, 4, QByteArray("\xff\xff\xff\x7f", 4));
    EXPECT_FALSE(LoadFailure(g, Eps({}, broken)).isEmpty());
    EXPECT_TRUE(g.IsEmpty());
}

// Without a TIFF preview the WMF one is drawn over white, whatever the EPS graphic's own settings.
TEST(EpsGraphic, AWmfPreviewLoadsWhenThereIsNoTiffOne)
{
    for (bool placeable : {true, false}) {
        // A plain WMF is as big as its drawing says.
        TMetaFileGraphic wmf;
        testing::LoadFromBytes(wmf, testing::UemfWmf(placeable));
        TEPSGraphic g;
        std::vector<int> reports;
        g.OnProgress = TVavuvuroProgressEvent::FromFunction([&](TPersistent*, uint8_t p) { reports.push_back(p); }, &reports);
        testing::LoadFromBytes(g, Eps(testing::UemfWmf(placeable), {}));
        EXPECT_EQ(testing::RgbBytes(g), testing::RgbBytes(wmf)) << placeable;
        EXPECT_EQ(g.ImageFormat(), ifTrueColor);
        if (placeable) {
            ASSERT_EQ(g.Width(), testing::CPictureWidth);
            ASSERT_EQ(g.Height(), testing::CPictureHeight);
            for (const testing::TSample& s : testing::CSamples)
                EXPECT_EQ(g.GetRGB(s.X, s.Y).AsInteger(), (s.Color ? s.Color : 0xFFFFFFu) & 0xFFFFFF) << s.X << ", " << s.Y;
        }
        EXPECT_EQ(reports, std::vector<int>({0, 95, 100}));  // the preview's progress
    }
}

TEST(EpsGraphic, IsValidStreamLooksAtTheMagic)
{
    TEPSGraphic g;
    for (const auto& [bytes, valid] : std::vector<std::pair<QByteArray, bool>>{
             {QByteArray("\xC5\xD0\xD3\xC6", 4), true}, {"%!PS-Adobe", false}, {QByteArray("\xC5\xD0\xD3", 3), false}}) {
        QByteArray b = bytes;
        QBuffer in(&b);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(g.IsValidStream(in), valid);
        EXPECT_EQ(in.pos(), 0);
    }
}

}  // namespace
}  // namespace brs
