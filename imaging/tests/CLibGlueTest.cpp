// The codec glue on streams: TIFF handles over a stream with libtiff's messages kept, the private tags,
// appending, and libpng sessions that turn libpng errors into exceptions.
#include "imaging/formats/png/EnCLib_png.h"
#include "imaging/formats/tiff/EnCLib_tiff.h"
#include "imaging/formats/png/EnPngGr.h"
#include "ImagingTestUtil.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brs {
namespace {

// Writes a tiny 8-bit grey page with the given private-tag texts (tag number -> text).
void WriteGreyPage(TTiffStream& t, int width, int height, const std::map<uint32_t, QString>& tags = {})
{
    // The fields come before the first scanline because libtiff refuses to change layout tags such
    // as the width once writing has begun.
    TIFFSetIntField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetIntField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetIntField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetIntField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetIntField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The whole page goes into one strip.
    TIFFSetIntField(t, TIFFTAG_ROWSPERSTRIP, height);
    for (const auto& [tag, text] : tags)
        TIFFSetStringField(t, tag, text);
    std::vector<uint8_t> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[x] = uint8_t(x * 10 + y);
        // Pixel (x, y) holds x * 10 + y, which lets a reader check position by value. A failed
        // ASSERT returns from this helper only, not from the test that called it.
        ASSERT_EQ(TIFFWriteScanline(t.Handle(), row.data(), y, 0), 1);
    }
}

QByteArray PrivateTag(TTiffStream& t, uint32_t tag)
{
    const char* text = nullptr;
    // The marker keeps a missing tag apart from one stored with empty text. The text belongs to
    // libtiff, so it is copied before the directory changes.
    return TIFFGetField(t.Handle(), tag, &text) ? QByteArray(text) : QByteArray("<absent>");
}

// Captures what the process writes to stderr while it lives.
class StderrCapture {
public:
    // Descriptor 2 itself is redirected, so output that C libraries write to stderr is caught as
    // well. The old descriptor is saved for Text() to restore.
    StderrCapture()
    {
        file.open();
        saved = dup(2);
        dup2(file.handle(), 2);
    }
    QByteArray Text()
    {
        // Flushed while the redirection still holds, since buffered text would otherwise reach the
        // real stderr. Text() ends the capture and closes the saved descriptor, so it is to be
        // called once.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        file.seek(0);
        return file.readAll();
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

TEST(TiffStreamTest, GarbageRaisesTiffOpenWithLibtiffsMessageAndPrintsNothing)
{
    QByteArray data("this is not a TIFF file at all");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    StderrCapture err;
    try {
        TTiffStream t(buffer, tomRead);
        FAIL() << "opened garbage";
    } catch (const ETiffError& e) {
        EXPECT_TRUE(e.Message().startsWith("ETiffError TIFFOpen: ")) << e.Message().toStdString();
        // Something has to follow the prefix, which is the text libtiff reported.
        EXPECT_GT(e.Message().size(), QString("ETiffError TIFFOpen: ").size());
    }
    EXPECT_EQ(err.Text(), QByteArray());
    // The stream belongs to the caller, so a failed open must not close it.
    EXPECT_TRUE(buffer.isOpen());
}

TEST(TiffStreamTest, TiffEmbeddedAtAPositionReadsAndCountsAsAFileOfItsOwn)
{
    QByteArray data("prefix-bytes");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    // The TIFF starts at the stream's current position, here byte 12, and its offsets count from
    // there. Reading therefore has to begin at the same position.
    buffer.seek(data.size());
    {
        TTiffStream t(buffer, tomWrite);
        WriteGreyPage(t, 7, 3);
        // This finishes the first page; the second is finished by Close, which gives the two
        // directories counted below.
        ASSERT_TRUE(TIFFWriteDirectory(t.Handle()));
        WriteGreyPage(t, 5, 2);
        t.Close();
    }
    EXPECT_TRUE(data.startsWith("prefix-bytes"));
    buffer.seek(12);
    TTiffStream r(buffer, tomRead);
    EXPECT_EQ(r.DirectoryCount(), 2);
    // The first page is selected explicitly, so the reading does not depend on where the count
    // left the handle.
    ASSERT_TRUE(TIFFSetDirectory(r.Handle(), 0));
    uint32_t w = 0;
    TIFFGetField(r.Handle(), TIFFTAG_IMAGEWIDTH, &w);
    EXPECT_EQ(w, 7u);
    std::vector<uint8_t> row(7);
    ASSERT_EQ(TIFFReadScanline(r.Handle(), row.data(), 2, 0), 1);
    // WriteGreyPage stored 3 * 10 + 2 at column 3 of row 2.
    EXPECT_EQ(row[3], 32);
    EXPECT_TRUE(buffer.isOpen());
}

TEST(TiffStreamTest, PrivateTagsRoundTripPerDirectory)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TTiffStream t(buffer, tomWrite);
        WriteGreyPage(t, 4, 4, {{40000, "annotation"}, {40019, "last"}, {40007, ""}});
        ASSERT_TRUE(TIFFWriteDirectory(t.Handle()));
        // No Close follows, so the second page is there only if the destructor finishes it.
        WriteGreyPage(t, 4, 4, {{40001, "second page"}});
    }
    buffer.seek(0);
    TTiffStream r(buffer, tomRead);
    EXPECT_EQ(PrivateTag(r, 40000), "annotation");
    EXPECT_EQ(PrivateTag(r, 40019), "last");
    EXPECT_EQ(PrivateTag(r, 40007), "");
    EXPECT_EQ(PrivateTag(r, 40001), "<absent>");
    ASSERT_TRUE(TIFFReadDirectory(r.Handle()));
    EXPECT_EQ(PrivateTag(r, 40000), "<absent>");
    EXPECT_EQ(PrivateTag(r, 40001), "second page");
    // Neither page holds tag 40004, so its definition comes from the registration made for each
    // handle, not from the file. The names count from one, which makes 40004 the fifth.
    const TIFFField* field = TIFFFieldWithTag(r.Handle(), 40004);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(TIFFFieldName(field), "UserTag5");
    EXPECT_EQ(TIFFFieldDataType(field), TIFF_ASCII);
}

