// What the EXIF and thumbnail tests of image records share: generated JPEG pictures written as files,
// exiftool to put tags and thumbnails into them and to read them back, and a record for a file.
#pragma once

#include "testing/PeerTool.h"
#include "ModelTestSupport.h"
#include "model/uWallSched_Exif.h"
#include "model/uWallSched_Thumbs.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/tests/JpegTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace brs::test {

// A picture whose colour tells where a pixel came from: red grows to the right, green downwards, and the
// top-left quarter is blue, so a turned picture shows which way it turned.
inline void PaintMarked(TDibGraphic& g, int w, int h)
{
    g.NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool corner = x < w / 4 && y < h / 4;
            g.SetRGB(x, y, MakeRgb(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)),
                                   corner ? 255 : 0));
        }
}

inline QByteArray JpegBytes(int w, int h, int Quality = 90)
{
    TJpegGraphic g;
    PaintMarked(g, w, h);
    g.SetSaveQuality(Quality);
    return testing::SaveToBytes(g);
}

inline QByteArray SolidJpeg(int w, int h, TRgb Colour)
{
    TJpegGraphic g;
    g.NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    g.Fill(Colour);
    return testing::SaveToBytes(g);
}

inline QString WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
    return Path;
}

inline QByteArray ReadBytes(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs exiftool; the test fails when it is missing or does not succeed. Its standard output.
inline QByteArray Exiftool(const QStringList& Arguments)
{
    return RunPeerTool(QStringLiteral("exiftool"), Arguments);
}

// Writes tags into a file in place (exiftool -overwrite_original).
inline void SetTags(const QString& File, const QStringList& Assignments)
{
    Exiftool(QStringList{"-q", "-overwrite_original", "-n"} + Assignments + QStringList{File});
}

// One tag's value as exiftool reads it, as a number where it is one; empty when absent.
inline QString TagOf(const QString& File, const QString& Tag)
{
    return QString::fromUtf8(Exiftool({"-s3", "-n", "-" + Tag, File})).trimmed();
}

// A JPEG of w x h with the tags given (exiftool assignments such as "-Orientation=6").
inline QString MakeTaggedJpeg(const QString& Path, int w, int h, const QStringList& Assignments = {})
{
    WriteBytes(Path, JpegBytes(w, h));
    if (!Assignments.isEmpty()) SetTags(Path, Assignments);
    return Path;
}

inline TOwnedPtr<TImageItem> RecordFor(const QString& FileName)
{
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->FileName = FileName;
    return item;
}

// The size of a JPEG given as bytes; (0, 0) when they do not decode.
inline QSize JpegSize(const QByteArray& Bytes)
{
    TJpegGraphic g;
    try {
        testing::LoadFromBytes(g, Bytes);
    } catch (const Exception&) {
        return {};
    }
    return {g.Width(), g.Height()};
}

inline std::unique_ptr<TJpegGraphic> DecodedJpeg(const QByteArray& Bytes)
{
    auto g = std::make_unique<TJpegGraphic>();
    testing::LoadFromBytes(*g, Bytes);
    return g;
}

// Mean absolute difference per channel of two pictures of the same size; -1 for different sizes.
inline double MeanDifference(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return -1;
    double sum = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const TRgb a = A.GetRGB(x, y), b = B.GetRGB(x, y);
            sum += std::abs(a.Red - b.Red) + std::abs(a.Green - b.Green) + std::abs(a.Blue - b.Blue);
        }
    return sum / (3.0 * A.Width() * A.Height());
}

// A binary PPM (as ImageMagick writes it: one header, 8 bits) as a true-colour graphic; none when it is not one.
inline std::unique_ptr<TDibGraphic> PpmPicture(const QByteArray& Ppm)
{
    const QList<QByteArray> head = Ppm.left(64).simplified().split(' ');
    if (head.size() < 4 || head[0] != "P6") return nullptr;
    const int w = head[1].toInt(), h = head[2].toInt();
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    const qsizetype start = Ppm.size() - qsizetype(w) * h * 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char* p = Ppm.constData() + start + (qsizetype(y) * w + x) * 3;
            g->SetRGB(x, y, MakeRgb(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])));
        }
    return g;
}

// Resets the EXIF and thumbnail hooks with the record's.
class ExifTest : public DataModelTest {
protected:
    void TearDown() override
    {
        ResetExifXmpHooks();
        ResetThumbHooks();
        AllowRAWMetaWriting = false;
        DataModelTest::TearDown();
    }
    QString Path(const QString& Name) const { return Scratch.filePath(Name); }
};

}  // namespace brs::test
