// TTiffGraphic: round trips of every compression and pixel format, the tags written and read, pages,
// files made by peer tools, and damaged files.
#include "imaging/formats/tiff/EnCLib_tiff.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "FormatTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <atomic>
#include <cstring>
#include <thread>

namespace brs {
namespace {

using namespace brs::testing;

struct RoundTripCase {
    TImageFormat Format;
    TTiffCompression Compression;
};

// Crosses the image formats with the compressions from tcNone to tcLZW and keeps the pairs
// TiffCompressionAllowed accepts. The inner loop steps through the enum by number, so it relies on
// the values between those two being contiguous; a compression placed after tcLZW would go
// untested.
std::vector<RoundTripCase> AllowedPairs()
{
    std::vector<RoundTripCase> cases;
    for (TImageFormat f : CAllFormats)
        for (int c = tcNone; c <= tcLZW; ++c)
            if (TiffCompressionAllowed(f, TTiffCompression(c)))
                cases.push_back({f, TTiffCompression(c)});
    return cases;
}

// GoogleTest takes only letters, digits and underscores in the name of a parameter, so any other
// character becomes an underscore: "CCITT Group 3, 2D" turns into "CCITT_Group_3__2D". Names must
// also stay distinct after this replacement.
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    QString name = ImageFormatStr(info.param.Format) + "_" + TiffCompressionStr(info.param.Compression);
    return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

// A picture for a format: smooth for JPEG (so the lossy result stays close), noise otherwise.
std::unique_ptr<TTiffGraphic> MakeSource(TImageFormat format, TTiffCompression compression)
{
    // The size 37 x 29 divides by 8 in neither direction: a 1-bit row ends in a byte with 5 used
    // bits (37 = 4 * 8 + 5), and JPEG strips of 8 rows leave a last strip of 5. The two
    // resolutions differ so that swapped axes would show.
    std::unique_ptr<TDibGraphic> picture;
    if (compression == tcJPEG) {
        TPixels p = MakePicture(37, 29, 3);
        picture = std::make_unique<TDibGraphic>();
        picture->NewImage(p.Width, p.Height, format, nullptr, 150, 300);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                // The bytes lie in blue, green, red order, hence px[2] as the red argument below.
                // For grey one byte serves all three channels, which makes the colour an exact
                // grey.
                const uint8_t* px = p.Row(y) + 3 * x;
                picture->SetRGB(x, y, format == ifGray256 ? MakeRgb(px[0], px[0], px[0]) : MakeRgb(px[2], px[1], px[0]));
            }
    } else {
        picture = MakeNoise(37, 29, format, 5);
        picture->SetXDotsPerInch(150);
        picture->SetYDotsPerInch(300);
    }
    auto tiff = CopyAs<TTiffGraphic>(*picture);
    // Set after the copy, because a copied image starts with the default compression of its
    // format, as SettingsSurviveLoadsAndAssign checks for Assign.
    tiff->SetCompression(compression);
    return tiff;
}

class TiffRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Saves and reloads a picture, then lets two outside tools judge the same bytes. Reading back with
// our own reader alone would not reveal an error that writer and reader share.
TEST_P(TiffRoundTrip, ReadsBackWhatWasWrittenAndPeersReadIt)
{
    const RoundTripCase c = GetParam();
    auto source = MakeSource(c.Format, c.Compression);
    const QByteArray file = SaveToBytes(*source);
    auto loaded = LoadPage<TTiffGraphic>(file);

    EXPECT_EQ(loaded->ImageFormat(), c.Format);
    EXPECT_EQ(loaded->Compression(), c.Compression);
    EXPECT_EQ(loaded->XDotsPerInch(), 150);
    EXPECT_EQ(loaded->YDotsPerInch(), 300);
    if (c.Compression == tcJPEG) {
        // JPEG loses detail, so the channels may be up to 24 off the source; the other
        // compressions must give back identical pixels and an identical graphic.
        EXPECT_LE(MaxChannelDifference(*loaded, RgbBytes(*source)), 24);
    } else {
        EXPECT_TRUE(SamePixels(*source, *loaded));
        EXPECT_TRUE(GraphicsIdentical(*source, *loaded));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("out.tif");
    WriteFile(path, file);
    // The peer checks run only where the tool is found, so on a machine without them this test
    // covers just our own writer and reader.
    if (!Tool("tiffinfo").isEmpty()) {
        // With -D tiffinfo also decompresses the image data, so a broken strip shows up and not
        // just a broken directory.
        const TToolResult info = RunTool(Tool("tiffinfo"), {"-D", path});
        EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
        // tiffinfo knows nothing of the private tags and says so; anything else is a fault.
        const QString err = QString::fromLatin1(info.Err).remove(
            QRegularExpression("TIFFReadDirectory: Warning, Unknown field with tag 400\\d\\d \\(0x9c[0-9a-f]+\\) encountered\\.\\n"));
        EXPECT_EQ(err, QString());
    }
    if (!Tool("convert").isEmpty()) {
        const TToolResult peer = RunTool(Tool("convert"), {path, "-depth", "8", "rgb:-"});
        ASSERT_EQ(peer.ExitCode, 0) << peer.Err.toStdString();
        // The peer is compared with the loaded picture, not with the source: both decode the same
        // JPEG data, so the coding loss cancels out and only a rounding difference of 2 is
        // allowed. Without loss there must be none.
        EXPECT_LE(MaxChannelDifference(*loaded, peer.Out), c.Compression == tcJPEG ? 2 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAllowedPair, TiffRoundTrip, ::testing::ValuesIn(AllowedPairs()), CaseName);

// ---- what is written -----------------------------------------------------------------------------

// Reads tags of one page of a TIFF held in memory.
class TiffTags {
public:
    // Pages count from 1 here and directories from 0 in libtiff, hence the subtraction. The check
    // is an EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit TiffTags(const QByteArray& file, int page = 1) : FData(file), FBuffer(&FData)
    {
        FBuffer.open(QIODevice::ReadOnly);
        FTiff = std::make_unique<TTiffStream>(FBuffer, tomRead);
        EXPECT_TRUE(TIFFSetDirectory(FTiff->Handle(), uint32_t(page - 1)));
    }
    // TIFFGetField takes untyped variable arguments and writes through the pointer, so T must be
    // the type libtiff uses for the tag: uint16_t for the compression, uint32_t for the rows per
    // strip. An absent tag gives the fallback, which is 65535 for uint16_t unless the caller
    // passes another.
    template <class T>
    T Get(uint32_t tag, T fallback = T(-1))
    {
        T value{};
        return TIFFGetField(FTiff->Handle(), tag, &value) ? value : fallback;
    }
    // libtiff owns the string, so the text is copied into a QString. Latin-1 maps each byte to the
    // character of the same number, which lets tests compare the raw bytes of a tag.
    QString Text(uint32_t tag, const QString& absent = "<absent>")
    {
        const char* text = nullptr;
        return TIFFGetField(FTiff->Handle(), tag, &text) ? QString::fromLatin1(text) : absent;
    }
    // Returns the strip decompressed but with the photometric tag not applied, so a test sees the
    // bits as they are stored, whichever value means white.
    QByteArray FirstStrip()
    {
        QByteArray strip(int(TIFFStripSize(FTiff->Handle())), '\0');
        EXPECT_GE(TIFFReadEncodedStrip(FTiff->Handle(), 0, strip.data(), strip.size()), 0);
        return strip;
    }

private:
    // The order of these members matters: FBuffer points at FData and FTiff works on FBuffer. They
    // are built in this order and destroyed in reverse, so the TIFF handle goes while its buffer
    // still exists.
    QByteArray FData;
    QBuffer FBuffer;
    std::unique_ptr<TTiffStream> FTiff;
};

TEST(TiffGraphic, DefaultsWrittenWithAPage)
{
    auto bw = CopyAs<TTiffGraphic>(*MakeNoise(21, 5, ifBlackWhite));
    EXPECT_EQ(bw->Compression(), tcGroup4);
    // The tag holds whole seconds. A file saved at 12:00:00.900 is stamped 12:00:00, which would
    // count as earlier than the start without this second of slack.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QByteArray file = SaveToBytes(*bw);
    TiffTags tags(file);
    EXPECT_EQ(tags.Get<uint16_t>(TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tags.Get<uint16_t>(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
    // The largest signed 32-bit number is more than any row count here, so the page is a single
    // strip. It also comes back unchanged in the loaded page below, unlike the all-ones value,
    // which is replaced by the image height.
    EXPECT_EQ(tags.Get<uint32_t>(TIFFTAG_ROWSPERSTRIP), 2147483647u);
    EXPECT_EQ(tags.Get<uint32_t>(TIFFTAG_SUBFILETYPE), uint32_t(FILETYPE_PAGE));
    EXPECT_EQ(tags.Get<uint16_t>(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
    EXPECT_EQ(tags.Get<uint16_t>(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
    EXPECT_EQ(tags.Get<uint16_t>(TIFFTAG_FILLORDER), FILLORDER_MSB2LSB);
    EXPECT_EQ(tags.Text(TIFFTAG_SOFTWARE), "Zovazevi Ridir Ivadadu");
    EXPECT_EQ(tags.Text(40000), "<absent>");  // no annotation, no empty annotation tag
    EXPECT_EQ(tags.Text(40001), "<absent>");
    const QString stamp = tags.Text(TIFFTAG_DATETIME);
    ASSERT_TRUE(QRegularExpression("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(stamp).hasMatch()) << stamp.toStdString();
    const QDateTime written = QDateTime::fromString(stamp, "yyyy:MM:dd HH:mm:ss");
    EXPECT_GE(written, before);
    EXPECT_LE(written, QDateTime::currentDateTime());
    EXPECT_EQ(tags.Text(TIFFTAG_ARTIST), "<absent>");

    auto loaded = LoadPage<TTiffGraphic>(file);
    EXPECT_TRUE(SamePixels(*bw, *loaded));
    // Compares the whole structure, so palette entries beyond the two colours in use must match as
    // well.
    EXPECT_EQ(std::memcmp(loaded->Palette(), bw->Palette(), sizeof(TMaxLogPalette)), 0);
    EXPECT_EQ(loaded->RowsPerStrip(), 2147483647);
    EXPECT_EQ(loaded->SoftwareTag(), "Zovazevi Ridir Ivadadu");
}

TEST(TiffGraphic, BlackAndWhiteBitsFollowThePhotometricInterpretation)
{
    // A row of 8 pixels: black, white, black, black, white, white, white, white = 0b01001111.
    TTiffGraphic g;
    g.NewImage(8, 1, ifBlackWhite, nullptr, 0, 0);
    g.ScanLine(0)[0] = 0x4F;
    g.SetCompression(tcLZW);
    TiffTags lzw(SaveToBytes(g));
    EXPECT_EQ(lzw.Get<uint16_t>(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    // Under min-is-black a set bit is white, just as in the image with its default palette, so
    // 0100 1111 is stored unchanged.
    EXPECT_EQ(uint8_t(lzw.FirstStrip()[0]), 0x4F);
    g.SetCompression(tcGroup3_2d);
    TiffTags fax(SaveToBytes(g));
    EXPECT_EQ(fax.Get<uint16_t>(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(fax.Get<uint32_t>(TIFFTAG_GROUP3OPTIONS), uint32_t(GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS));
    // Min-is-white turns the meaning of a bit round, so the writer inverts the row: 0100 1111
    // (0x4F) becomes 1011 0000 (0xB0).
    EXPECT_EQ(uint8_t(fax.FirstStrip()[0]), 0xB0);
    // The same picture with its palette the other way round (index 0 white) keeps its look.
    TMaxLogPalette whiteFirst{0x300, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    g.NewImage(8, 1, ifBlackWhite, &whiteFirst, 0, 0);
    // With index 0 white, the inverted bits 0xB0 show the same picture. The writer has to go by
    // the palette and not by the raw index to store 0x4F again under min-is-black.
    g.ScanLine(0)[0] = uint8_t(~0x4F);
    g.SetCompression(tcLZW);
    EXPECT_EQ(uint8_t(TiffTags(SaveToBytes(g)).FirstStrip()[0]), 0x4F);
}

TEST(TiffGraphic, FillOrderLowBitFirstIsWrittenAndReadBack)
{
    auto g = CopyAs<TTiffGraphic>(*MakeNoise(19, 7, ifBlackWhite));
    g->SetFillOrderLSB2MSB(true);
    // Replaces the Group 4 default of a black and white copy. Uncompressed data holds the pixel
    // bits themselves, so a bit order that disagrees with the tag would show directly as wrong
    // pixels.
    g->SetCompression(tcNone);
    const QByteArray file = SaveToBytes(*g);
    EXPECT_EQ(TiffTags(file).Get<uint16_t>(TIFFTAG_FILLORDER), FILLORDER_LSB2MSB);
    auto loaded = LoadPage<TTiffGraphic>(file);
    EXPECT_TRUE(SamePixels(*g, *loaded));
    EXPECT_FALSE(loaded->FillOrderLSB2MSB());  // a setting for writing, not taken from files
}

TEST(TiffGraphic, CompressionMustSuitTheImageFormat)
{
    TTiffGraphic g;
    g.NewImage(4, 4, ifColor16, nullptr, 0, 0);
    EXPECT_EQ(g.Compression(), tcPackbits);
    g.SetCompression(tcLZW);
    try {
        g.SetCompression(tcJPEG);
        FAIL() << "JPEG accepted for a 16-colour image";
    } catch (const EVavuvuroError& e) {
        EXPECT_EQ(e.Message(), "JPEG compression not supported with 16 color images");
    }
    // The refused call must leave the compression set before it in place, not a default or the
    // rejected value.
    EXPECT_EQ(g.Compression(), tcLZW);
    EXPECT_EQ(TiffCompressionStr(tcGroup3_2d), "CCITT Group 3, 2D");
    EXPECT_EQ(TiffCompressionStr(8), "");
    // Zero rows in a strip make no sense, so the setter raises the value to 1 instead of raising
    // an error.
    g.SetRowsPerStrip(0);
    EXPECT_EQ(g.RowsPerStrip(), 1);
}

TEST(TiffGraphic, JpegPagesHaveEightRowsPerStripAndTheQuality)
{
    auto g = MakeSource(ifTrueColor, tcJPEG);
    // JPEG codes blocks of eight rows, so a strip of 3 cannot be kept: the file says 8, and a page
    // loaded from it reports 8 too.
    g->SetRowsPerStrip(3);
    g->SetJpegQuality(20);
    const QByteArray low = SaveToBytes(*g);
    EXPECT_EQ(TiffTags(low).Get<uint32_t>(TIFFTAG_ROWSPERSTRIP), 8u);
    g->SetJpegQuality(95);
    // The picture is the same and only the quality rises from 20 to 95, so a larger file proves
    // that the setting reaches the encoder.
    EXPECT_GT(SaveToBytes(*g).size(), low.size());
    EXPECT_EQ(LoadPage<TTiffGraphic>(low)->RowsPerStrip(), 8);
}

TEST(TiffGraphic, TextTagsAndPrivateTagsRoundTrip)
{
    auto g = CopyAs<TTiffGraphic>(*MakeNoise(5, 5, ifGray256));
    for (int t = 0; t < ttTextTagCount; ++t)
        g->SetTextTag(TTiffTextTag(t), QStringLiteral("text %1 \u00e9\u20ac\u03a9").arg(t));
    g->SetAnnotationTag("a note");
    // Private tags are indexed from 1 to 19 and index n is stored as tag 40000 + n. Index 0 would
    // be tag 40000, which belongs to the annotation, so it yields null, as does 20.
    EXPECT_EQ(g->CustomTags(0), nullptr);
    EXPECT_EQ(g->CustomTags(20), nullptr);
    g->CustomTags(3)->SaveEnabled = true;
    g->CustomTags(3)->Text = "three";
    g->CustomTags(19)->SaveEnabled = true;  // written although empty
    g->CustomTags(7)->Text = "not saved";
    const QByteArray file = SaveToBytes(*g);
    TiffTags tags(file);
    EXPECT_EQ(tags.Text(40000), "a note");
    EXPECT_EQ(tags.Text(40003), "three");
    EXPECT_EQ(tags.Text(40019), "");
    EXPECT_EQ(tags.Text(40007), "<absent>");
    // Windows-1252 bytes; a character the code page lacks as its UTF-8 bytes.
    EXPECT_EQ(tags.Text(TIFFTAG_MAKE), "text 2 \u00e9\u0080\u00ce\u00a9");
    // A text given for the date tag takes the place of the automatic time stamp that
    // DefaultsWrittenWithAPage checks.
    EXPECT_EQ(tags.Text(TIFFTAG_DATETIME), "text 6 \u00e9\u0080\u00ce\u00a9");

    TTiffGraphic reader;
    reader.CustomTags(3)->LoadEnabled = true;
    // This tag has no LoadEnabled and is not in the file. Loading must still clear it, or a reader
    // used twice would show text left from an earlier page.
    reader.CustomTags(5)->Text = "cleared by loading";
    QByteArray copy = file;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    reader.SingleLoadFromStream(in, 1);
    EXPECT_EQ(reader.AnnotationTag(), "a note");
    EXPECT_EQ(reader.CustomTags(3)->Text, "three");
    EXPECT_EQ(reader.CustomTags(5)->Text, "");
    // The mixed bytes must decode to the original text: the reader has to recognise the UTF-8 pair
    // as well as the single Windows-1252 bytes.
    for (int t = 0; t < ttTextTagCount; ++t)
        EXPECT_EQ(reader.TextTag(TTiffTextTag(t)), QStringLiteral("text %1 \u00e9\u20ac\u03a9").arg(t));
    EXPECT_EQ(reader.ArtistTag(), reader.TextTag(ttArtist));
    EXPECT_EQ(GetPropValue(reader, "HostComputerTag").ToString(), "text 8 \u00e9\u20ac\u03a9");
}

TEST(TiffGraphic, PagesAreCountedReadOneByOneAndAppended)
{
    QByteArray file;
    QBuffer stream(&file);
    // Appending needs both directions, since the existing chain of pages must be read before a new
    // page is linked to its end.
    stream.open(QIODevice::ReadWrite);
    std::vector<std::unique_ptr<TTiffGraphic>> pages;
    const TImageFormat formats[] = {ifTrueColor, ifBlackWhite, ifColor256};
    for (int i = 0; i < 3; ++i) {
        // Each page has its own size and pixel format, so reading the wrong page, or keeping state
        // from the page before in the reused reader, makes the comparison fail.
        pages.push_back(CopyAs<TTiffGraphic>(*MakeNoise(10 + i, 6 + i, formats[i], i)));
        pages.back()->SetPageNameTag(QStringLiteral("page %1").arg(i + 1));
        pages.back()->AppendToStream(stream);  // the first append to an empty stream writes a plain file
    }
    stream.seek(0);
    TTiffGraphic reader;
    EXPECT_EQ(reader.GetImageCount(stream), 3);
    for (int page = 1; page <= 3; ++page) {
        // A load takes the current position as the start of the file, so the stream is rewound
        // before each one.
        stream.seek(0);
        reader.SingleLoadFromStream(stream, page);
        EXPECT_TRUE(SamePixels(*pages[page - 1], reader)) << page;
        EXPECT_EQ(reader.PageNameTag(), QStringLiteral("page %1").arg(page));
    }
    stream.seek(0);
    // Pages run from 1 to 3 here. Both the number past the end and 0 must raise an error and not
    // fall back to a neighbouring page.
    EXPECT_THROW(reader.SingleLoadFromStream(stream, 4), ETiffError);
    stream.seek(0);
    EXPECT_THROW(reader.SingleLoadFromStream(stream, 0), ETiffError);

    TTiffGraphic multi;
    multi.SetMultiLoad(true);
    stream.seek(0);
    multi.LoadFromStream(stream);
    ASSERT_EQ(multi.FrameCount(), 3);
    // Frames count from 1 while the vector counts from 0, so frame 3 is pages[2].
    EXPECT_TRUE(SamePixels(*pages[2], *multi.Frames(3)));
    EXPECT_TRUE(stream.isOpen());
}

TEST(TiffGraphic, TiffAtAPositionOfAStreamLoadsAndCounts)
{
    auto g = CopyAs<TTiffGraphic>(*MakeNoise(9, 4, ifColor16));
    QByteArray data("some leading bytes");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadWrite);
    // The offsets inside a TIFF count from its own first byte. Writer and reader must therefore
    // treat the position where they begin, here 18, as zero, and leave the bytes before it alone.
    stream.seek(data.size());
    const qint64 start = stream.pos();
    g->SaveToStream(stream);
    EXPECT_TRUE(data.startsWith("some leading bytes"));
    stream.seek(start);
    TTiffGraphic reader;
    EXPECT_TRUE(reader.IsValidStream(stream));
    // Asking whether the stream is valid must not move it, so that a caller can go on to load from
    // the same place.
    EXPECT_EQ(stream.pos(), start);
    EXPECT_EQ(reader.GetImageCount(stream), 1);
    stream.seek(start);
    reader.SingleLoadFromStream(stream, 1);
    EXPECT_TRUE(SamePixels(*g, reader));
    stream.seek(0);
    EXPECT_FALSE(reader.IsValidStream(stream));
}

TEST(TiffGraphic, AllOnesRowsPerStripMeansTheImageHeight)
{
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::ReadWrite);
    {
        // The inner block ends the life of the stream object, which completes the file, before the
        // bytes are loaded below.
        TTiffStream t(out, tomWrite);
        TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 5);
        TIFFSetIntField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // As an unsigned 32-bit value -1 is 0xFFFFFFFF. The reader is expected to report the 5
        // rows of the image in its place, since the value does not fit the int that RowsPerStrip
        // returns.
        TIFFSetIntField(t, TIFFTAG_ROWSPERSTRIP, -1);
        const uint8_t row[3] = {1, 2, 3};
        for (int y = 0; y < 5; ++y)
            TIFFWriteScanline(t.Handle(), const_cast<uint8_t*>(row), uint32_t(y), 0);
    }
    auto g = LoadPage<TTiffGraphic>(file);
    EXPECT_EQ(g->RowsPerStrip(), 5);
    EXPECT_EQ(g->GetPaletteIndex(2, 4), 3);
}

TEST(TiffGraphic, ProgressGoesFromZeroTo100)
{
    for (TTiffCompression c : {tcLZW, tcJPEG}) {
        auto g = MakeSource(ifTrueColor, c);
        ExpectProgressOfSaveAndLoad(*g);
    }
    // One row per strip makes 300 strips, so progress is also checked over many small steps.
    auto tall = CopyAs<TTiffGraphic>(*MakeNoise(20, 300, ifColor256));
    tall->SetRowsPerStrip(1);
    ExpectProgressOfSaveAndLoad(*tall, true);
}

// The annotation tag goes with a text only: an empty one is no annotation, and libtiff warns of the tag on every
// read. A copy of a page (Assign, as every save makes one) carries the private tags' texts. Checked with tiffinfo.
TEST(TiffGraphic, TheAnnotationIsWrittenOnlyWithATextAndACopyKeepsIt)
{
    const struct {
        const char* Case;
        QString Annotation;
        bool ThroughACopy;
        QString Written;
    } cases[] = {
        {"no annotation", QString(), false, "<absent>"},
        {"an annotation", "(1)(2)(10)(20)(110)(70)", false, "(1)(2)(10)(20)(110)(70)"},
        {"an annotation through a copy", "(1)(2)(3)(4)", true, "(1)(2)(3)(4)"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        auto g = CopyAs<TTiffGraphic>(*MakeNoise(6, 4, ifTrueColor));
        g->SetAnnotationTag(c.Annotation);
        // This text is set without SaveEnabled, so tag 40002 stays out of the file when g itself
        // is saved. The empty warnings expected below for the case without an annotation depend on
        // that.
        g->CustomTags(2)->Text = "two";
        TTiffGraphic copy;
        if (c.ThroughACopy) {
            // Saving is enabled on the copy itself, before Assign, and the text then arrives from
            // g.
            copy.CustomTags(2)->SaveEnabled = true;
            copy.Assign(g.get());
            EXPECT_EQ(copy.CustomTags(2)->Text, "two");
        }
        const QByteArray file = SaveToBytes(c.ThroughACopy ? copy : *g);
        EXPECT_EQ(TiffTags(file).Text(40000), c.Written);
        const QString path = dir.filePath(QStringLiteral("page.tif"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QProcess tiffinfo;
        tiffinfo.start(QStringLiteral("tiffinfo"), {path});
        // Also false when the program could not be started, so here a missing tiffinfo fails the
        // test, whereas the round trips skip their check.
        ASSERT_TRUE(tiffinfo.waitForFinished(30000)) << "tiffinfo is needed by this test and is missing";
        EXPECT_EQ(tiffinfo.exitCode(), 0);
        // libtiff names the private tag it does not know; without an annotation there is nothing to name.
        const std::string warnings = tiffinfo.readAllStandardError().toStdString();
        if (c.Annotation.isEmpty())
            EXPECT_EQ(warnings, "");
        else
            EXPECT_TRUE(tiffinfo.readAllStandardOutput().contains(c.Annotation.toLatin1())) << warnings;
    }
}

TEST(TiffGraphic, SettingsSurviveLoadsAndAssign)
{
    TTiffGraphic a;
    a.SetJpegQuality(33);
    a.SetFillOrderLSB2MSB(true);
    a.SetRowsPerStrip(16);
    auto page = CopyAs<TTiffGraphic>(*MakeNoise(4, 4, ifGray256));
    page->SetCompression(tcZLib);
    page->SetRowsPerStrip(2);
    QByteArray file = SaveToBytes(*page);
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    // Loading replaces what the file describes, the compression and the rows per strip, and keeps
    // what only steers writing, the JPEG quality and the fill order.
    a.SingleLoadFromStream(in, 1);
    EXPECT_EQ(a.JpegQuality(), 33);
    EXPECT_TRUE(a.FillOrderLSB2MSB());
    EXPECT_EQ(a.RowsPerStrip(), 2);
    EXPECT_EQ(a.Compression(), tcZLib);
    TTiffGraphic b;
    b.Assign(&a);
    // Assign carries the rows per strip across, but the compression follows the format of the new
    // image and the JPEG quality stays at the target's own 70 and not the 33 of a.
    EXPECT_EQ(b.RowsPerStrip(), 2);
    EXPECT_EQ(b.Compression(), tcPackbits);  // the default of the new image's format
    EXPECT_EQ(b.JpegQuality(), 70);
}

TEST(TiffGraphic, RegisteredForTifAndTiff)
{
    // The lookup must ignore case and accept a file mask as well as a name.
    for (const char* name : {"a.tif", "b.TIFF", "*.Tif"})
        EXPECT_EQ(FindDibGraphicClass(name), &TTiffGraphic::StaticClass()) << name;
    EXPECT_NE(dynamic_cast<TTiffGraphic*>(NewDibGraphic("scan.tiff").get()), nullptr);
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

using namespace brs::testing;

// Writes a one-page file through the glue with the fields a test chooses (no pixels when rows is 0).
QByteArray WriteRawPage(const std::function<void(TTiffStream&)>& fields, int rows, int rowBytes)
{
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::ReadWrite);
    TTiffStream t(out, tomWrite);
    fields(t);
    // Rows are filled with the bit pattern 0101 1010, which differs from its inverse, so tests can
    // tell the two apart. The buffer holds at least one byte even when no row width is given.
    std::vector<uint8_t> row(size_t(std::max(rowBytes, 1)), 0x5A);
    for (int y = 0; y < rows; ++y)
        TIFFWriteScanline(t.Handle(), row.data(), uint32_t(y), 0);
    // Closed explicitly so that the file is complete before it is returned, without relying on
    // when the destructor runs.
    t.Close();
    return file;
}

// Sets the value of a SHORT tag of the first directory of a little-endian classic TIFF.
void PatchShortTag(QByteArray& file, uint16_t tag, uint16_t value)
{
    const auto u16 = [&](int at) { return uint16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
    // The header holds the offset of the first directory in bytes 4 to 7, low byte first; it is
    // put together from two 16-bit halves.
    const int ifd = int(uint32_t(u16(4)) | uint32_t(u16(6)) << 16);
    for (int i = 0; i < u16(ifd); ++i) {
        // A directory is a 2-byte count followed by entries of 12 bytes. With the directory at 8,
        // entry 2 starts at 8 + 2 + 24 = 34 and its value field at 42, which is what the + 8 below
        // reaches.
        const int entry = ifd + 2 + 12 * i;
        if (u16(entry) == tag) {
            file[entry + 8] = char(value & 0xFF);
            file[entry + 9] = char(value >> 8);
            return;
        }
    }
    // Records a failure without throwing, so the calling test goes on with the file unpatched.
    ADD_FAILURE() << "tag " << tag << " not found";
}

QString LoadError(const QByteArray& file)
{
    return test::Message([&] { LoadPage<TTiffGraphic>(file); });
}

TEST(TiffGraphic, DamagedFilesRaiseErrorsWithLibtiffsWords)
{
    // Noise compresses badly, so the strips stay long and both the cuts and the overwritten bytes
    // land in real data. Its 48 rows at 8 per strip make 6 strips.
    auto lzw = CopyAs<TTiffGraphic>(*MakeNoise(64, 48, ifTrueColor, 2));
    lzw->SetCompression(tcLZW);
    lzw->SetRowsPerStrip(8);
    const QByteArray good = SaveToBytes(*lzw);
    auto jpeg = MakeSource(ifTrueColor, tcJPEG);
    const QByteArray goodJpeg = SaveToBytes(*jpeg);

    struct Case {
        const char* Name;
        QByteArray File;
        const char* Start;
    };
    // The explicit length 8 keeps the zero bytes, at which a plain string literal would end. The
    // third file points to a directory at offset 8, exactly its end, and the fourth to one at
    // 65535.
    std::vector<Case> cases = {
        {"empty", QByteArray(), "ETiffError TIFFOpen"},
        {"garbage", QByteArray(300, 'x'), "ETiffError TIFFOpen"},
        {"header only", QByteArray("II*\0\x08\0\0\0", 8), "ETiffError TIFFOpen"},
        {"directory past the end", QByteArray("II*\0\xff\xff\0\0", 8), "ETiffError TIFFOpen"},
    };
    // The pixel data cut short: strips that cannot be read are errors, not blank rows.
    for (double part : {0.3, 0.6, 0.9})
        cases.push_back({"lzw cut", good.left(int(good.size() * part)), "ETiffError"});
    // Strip data overwritten with garbage.
    QByteArray scrambled = good;
    // Starting at 16 leaves the 8-byte header intact, so the file still opens as a TIFF and the
    // error has to come from further in.
    for (int i = 16; i < scrambled.size() / 2; i += 3)
        scrambled[i] = char(0xFF);
    cases.push_back({"lzw scrambled", scrambled, "ETiffError"});
    QByteArray badJpeg = goodJpeg;
    for (int i = 40; i < badJpeg.size() / 2; i += 7)
        badJpeg[i] = char(0xFF);
    cases.push_back({"jpeg scrambled", badJpeg, "ETiffError"});
    QByteArray unknown = WriteRawPage([](TTiffStream& t) {
        TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetIntField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }, 4, 4);
    // Patched into the finished file, because libtiff has no codec with which to write such a
    // page. The message must repeat the number found.
    PatchShortTag(unknown, TIFFTAG_COMPRESSION, 12345);
    cases.push_back({"unknown compression", unknown, "ETiffError Unsupported compression tag, 12345"});
    QByteArray wide = good;
    PatchShortTag(wide, TIFFTAG_BITSPERSAMPLE, 65281);
    cases.push_back({"huge bits per sample", wide, "ETiffError"});
    // Outside the fax compressions a missing bit depth is an error;
    // FaxFileWithoutBitsPerSampleIsBilevel covers the case where it is taken as 1.
    cases.push_back({"no bits per sample",
                     WriteRawPage([](TTiffStream& t) {
                         TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 8);
                         TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 2);
                         TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                     }, 2, 1),
                     "ETiffError Bits per sample not specified"});
    // The tags claim 100000 x 100000 bytes, ten thousand million, while a single row is written.
    // The message shows that the size itself is refused, rather than a missing strip reported
    // after trying to read it.
    cases.push_back({"huge size claimed",
                     WriteRawPage([](TTiffStream& t) {
                         TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 100000);
                         TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 100000);
                         TIFFSetIntField(t, TIFFTAG_BITSPERSAMPLE, 8);
                         TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                         TIFFSetIntField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
                     }, 1, 100000),
                     "ETiffError Image too large"});
    for (const Case& c : cases) {
        const QString message = LoadError(c.File);
        EXPECT_TRUE(message.startsWith(QLatin1String(c.Start))) << c.Name << ": " << message.toStdString();
    }
}

// Appending to a file whose chain of pages loops or breaks is refused, and the file stays as it was.
TEST(TiffGraphic, AppendingToADamagedChainOfPagesIsRefused)
{
    auto page = CopyAs<TTiffGraphic>(*MakeNoise(6, 4, ifGray256));
    page->SetCompression(tcNone);
    const QByteArray good = SaveToBytes(*page);
    const auto u32 = [](const QByteArray& f, int at) { return *reinterpret_cast<const uint32_t*>(f.constData() + at); };
    const uint32_t ifd = u32(good, 4);
    const uint16_t entries = *reinterpret_cast<const uint16_t*>(good.constData() + ifd);
    // The link to the next directory follows the last entry: 2 bytes of count and 12 for each
    // entry after the directory's start. In this one-page file it is the end of the chain, so
    // overwriting it damages nothing but the chain.
    const int link = int(ifd + 2 + 12 * entries);
    for (const uint32_t next : {ifd, uint32_t(good.size() - 3)}) {  // back to itself; into the last bytes
        QByteArray damaged = good;
        damaged.replace(link, 4, reinterpret_cast<const char*>(&next), 4);
        const QByteArray before = damaged;
        QBuffer stream(&damaged);
        stream.open(QIODevice::ReadWrite);
        const QString message = test::Message([&] { page->AppendToStream(stream); });
        EXPECT_TRUE(message.startsWith("ETiffError TIFFOpen: the file's chain of pages is damaged")) << message.toStdString();
        // The bytes must be unchanged, so the chain has to be checked before anything is written
        // to the stream.
        EXPECT_EQ(damaged, before);
    }
}

// Fax files without BitsPerSample are taken as 1 bit a pixel.
TEST(TiffGraphic, FaxFileWithoutBitsPerSampleIsBilevel)
{
    // A row of 16 pixels at 1 bit takes 2 bytes, hence the row size passed at the end. The bit
    // depth is left out on purpose, and the fax compression is what lets the reader settle on 1.
    const QByteArray file = WriteRawPage([](TTiffStream& t) {
        TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetIntField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    }, 2, 2);
    auto g = LoadPage<TTiffGraphic>(file);
    EXPECT_EQ(g->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(g->Compression(), tcGroup4);
    // 0x5A under min-is-white: set bits are black.
    EXPECT_EQ(g->ScanLine(1)[0], uint8_t(~0x5A));
}

// Loads on several threads at once share nothing but the tag extender.
TEST(TiffGraphic, PagesLoadOnSeveralThreadsAtOnce)
{
    auto source = CopyAs<TTiffGraphic>(*MakeNoise(40, 30, ifTrueColor, 9));
    source->SetCompression(tcZLib);
    source->SetAnnotationTag("threads");
    const QByteArray file = SaveToBytes(*source);
    // Atomic because six threads count into it. The threads only count, and the check is made once
    // on the main thread: 6 threads times 20 loads give 120.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                auto g = LoadPage<TTiffGraphic>(file);
                if (GraphicsIdentical(*g, *source) && g->AnnotationTag() == "threads")
                    ++good;
                // A failing load between the good ones on each thread, so an error kept in shared
                // state would spoil a load running on another thread.
                LoadError(QByteArray("II*\0\x08\0\0\0", 8));
            }
        });
    // The threads use file, source and good by reference, so they must end before the count is
    // read and before these go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 120);
}

}  // namespace
}  // namespace brs