TEST(TiffStreamTest, AppendAddsADirectoryAfterTheLast)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TTiffStream t(buffer, tomWrite);
        WriteGreyPage(t, 3, 3, {{40000, "one"}});
    }
    for (int page = 2; page <= 3; ++page) {
        // Each round opens the finished file afresh from its start. The page's number serves as
        // its size and its text, so the last directory, index 2, must read "3".
        buffer.seek(0);
        TTiffStream t(buffer, tomAppend);
        WriteGreyPage(t, page, page, {{40000, QString::number(page)}});
        t.Close();
    }
    buffer.seek(0);
    TTiffStream r(buffer, tomRead);
    EXPECT_EQ(r.DirectoryCount(), 3);
    ASSERT_TRUE(TIFFSetDirectory(r.Handle(), 2));
    EXPECT_EQ(PrivateTag(r, 40000), "3");
}

TEST(TiffStreamTest, RefusedFieldRaisesWithTagNumber)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TTiffStream t(buffer, tomWrite);
    try {
        // libtiff has no definition for this tag and refuses it; the wrapper turns that result
        // into an exception naming the tag.
        TIFFSetIntField(t, 65000, 1);
        FAIL() << "unknown tag accepted";
    } catch (const ETiffError& e) {
        EXPECT_TRUE(e.Message().startsWith("ETiffError TIFFSetIntField: Tag = 65000")) << e.Message().toStdString();
    }
}

