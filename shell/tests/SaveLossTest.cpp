// What a picture file holds beyond one 8-bit picture, read from hand-made file structures: the page chain of
// a TIFF file (with its bits per sample inline and at an offset, in both byte orders, a chain that loops),
// the bit depth of a PNG file and the frames of a GIF file; and the text an edit's question names.
#include "shell/uSaveLoss.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A TIFF file of Pages image directories, each holding BitsPerSample (Samples values), chained in order; Loop
// points the last directory back at the first.
QByteArray Tiff(bool BigEndian, int Pages, int Samples, int Bits, bool Loop = false)
{
    QByteArray bytes;
    auto put16 = [&](quint16 v) {
        char b[2];
        BigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    auto put32 = [&](quint32 v) {
        char b[4];
        BigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    bytes.append(BigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
    put32(8);
    const int directorySize = 2 + 12 + 4;
    const quint32 values = 8 + Pages * directorySize;  // the bits per sample beyond four bytes
    for (int page = 0; page < Pages; ++page) {
        put16(1);
        put16(258);
        put16(3);  // SHORT
        put32(quint32(Samples));
        if (Samples <= 2) {
            put16(quint16(Bits));
            put16(quint16(Samples == 2 ? Bits : 0));
        } else {
            put32(values);
        }
        const bool last = page == Pages - 1;
        put32(last ? (Loop ? 8 : 0) : quint32(8 + (page + 1) * directorySize));
    }
    for (int i = 0; i < Samples; ++i) put16(quint16(Bits));
    return bytes;
}

class SaveLoss : public ::testing::Test {
protected:
    QString Write(const QString& Name, const QByteArray& Bytes)
    {
        const QString path = Dir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(SaveLoss, TiffPagesAndBitsPerSampleInBothByteOrders)
{
    const struct {
        bool BigEndian;
        int Pages, Samples, Bits;
        bool Loop;
        int ExpectedPages;
    } cases[] = {
        {false, 1, 1, 8, false, 1}, {false, 3, 3, 8, false, 3}, {true, 3, 3, 16, false, 3},
        {false, 1, 1, 16, false, 1}, {true, 2, 2, 16, false, 2}, {false, 2, 3, 8, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.BigEndian ? "MM " : "II ") << c.Pages << " pages, " << c.Samples
                                        << " x " << c.Bits << (c.Loop ? ", looping" : ""));
        const QString file = Write("t.tif", Tiff(c.BigEndian, c.Pages, c.Samples, c.Bits, c.Loop));
        const TFileContent content = ReadFileContent(file);
        EXPECT_EQ(content.Pages, c.ExpectedPages);
        EXPECT_EQ(content.BitsPerSample, c.Bits);
    }
}

TEST_F(SaveLoss, DamagedOrForeignFilesCountAsOnePictureOf8Bits)
{
    QByteArray cut = Tiff(false, 3, 3, 16);
    cut.truncate(20);
    for (const QByteArray& bytes : {cut, QByteArray("II*\0\xff\xff\xff\x7f", 8), QByteArray("not a picture")}) {
        const TFileContent content = ReadFileContent(Write("x.tif", bytes));
        EXPECT_EQ(content.Pages, 1);
        EXPECT_EQ(content.BitsPerSample, 8);
    }
    EXPECT_EQ(LostBySavingOver(Dir.filePath("missing.tif")), QString());
}

TEST_F(SaveLoss, TheTextNamesPagesFramesAndDepth)
{
    EXPECT_EQ(LostBySavingOver(Write("a.tif", Tiff(false, 3, 3, 8))), "3 pages");
    EXPECT_EQ(LostBySavingOver(Write("b.tif", Tiff(false, 2, 3, 16))), "2 pages and 16-bit samples");
    EXPECT_EQ(LostBySavingOver(Write("c.tif", Tiff(false, 1, 1, 8))), "");

    QImage deep(4, 3, QImage::Format_RGBA64);
    deep.fill(Qt::red);
    ASSERT_TRUE(deep.save(Dir.filePath("deep.png")));
    EXPECT_EQ(ReadFileContent(Dir.filePath("deep.png")).BitsPerSample, 16);
    EXPECT_EQ(LostBySavingOver(Dir.filePath("deep.png")), "16-bit samples");
    QImage plain(4, 3, QImage::Format_RGB32);
    plain.fill(Qt::blue);
    ASSERT_TRUE(plain.save(Dir.filePath("plain.png")));
    EXPECT_EQ(LostBySavingOver(Dir.filePath("plain.png")), "");

    // A GIF of two frames by hand: header, a global table of two colours, two 1 x 1 images.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    const QByteArray frame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    gif.append(frame).append(frame).append('\x3b');
    EXPECT_EQ(LostBySavingOver(Write("anim.gif", gif)), "2 frames");
}

}  // namespace
}  // namespace brs
