// What a picture file holds beyond one 8-bit picture, read from hand-made file structures: the page chain of
// a TIFF file (with its bits per sample inline and at an offset, in both byte orders, a chain that loops),
// the bit depth of a PNG file and the frames of a GIF file; and the text an edit's question names.
#include "model/uImageSave.h"

#include "foundation/base/SysUtils.h"
#include "model/uWallSched_Files.h"
#include "testing/PeerTool.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QCryptographicHash>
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
    // The program's formats, the icon class among them.
    void SetUp() override { RegisterModelGraphicFormats(); }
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

// A little-endian TIFF of one directory: 8 bits per sample and, when Marks is not empty, the annotation tag
// 40000 holding it (UNDEFINED bytes after the directory).
QByteArray AnnotatedTiff(const QByteArray& Marks)
{
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint16 v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xff)); };
    const int entries = Marks.isEmpty() ? 1 : 2;
    put16(quint16(entries));
    put16(258), put16(3), put32(1), put16(8), put16(0);
    if (!Marks.isEmpty()) put16(40000), put16(7), put32(quint32(Marks.size())), put32(8 + 2 + entries * 12 + 4);
    put32(0);
    return bytes.append(Marks);
}

QByteArray Sha256(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Files of several images made by ImageMagick, counted as identify counts them: every multi-image format
// the image library reads is counted by its own format class.
TEST_F(SaveLoss, EveryMultiImageFormatCountsItsImagesAsThePeerDoes)
{
    const struct {
        const char* Name;
        QStringList Arguments;  // before the output name
        const char* Lost;
    } cases[] = {
        {"pages.dcx", {"-size", "8x6", "xc:red", "xc:blue"}, "2 pages"},
        {"icons.ico", {"-size", "64x64", "xc:red", "-define", "icon:auto-resize=64,32,16"}, "3 images"},
        {"pages.tif", {"-size", "8x6", "xc:red", "xc:green", "xc:blue", "-depth", "8"}, "3 pages"},
        {"frames.gif", {"-size", "8x6", "xc:red", "xc:green", "xc:blue", "xc:white"}, "4 frames"},
        {"one.ico", {"-size", "32x32", "xc:red"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.filePath(QString::fromLatin1(c.Name));
        test::RunPeerTool(QStringLiteral("convert"), QStringList(c.Arguments) << file);
        const int peer = int(test::PeerToolText(QStringLiteral("identify"), {file}).split('\n').size());
        EXPECT_EQ(ReadFileContent(file).Pages, peer);
        EXPECT_EQ(LostBySavingOver(file), QString::fromLatin1(c.Lost));
    }
}

TEST_F(SaveLoss, TransparencyInUseAndAnnotationMarksOutsideATiffAreNamed)
{
    const struct {
        const char* Name;
        QStringList Arguments;
        const char* Lost;
    } cases[] = {
        {"half.png", {"-size", "6x4", "xc:rgba(255,0,0,0.5)", "png32:"}, "transparency"},
        {"opaque.png", {"-size", "6x4", "xc:red", "png32:"}, ""},
        {"half.tif", {"-size", "6x4", "xc:rgba(0,0,255,0.25)", "-alpha", "on", "-depth", "8", "tiff:"}, "transparency"},
        {"deep.tif", {"-size", "6x4", "xc:red", "-depth", "16", "tiff:"}, "16-bit samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.filePath(QString::fromLatin1(c.Name));
        QStringList arguments = c.Arguments;
        const QString prefix = arguments.takeLast();
        test::RunPeerTool(QStringLiteral("convert"), arguments << prefix + file);
        EXPECT_EQ(LostBySavingOver(file), QString::fromLatin1(c.Lost));
    }
    const QString marked = Write("marked.tif", AnnotatedTiff("marks"));
    EXPECT_TRUE(ReadFileContent(marked).Annotations);
    EXPECT_EQ(LostBySavingOver(marked), "");
    EXPECT_EQ(LostBySavingOver(marked, Dir.filePath("marked.jpg")), "annotation marks");
    EXPECT_EQ(LostBySavingOver(Write("plain.tif", AnnotatedTiff({})), Dir.filePath("plain.jpg")), "");
}

// The rule: a warning line over another file; over the source a refusal, or the innermost question.
TEST_F(SaveLoss, OverTheSourceTheRuleRefusesOrAsksAndOverAnotherFileItWarns)
{
    const QString source = Write("three.tif", Tiff(false, 3, 1, 8));
    const QByteArray before = Sha256(source);
    QStringList warnings;
    try {
        CheckSaveLoss(source, source, warnings);
        ADD_FAILURE() << "a save over the source losing its pages was not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "three.tif holds 3 pages, which saving the result over it would lose. It is left as it is.");
    }
    EXPECT_TRUE(warnings.isEmpty());

    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        QStringList asked;
        const TAskBeforeSaveLoss outer([](const QString&, const QString&) {
            ADD_FAILURE() << "the outer question was asked";
            return false;
        });
        const TAskBeforeSaveLoss question([&](const QString& File, const QString& Lost) {
            asked << QFileInfo(File).fileName() + ": " + Lost;
            return answer;
        });
        EXPECT_EQ(CheckSaveLoss(source, source, warnings), answer);
        EXPECT_EQ(asked, QStringList{"three.tif: 3 pages"});
    }
    EXPECT_TRUE(warnings.isEmpty());

    EXPECT_TRUE(CheckSaveLoss(source, Dir.filePath("copy.jpg"), warnings));
    EXPECT_EQ(warnings, QStringList{"three.tif holds 3 pages, which copy.jpg does not keep"});
    warnings.clear();
    EXPECT_TRUE(CheckSaveLoss(Write("one.tif", Tiff(false, 1, 1, 8)), Dir.filePath("one.tif"), warnings));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(Sha256(source), before);
}

}  // namespace
}  // namespace brs
