// Loading an image record's bitmap (placeholders, retries, GIF frames, the fuzz seeds of the readers) and
// writing it (formats, options, metadata kept or dropped, failures that leave the target as it was,
// read-only and folder answers, conversion through a temporary record).
#include "ModelTestSupport.h"

#include "foundation/omPublic.h"
#include "foundation/omPublic_msgdlg.h"
#include "imaging/EnJpgGr.h"
#include "imaging/EnPngGr.h"
#include "imaging/EnTifGr.h"
#include "imaging/tests/GifTestSupport.h"
#include "metadata/ukvTif.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace brs::test {
namespace {

// A peer program's output; the test fails when the program is missing or does not succeed.
[[maybe_unused]] QByteArray Peer(const QString& Program, const QStringList& Arguments)
{
    const QString path = QStandardPaths::findExecutable(Program);
    if (path.isEmpty()) {
        ADD_FAILURE() << Program.toStdString() << " is missing (scripts/install-missing.sh)";
        return {};
    }
    QProcess p;
    p.start(path, Arguments);
    p.waitForFinished(60000);
    EXPECT_TRUE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << Program.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
        << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
    return p.readAllStandardOutput();
}

// A true-colour picture whose pixel (x, y) is (4x, 4y, 128) at 72 dpi.
std::unique_ptr<TDibGraphic> Picture(int Width, int Height)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(4 * x), uint8_t(4 * y), 128));
    return g;
}

// The picture written by the class registered for the file's extension.
QString WritePicture(const QString& FileName, int Width = 48, int Height = 32)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    std::unique_ptr<TDibGraphic> g = NewDibGraphic(FileName);
    g->Assign(Picture(Width, Height).get());
    g->SaveToFile(FileName);
    return FileName;
}

std::unique_ptr<TImageItem> Item(const QString& FileName)
{
    auto item = std::make_unique<TImageItem>(nullptr);
    item->FileName = FileName;
    return item;
}

// The red cross of a failed load: 100 x 100, white, red on both diagonals.
void ExpectPlaceholder(const TDibGraphic& Graphic)
{
    ASSERT_EQ(Graphic.Width(), 100);
    ASSERT_EQ(Graphic.Height(), 100);
    EXPECT_EQ(Graphic.GetRGB(50, 50), MakeRgb(255, 0, 0));
    EXPECT_EQ(Graphic.GetRGB(20, 20), MakeRgb(255, 0, 0));
    EXPECT_EQ(Graphic.GetRGB(80, 20), MakeRgb(255, 0, 0));
    EXPECT_EQ(Graphic.GetRGB(90, 50), MakeRgb(255, 255, 255));
    EXPECT_EQ(Graphic.GetRGB(50, 90), MakeRgb(255, 255, 255));
}

class LoadSaveTest : public DataModelTest {
protected:
    QString Dir() const { return Scratch.path(); }
    QString Path(const QString& Name) const { return Scratch.filePath(Name); }
};

// ---- Loading ------------------------------------------------------------------------------------------------

TEST_F(LoadSaveTest, DamagedAndMissingFilesGiveThePlaceholderNeverAnException)
{
    const QByteArray jpeg = Content(WritePicture(Path("ok.jpg"), 256, 192));
    const QByteArray png = Content(WritePicture(Path("ok.png")));
    const QByteArray tiff = Content(WritePicture(Path("ok.tif")));
    // A PNG whose header claims 60000 x 60000 (IHDR with its CRC as the header says, nothing after).
    QByteArray huge = png.left(8);
    {
        QByteArray ihdr("IHDR");
        for (int v : {60000, 60000}) ihdr += QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
        ihdr += QByteArray::fromHex("0802000000");
        huge += QByteArray::fromHex("0000000D") + ihdr + QByteArray(4, '\0');
    }
    // A JPEG start of frame claiming 60000 x 60000.
    const QByteArray hugeJpeg = QByteArray::fromHex("FFD8FFC0001108EA60EA6003012200021101031101FFD9");

    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Exists;
        const char* Message;  // the reason given; empty: any error text
    } cases[] = {
        {"missing.jpg", {}, false, "not exist"},
        {"empty.jpg", {}, true, nullptr},
        {"empty.png", {}, true, nullptr},
        {"empty.tif", {}, true, nullptr},
        {"empty.gif", {}, true, nullptr},
        {"garbage.jpg", QByteArray(300, '\x5A'), true, nullptr},
        {"garbage.png", QByteArray(300, '\x5A'), true, nullptr},
        {"garbage.tif", QByteArray(300, '\x5A'), true, nullptr},
        {"garbage.gif", QByteArray(300, '\x5A'), true, nullptr},
        {"text.jpg", "This is a text file, not a picture.\n", true, nullptr},
        {"huge.png", huge, true, nullptr},
        {"huge.jpg", hugeJpeg, true, nullptr},
        {"truncated.png", png.left(png.size() / 2), true, nullptr},
        {"truncated.tif", tiff.left(40), true, nullptr},
        {"truncated.gif", QByteArray("GIF89a\x10\x00", 8), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Path(c.Name);
        if (c.Exists) Put(file, c.Bytes);
        TDibGraphic graphic;
        QString message;
        bool loaded = true;
        EXPECT_NO_THROW(loaded = TImageItem::LoadGraphic(&graphic, file, 3, &message));
        EXPECT_FALSE(loaded);
        ExpectPlaceholder(graphic);
        if (c.Message) EXPECT_EQ(message, QString::fromLatin1(c.Message));
        else EXPECT_FALSE(message.isEmpty());
    }

    // A JPEG that ends early still gives its picture, marked as incomplete.
    const QString cut = Put(Path("cut.jpg"), jpeg.left(jpeg.size() * 3 / 4));
    TJpegGraphic partial;
    QString why;
    EXPECT_TRUE(TImageItem::LoadGraphic(&partial, cut, 3, &why)) << why.toStdString();
    EXPECT_EQ(partial.Width(), 256);
    EXPECT_TRUE(partial.DataIncomplete());
}