TEST(TiffStreamTest, CorruptDirectoryAfterTheFirstStopsCountingQuietly)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TTiffStream t(buffer, tomWrite);
        WriteGreyPage(t, 3, 3);
    }
    // Point the first directory's next-directory link far past the end of the data.
    QByteArray data = buffer.data();
    // Bytes 4 to 7 of a TIFF hold the offset of the first directory. A directory is a 2-byte
    // count, 12 bytes for each entry, then the 4-byte link: with 10 entries the link lies 122
    // bytes in. The numbers are read in the machine's byte order, which is the one libtiff writes
    // by default.
    const uint32_t ifd = *reinterpret_cast<const uint32_t*>(data.constData() + 4);
    const uint16_t entries = *reinterpret_cast<const uint16_t*>(data.constData() + ifd);
    const uint32_t bogus = 0x7ffffff0;
    data.replace(int(ifd + 2 + 12 * entries), 4, reinterpret_cast<const char*>(&bogus), 4);
    QBuffer damaged(&data);
    damaged.open(QIODevice::ReadOnly);
    // The capture starts before the file is opened, so messages from opening and from counting
    // would both be caught.
    StderrCapture err;
    TTiffStream r(damaged, tomRead);
    // The unreadable link ends the count without an exception, and the intact first page still
    // counts.
    EXPECT_EQ(r.DirectoryCount(), 1);
    EXPECT_EQ(err.Text(), QByteArray());
}

// ---- libpng ----------------------------------------------------------------------------------------

TEST(PngSessionTest, WrongSignatureRaisesBeforeAnyStructureExists)
{
    // The first seven bytes match the PNG signature and only the eighth is wrong, so a shorter
    // comparison would let this through.
    QByteArray data("\x89PNG\r\n\x1a\x0b-not-quite");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(HasPngSignature(buffer));
    try {
        // The constructor checks the signature itself and throws, so no libpng call or Guard is
        // involved.
        TPngReader r(buffer);
        FAIL();
    } catch (const EPNGError& e) {
        EXPECT_EQ(e.Message(), "PNG file is not valid or corrupted");
    }
}

TEST(PngSessionTest, LibpngErrorsBecomeExceptionsWithLibpngsText)
{
    // A valid signature followed by a chunk whose CRC is wrong.
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    // The explicit length is needed because the literal contains zero bytes: 4 for the length, 4
    // for the type, 13 of data and 4 of CRC make 25.
    data += QByteArray("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0\xde\xad\xbe\xef", 25);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(HasPngSignature(buffer));
    TPngReader r(buffer);
    try {
        // libpng calls run inside Guard, where an error libpng reports comes out as EPNGError. The
        // constructor stands outside the try block because a correct signature must not raise.
        r.Guard([&] { png_read_info(r.Png(), r.Info()); });
        FAIL();
    } catch (const EPNGError& e) {
        EXPECT_TRUE(e.Message().contains("CRC")) << e.Message().toStdString();
    }
}

TEST(PngSessionTest, DataThatEndsEarlyRaisesReadError)
{
    // The 8 signature bytes are followed by only 6 of the 8 bytes of a chunk header, so libpng
    // asks for more than the stream holds.
    QByteArray data("\x89PNG\r\n\x1a\n\0\0\0\x0dIH", 14);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TPngReader r(buffer);
    try {
        r.Guard([&] { png_read_info(r.Png(), r.Info()); });
        FAIL();
    } catch (const EPNGError& e) {
        EXPECT_TRUE(e.Message().startsWith("Read Error")) << e.Message().toStdString();
    }
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

// An offset read from a damaged file never makes a writable stream grow, when reading or appending.
TEST(TiffStreamTest, OffsetsPastTheEndNeverGrowAWritableStream)
{
    for (TTiffOpenMode mode : {tomRead, tomAppend}) {
        QByteArray data("II*\0\xf0\xff\xff\x7f", 8);
        QBuffer buffer(&data);
        // A QBuffer open for writing fills the gap with zeros when it is positioned past its end.
        // The header's directory offset is 0x7ffffff0, so following it unchecked would grow the
        // data by about 2 GB.
        buffer.open(QIODevice::ReadWrite);
        const QString message = test::Message([&] { TTiffStream t(buffer, mode); });
        // Reading has to report the failure. Appending may succeed or fail, as long as the data
        // keeps its 8 bytes.
        if (mode == tomRead) {
            EXPECT_TRUE(message.startsWith("ETiffError TIFFOpen")) << message.toStdString();
        }
        EXPECT_EQ(data.size(), 8) << mode;
    }
}

}  // namespace
}  // namespace brs
