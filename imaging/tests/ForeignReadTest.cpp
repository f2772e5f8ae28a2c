// Bytes handed to Qt's image reader: what a PNG's chunks and any image's header declare is checked
// against the bytes present and the read limits before the reader decodes, and sound files still read.
// The PNG files are assembled chunk by chunk here, with zlib's own deflate for the image data.
#include "imaging/core/EnForeignRead.h"

#include "LayeredFileBuilders.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <zlib.h>

namespace brs {
namespace {

using testing::BE32;

QByteArray Chunk(const char* Type, const QByteArray& Data, uint32_t Length)
{
    QByteArray c;
    BE32(c, Length);
    const QByteArray body = QByteArray(Type, 4) + Data;
    c += body;
    BE32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return c;
}
QByteArray Chunk(const char* Type, const QByteArray& Data) { return Chunk(Type, Data, uint32_t(Data.size())); }

QByteArray Header(uint32_t Width, uint32_t Height)
{
    QByteArray h;
    BE32(h, Width);
    BE32(h, Height);
    return Chunk("IHDR", h + QByteArray::fromHex("0800000000"));  // 8-bit grey
}

// A grey W x H PNG of value 0x80, with Extra chunks after the image data.
QByteArray GreyPng(uint32_t Width, uint32_t Height, const QByteArray& Extra = {})
{
    QByteArray rows;
    for (uint32_t y = 0; y < Height; ++y) rows += '\0' + QByteArray(int(Width), '\x80');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Header(Width, Height) + Chunk("IDAT", testing::Zlib(rows)) + Extra +
           Chunk("IEND", {});
}

// Empty when the data reads; else the size error's text, or "format: " and the reader's text.
std::string Refusal(const QByteArray& Data, const QByteArray& Format)
{
    try {
        ReadForeignImage(Data, Format);
    } catch (const EImageSizeError& e) {
        return e.Message().toStdString();
    } catch (const EImageFormatError& e) {
        return "format: " + e.Message().toStdString();
    }
    return {};
}

TEST(ForeignRead, PngChunksAreCheckedAgainstTheBytesPresent)
{
    const QByteArray sig("\x89PNG\r\n\x1a\n", 8);
    const QByteArray sound = GreyPng(5, 3);
    const QByteArray idat = sound.mid(8 + 25, sound.size() - 8 - 25 - 12);
    // Where a chunk after the image data starts.
    const std::string at = std::to_string(sound.size() - 12);
    struct TCase {
        const char* Name;
        QByteArray File;
        std::string Refused;  // empty: read
    };
    const TCase cases[] = {
        {"a sound file", sound, {}},
        {"a text chunk of its length", GreyPng(5, 3, Chunk("tEXt", QByteArray("a\0b", 3))), {}},
        {"bytes after the end", sound + QByteArray(100, 'x'), {}},
        {"a text chunk claiming 0x70000000 bytes", GreyPng(5, 3, Chunk("tEXt", QByteArray("a\0b", 3), 0x70000000)),
         "PNG data damaged: chunk \"tEXt\" at " + at + " claims 1879048192 bytes, 15 present"},
        {"a chunk one byte longer than the file", GreyPng(5, 3, Chunk("zTXt", "abc", 16)),
         "PNG data damaged: chunk \"zTXt\" at " + at + " claims 16 bytes, 15 present"},
        {"a length over 2^31", GreyPng(5, 3, Chunk("tEXt", "", 0x80000000u)),
         "PNG data damaged: chunk \"tEXt\" at " + at + " claims 2147483648 bytes, 12 present"},
        {"a chunk type of other bytes", GreyPng(5, 3, Chunk("\x01\x02\x03\x04", "", 0x100)),
         "PNG data damaged: chunk \"01020304\" at " + at + " claims 256 bytes, 12 present"},
        {"no header first", sig + Chunk("tEXt", QByteArray("a\0b", 3)) + Header(5, 3) + idat + Chunk("IEND", {}),
         "PNG data damaged: no header chunk first"},
        {"only the signature", sig, "PNG data damaged: no header chunk"},
        {"a header over the pixel limit", sig + Header(30000, 30000) + idat + Chunk("IEND", {}),
         "Image too large: 30000 x 30000 pixels"},
        {"image data too short to unpack to its rows", sig + Header(20000, 19000) + idat + Chunk("IEND", {}),
         "Image data missing: 20000 x 19000 pixels claimed, " + std::to_string(idat.size() - 12) + " bytes present"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Refusal(c.File, "png"), c.Refused) << c.Name;
        // Qt's guess of the format is checked as strictly.
        EXPECT_EQ(Refusal(c.File, QByteArray()), c.Refused) << c.Name;
    }
    const QImage image = ReadForeignImage(sound, "png");
    EXPECT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(qGray(image.pixel(4, 2)), 0x80);
}

// Formats other than PNG: the size the reader finds in the header is checked against the pixel limit
// and against the bytes one image may take, and charged to the load open on the thread.
TEST(ForeignRead, DeclaredSizesOfOtherFormatsAreCheckedBeforeDecoding)
{
    // A GIF header and image descriptor claiming W x H, with a few bytes of image data.
    const auto gif = [](uint16_t W, uint16_t H) {
        QByteArray g("GIF89a");
        testing::LE16(g, W);
        testing::LE16(g, H);
        g += QByteArray::fromHex("800000" "000000" "ffffff");  // a global table of two colours
        g += ',';
        testing::LE16(g, 0);
        testing::LE16(g, 0);
        testing::LE16(g, W);
        testing::LE16(g, H);
        g += QByteArray::fromHex("00" "02024c01" "00" "3b");
        return g;
    };
    EXPECT_EQ(Refusal(gif(65000, 65000), "gif"), "Image too large: 65000 x 65000 pixels");
    const QImage small = ReadForeignImage(gif(1, 1), "gif");
    EXPECT_EQ(small.size(), QSize(1, 1));

    struct TLimits {
        explicit TLimits(TImageReadLimits l) : Old(ImageReadLimits()) { SetImageReadLimits(l); }
        ~TLimits() { SetImageReadLimits(Old); }
        TImageReadLimits Old;
    };
    {
        TImageReadLimits l = ImageReadLimits();
        l.MaxBytes = 1000;  // 250 pixels at 4 bytes
        const TLimits scope(l);
        EXPECT_EQ(Refusal(gif(16, 16), "gif"), "Image too large: 16 x 16 pixels");
        EXPECT_EQ(Refusal(gif(10, 10), "gif"), std::string());
    }
    {
        TImageReadLimits l = ImageReadLimits();
        l.MaxLoadBytes = 1000;
        const TLimits scope(l);
        const TImageLoadBudget load;
        EXPECT_EQ(Refusal(gif(10, 10), "gif"), std::string());  // 400 bytes
        EXPECT_EQ(Refusal(gif(10, 10), "gif"), std::string());  // 800
        EXPECT_EQ(Refusal(gif(10, 10), "gif"), "Image too large: the load needs more than 0 MB");
    }
    // A file of no image the reader knows says the reader's reason.
    EXPECT_EQ(Refusal("not an image", "gif").rfind("format: ", 0), 0u) << Refusal("not an image", "gif");
}

// Streams: a file larger than the bytes one image may take is refused before it is read.
TEST(ForeignRead, StreamsOverTheByteLimitAreNotRead)
{
    QByteArray big = GreyPng(5, 3, Chunk("tEXt", QByteArray(4000, 'x')));
    TImageReadLimits l = ImageReadLimits();
    const TImageReadLimits old = l;
    l.MaxBytes = 2000;
    SetImageReadLimits(l);
    QBuffer in(&big);
    in.open(QIODevice::ReadOnly);
    EXPECT_THROW(ReadForeignImage(in, "png"), EImageSizeError);
    EXPECT_EQ(in.pos(), 0);
    SetImageReadLimits(old);
    EXPECT_EQ(ReadForeignImage(in, "png").size(), QSize(5, 3));
}

}  // namespace
}  // namespace brs