TEST_F(LoadSaveTest, ARecordLoadsItsFileAndKnowsAPlaceholder)
{
    auto good = Item(WritePicture(Path("a.png"), 40, 30));
    good->Load(0, 0);
    EXPECT_TRUE(dynamic_cast<TPngGraphic*>(good->Graphic()));
    EXPECT_EQ(good->ImageSize, "40x30");
    EXPECT_FALSE(good->IsLoadPlaceholder());
    EXPECT_EQ(good->FileSize, uint32_t(QFileInfo(good->FileName).size()));
    good->Unload();
    EXPECT_TRUE(good->Graphic()->IsEmpty());

    // A camera's thumbnail side file is a JPEG.
    auto thm = Item(Path("IMG_1.THM"));
    QFile::rename(WritePicture(Path("thumb.jpg"), 16, 12), thm->FileName);
    thm->Load(0, 0);
    EXPECT_TRUE(dynamic_cast<TJpegGraphic*>(thm->Graphic()));
    EXPECT_EQ(thm->ImageSize, "16x12");

    auto bad = Item(Put(Path("bad.tif"), "not a tiff"));
    EXPECT_NO_THROW(bad->Load(0, 0));
    EXPECT_TRUE(bad->IsLoadPlaceholder());
    EXPECT_EQ(bad->ImageSize, "100x100");
    EXPECT_FALSE(bad->LoadMessage().isEmpty());
    ExpectPlaceholder(*bad->Graphic());
    bad->Unload();
    EXPECT_FALSE(bad->IsLoadPlaceholder());
}

TEST_F(LoadSaveTest, AGifShowsItsMiddleFrameAndAStillOneKeepsItsTransparency)
{
    const std::vector<uint32_t> colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const TRgb rgb[] = {MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255), MakeRgb(255, 255, 255)};
    // One 1 x 1 frame of colour index i: clear, i, end in 3-bit codes.
    const auto frames = [&](int count) {
        testing::TGifBytes gif;
        gif.Header(1, 1, colors);
        for (int i = 0; i < count; ++i)
            gif.Control(0, 10, 0).Descriptor(0, 0, 1, 1).Data(2, testing::PackCodes({{4, 3}, {i % 4, 3}, {5, 3}}));
        return gif.Trailer().Bytes;
    };
    const struct {
        int Frames, Shown;
    } cases[] = {{5, 2}, {3, 2}, {2, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frames);
        const QString file = Put(Path(QStringLiteral("f%1.gif").arg(c.Frames)), frames(c.Frames));
        TDibGraphic graphic;
        ASSERT_TRUE(TImageItem::LoadGraphic(&graphic, file, 3));
        EXPECT_EQ(graphic.GetRGB(0, 0), rgb[c.Shown]);
        EXPECT_FALSE(graphic.Transparent());
    }

    // Two pixels, index 0 (red, also the screen's background colour) and the transparent index 1 (green).
    testing::TGifBytes still;
    still.Header(2, 1, colors).Control(1, 0, 1).Descriptor(0, 0, 2, 1).Data(2, testing::PackCodes({{4, 3}, {0, 3}, {1, 3}, {5, 3}}));
    const QString file = Put(Path("still.gif"), still.Trailer().Bytes);
    auto item = Item(file);
    item->Load(0, 0);
    const TDibGraphic& g = *item->Graphic();
    ASSERT_EQ(g.Width(), 2);
    EXPECT_TRUE(g.Transparent());
    EXPECT_EQ(g.TransparentPixel(), tpUseTransparentColor);
    EXPECT_EQ(g.GetRGB(1, 0), g.TransparentColor());
    EXPECT_EQ(g.GetRGB(0, 0), rgb[0]);  // the opaque red stays visible
    EXPECT_NE(g.GetRGB(0, 0), g.TransparentColor());
}

TEST_F(LoadSaveTest, EveryReaderFuzzSeedEndsAsAPictureOrThePlaceholder)
{
    const struct {
        const char* Folder;
        const char* Extension;
    } corpora[] = {{"bmp", ".bmp"}, {"dcx", ".dcx"}, {"eps", ".eps"}, {"gif", ".gif"}, {"ico", ".ico"},
                   {"jpeg", ".jpg"}, {"pcx", ".pcx"}, {"pdf", ".pdf"}, {"png", ".png"}, {"ppm", ".ppm"},
                   {"tga", ".tga"}, {"tiff", ".tif"}};
    int seeds = 0;
    for (const auto& corpus : corpora) {
        const QDir folder(QStringLiteral(BRS_IMAGING_CORPUS "/") + QLatin1String(corpus.Folder));
        ASSERT_TRUE(folder.exists()) << corpus.Folder;
        for (const QString& name : folder.entryList(QDir::Files)) {
            SCOPED_TRACE((QLatin1String(corpus.Folder) + QLatin1Char('/') + name).toStdString());
            const QString file = Path(name + QLatin1String(corpus.Extension));
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(folder.filePath(name), file));
            auto item = Item(file);
            EXPECT_NO_THROW(item->Load(0, 0));
            const TDibGraphic& g = *item->Graphic();
            if (item->IsLoadPlaceholder()) ExpectPlaceholder(g);
            else EXPECT_TRUE(!g.IsEmpty() && g.Width() > 0 && g.Height() > 0);
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 50);
}

}  // namespace
}  // namespace brs::test
