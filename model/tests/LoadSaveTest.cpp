// Loading an image record's bitmap (placeholders, retries, GIF frames, the fuzz seeds of the readers) and
// writing it (formats, options, metadata kept or dropped, failures that leave the target as it was,
// read-only and folder answers, conversion through a temporary record).
#include "ModelTestSupport.h"

#include "foundation/settings/omPublic.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/tests/GifTestSupport.h"
#include "imaging/tests/JpegTestSupport.h"
#include "imaging/tests/LayeredFileBuilders.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "metadata/ukvTif.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace brs::test {
namespace {

// A peer program's output; the test fails when the program is missing or does not succeed.
QByteArray Peer(const QString& Program, const QStringList& Arguments)
{
    // The search goes through PATH. ADD_FAILURE does not stop the test, so the caller goes on with
    // an empty array and must cope with it.
    const QString path = QStandardPaths::findExecutable(Program);
    if (path.isEmpty()) {
        ADD_FAILURE() << Program.toStdString() << " is missing (scripts/install-missing.sh)";
        return {};
    }
    QProcess p;
    p.start(path, Arguments);
    // The wait of 60 seconds replaces Qt's default of 30, for peers that are slow to start.
    p.waitForFinished(60000);
    // The text after the condition is evaluated only when the condition fails. It then drains both
    // channels, so a failed run returns an empty array below, while a good run still has its whole
    // output to return.
    EXPECT_TRUE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << Program.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
        << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
    return p.readAllStandardOutput();
}

// exiftool's tags of a file as "Group:Name" -> value text.
QJsonObject ExifTool(const QString& FileName)
{
    // exiftool's JSON is an array with one object per file, and -G puts the group before each
    // name, as in "EXIF:Make". Output that does not parse gives an empty array and so an object
    // without tags, on which contains() is false and toString() is empty.
    const QJsonArray all = QJsonDocument::fromJson(Peer(QStringLiteral("exiftool"), {"-json", "-G", FileName})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// The peer's picture size of a file ("48x32"), the format forced where its extension is not the peer's.
QString IdentifySize(const QString& FileName)
{
    // Lower-cased, so that a name ending in ".VST" finds its forced reader too.
    QString ext = QFileInfo(FileName).suffix().toLower();
    const QString forced = ext == "vst" || ext == "afi" ? "tga:" : ext == "pcc" ? "pcx:" : "";
    // identify prints one line per frame or page, so the first line alone is taken. For a 48 x 32
    // file the answer is "48x32"; when the peer fails it is empty and matches no expected size.
    return QString::fromLatin1(Peer(QStringLiteral("identify"), {"-format", "%wx%h\n", forced + FileName})).section('\n', 0, 0);
}

// The CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xEDB88320).
uint32_t Crc32(const QByteArray& Bytes)
{
    // The register starts with all bits set and is inverted at the end, as PNG asks. As a check,
    // the four bytes "IEND" give 0xAE426082, the value that closes a PNG file.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : Bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be
        // sign-extended and flip the upper 24 bits of the register.
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A true-colour picture whose pixel (x, y) is (4x, 4y, 128) at 72 dpi.
std::unique_ptr<TDibGraphic> Picture(int Width, int Height)
{
    // The casts to uint8_t wrap at 256, so the red ramp starts again every 64 columns and the
    // green one every 64 rows. A picture up to 64 x 64 has no two pixels alike; one of 256 x 192
    // repeats its 64 x 64 tile.
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(4 * x), uint8_t(4 * y), 128));
    return g;
}

// The picture written by the class registered for the file's extension.
QString WritePicture(const QString& FileName, int Width = 48, int Height = 32)
{
    // Makes the folders on the way first, so a name in a new subfolder works as well.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // The extension alone picks the class and with it the encoder. Assign then brings the pixels
    // into that class, which is why the same picture can serve every format.
    std::unique_ptr<TDibGraphic> g = NewDibGraphic(FileName);
    g->Assign(Picture(Width, Height).get());
    g->SaveToFile(FileName);
    return FileName;
}

// Sets the name and reads nothing, so the file need not exist. Tests that only ask what a name
// means rely on this.
std::unique_ptr<TImageItem> Item(const QString& FileName)
{
    auto item = std::make_unique<TImageItem>(nullptr);
    item->FileName = FileName;
    return item;
}

// The red cross of a failed load: 100 x 100, white, red on both diagonals.
void ExpectPlaceholder(const TDibGraphic& Graphic)
{
    // ASSERT leaves only this helper, not the test that called it. It keeps the pixel checks below
    // from reading outside a picture of another size.
    ASSERT_EQ(Graphic.Width(), 100);
    ASSERT_EQ(Graphic.Height(), 100);
    EXPECT_EQ(Graphic.GetRGB(50, 50), MakeRgb(255, 0, 0));
    // Besides the centre, one point is taken on each diagonal: (20, 20) has x = y, and (80, 20)
    // has x + y = 100.
    EXPECT_EQ(Graphic.GetRGB(20, 20), MakeRgb(255, 0, 0));
    EXPECT_EQ(Graphic.GetRGB(80, 20), MakeRgb(255, 0, 0));
    // The white points lie 40 columns or rows away from both diagonals, so the thickness of the
    // lines does not matter.
    EXPECT_EQ(Graphic.GetRGB(90, 50), MakeRgb(255, 255, 255));
    EXPECT_EQ(Graphic.GetRGB(50, 90), MakeRgb(255, 255, 255));
}

// A record of the file holding a copy of the picture (not loaded from the file).
std::unique_ptr<TImageItem> ItemWith(const QString& FileName, const TDibGraphic& Picture)
{
    // The record gets a plain TDibGraphic, not the class of its file's format, so a save from it
    // has to convert to the format that the target's extension names.
    auto item = Item(FileName);
    auto copy = std::make_unique<TDibGraphic>();
    // Assign takes a pointer to non-const, hence the cast. The copy leaves the caller's picture
    // free for further records, and the record owns what it is given.
    copy->Assign(const_cast<TDibGraphic*>(&Picture));
    item->ReplaceGraphic(std::move(copy));
    return item;
}

// Hidden files are listed too, so that a left-over temporary file shows even when its name starts
// with a dot. The sort by name lets tests compare the result with a fixed list.
QStringList FilesIn(const QString& Folder) { return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// One directory entry of a hand-made TIFF: the tag, its field type, its count and its value bytes.
struct TTiffEntry {
    // Count is the number of values and not of bytes: three SHORTs have Count 3 and six bytes in
    // Value. Nothing checks the two against each other or against Type, which lets a test describe
    // a tag that contradicts itself.
    uint16_t Tag, Type;
    uint32_t Count;
    QByteArray Value;
};

// The low byte comes first: 0x0102 gives the bytes 02 01. The length is passed explicitly, because
// a zero byte would otherwise end the array.
QByteArray LittleEndian16(uint16_t v)
{
    const char bytes[] = {char(v & 0xFF), char(v >> 8)};
    return QByteArray(bytes, 2);
}
// The low half goes first and each half is itself low byte first, so 0x01020304 gives 04 03 02 01.
QByteArray LittleEndian32(uint32_t v) { return LittleEndian16(uint16_t(v & 0xFFFF)) + LittleEndian16(uint16_t(v >> 16)); }

// The colour of the pixel (x, y) of HandMadeTiff.
TRgb HandMadePixel(int x, int y) { return MakeRgb(uint8_t(60 * x + 10), uint8_t(120 * y + 20), 30); }

// A little-endian 4 x 2 RGB TIFF, uncompressed in one strip, with HandMadePixel's colours and the extra
// entries in its one directory. Values of more than four bytes follow the directory, the pixels come last.
QByteArray HandMadeTiff(const std::vector<TTiffEntry>& Extra)
{
    // Eight pixels of three bytes make a strip of 24 bytes.
    constexpr int Width = 4, Height = 2;
    QByteArray pixels;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TRgb c = HandMadePixel(x, y);
            const char rgb[] = {char(c.Red), char(c.Green), char(c.Blue)};
            pixels.append(rgb, 3);
        }
    const auto shortValue = [](uint16_t v) { return LittleEndian16(v); };
    // The tags every such file needs, in the order tag, type, count, value. Type 3 is SHORT and
    // type 4 is LONG. The strip offset (273) is a LONG of zero for now: its four bytes already
    // have their final size, so filling it in later moves nothing.
    std::vector<TTiffEntry> entries = {
        {256, 3, 1, shortValue(Width)},       {257, 3, 1, shortValue(Height)},
        {258, 3, 3, QByteArray("\x08\0\x08\0\x08\0", 6)}, {259, 3, 1, shortValue(1)},
        {262, 3, 1, shortValue(2)},           {273, 4, 1, LittleEndian32(0)},  // placed below
        {277, 3, 1, shortValue(3)},           {278, 3, 1, shortValue(Height)},
        {279, 4, 1, LittleEndian32(uint32_t(pixels.size()))},
    };
    entries.insert(entries.end(), Extra.begin(), Extra.end());
    // TIFF wants the entries in ascending order of their tags, and the extra ones may belong
    // anywhere between. The stable sort keeps entries with equal tags in the order given.
    std::stable_sort(entries.begin(), entries.end(), [](const TTiffEntry& a, const TTiffEntry& b) { return a.Tag < b.Tag; });
    // Eight bytes of header, two for the entry count, twelve per entry and four for the offset of
    // the next directory. With three extra entries there are twelve: 8 + 2 + 144 + 4 = 158.
    const uint32_t directoryEnd = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    // The size of the outside values must be known before the directory is written, because the
    // strip offset inside it depends on that size. Each value is padded to an even length, since
    // TIFF offsets are to be even.
    uint32_t dataSize = 0;
    for (const TTiffEntry& e : entries)
        if (e.Value.size() > 4) dataSize += uint32_t(e.Value.size() + (e.Value.size() & 1));
    // In the example with three small extra entries only the six bytes of tag 258 lie outside, so
    // the pixels start at 158 + 6 = 164.
    const uint32_t pixelsAt = directoryEnd + dataSize;
    QByteArray directory = LittleEndian16(uint16_t(entries.size())), data;
    for (TTiffEntry& e : entries) {
        // Now that the layout is settled, the strip offset gets its real value.
        if (e.Tag == 273) e.Value = LittleEndian32(pixelsAt);
        directory += LittleEndian16(e.Tag) + LittleEndian16(e.Type) + LittleEndian32(e.Count);
        // A value of up to four bytes stands in the entry itself, at its left end, and the rest is
        // filled with zeros. An empty value thus becomes four zero bytes.
        if (e.Value.size() <= 4) {
            directory += e.Value + QByteArray(4 - e.Value.size(), '\0');
        } else {
            // The offset is taken before the value is appended, so it points at the value's first
            // byte.
            directory += LittleEndian32(directoryEnd + uint32_t(data.size()));
            data += e.Value;
            // This must pad exactly as the size was counted above; otherwise the strip offset
            // would no longer meet the pixels.
            if (e.Value.size() & 1) data += '\0';
        }
    }
    directory += LittleEndian32(0);  // no next directory
    // The header is the byte order "II", the number 42 and the offset of the directory, 8. The
    // explicit length of 4 keeps the zero byte after the asterisk.
    return QByteArray("II*\0", 4) + LittleEndian32(8) + directory + data + pixels;
}

// A format whose encoder writes some bytes and fails, counting its tries.
class TFailingGraphic : public TDibGraphic {
    BRS_CLASS(TFailingGraphic, TDibGraphic)
public:
    // The count is static because the save makes its own object of the registered class, which a
    // test cannot reach. A test sets it to 0 before it counts.
    static int Tries;
    void SaveToStream(QIODevice& Stream) override
    {
        // Bytes go out before the failure, so an encoder writing straight into the target would
        // visibly spoil the user's file.
        Stream.write(QByteArray(4096, 'x'));
        // The number in the text tells which try failed, so the message a caller passes on shows
        // whether it is the last error or an earlier one.
        throw Exception(QStringLiteral("encoder failed on try %1").arg(++Tries));
    }
};
int TFailingGraphic::Tries = 0;

// A format whose reader fails while FailuresLeft is above 0 ("busy" with the try), then reads a 3 x 2 picture.
class TFlakyGraphic : public TDibGraphic {
    BRS_CLASS(TFlakyGraphic, TDibGraphic)
public:
    // Static, so that a test can set them without holding the object that reads. Both keep their
    // values from one load to the next and have to be set before each case.
    static int FailuresLeft, Tries;
    void SingleLoadFromStream(QIODevice&, int) override
    {
        ++Tries;
        // The counter goes down on every read, also on the good one. With FailuresLeft at 2 the
        // first two tries throw "busy 1" and "busy 2", and the third finds 0 and makes the
        // picture.
        if (FailuresLeft-- > 0) throw EImageFormatError(QStringLiteral("busy %1").arg(Tries));
        NewImage(3, 2, ifTrueColor, nullptr, 0, 0);
    }
};
int TFlakyGraphic::FailuresLeft = 0;
int TFlakyGraphic::Tries = 0;

// A stand-in for the RAW reader's class.
class TStandInRawGraphic : public TTiffGraphic {
    // It overrides nothing and differs from its base only by its class, which is all the test on
    // RAW files looks at.
    BRS_CLASS(TStandInRawGraphic, TTiffGraphic)
};

// The fixture all tests here share. Files go into the scratch folder of the base class, and
// whatever a test changed in the format registry is undone after it.
class LoadSaveTest : public DataModelTest {
protected:
    void TearDown() override
    {
        // Tests register formats such as FLR, FLK and CR2 in a registry shared by the whole
        // program. The reset comes before the extensions are read again, so that those are taken
        // from the restored registry, and the base class cleans up last.
        ResetDibGraphicRegistry();
        ReadModelExtensions();
        DataModelTest::TearDown();
    }
    QString Dir() const { return Scratch.path(); }
    QString Path(const QString& Name) const { return Scratch.filePath(Name); }
    // A JPEG by our writer with EXIF (DateTimeOriginal), IPTC (Keywords) and XMP (Title) added by exiftool.
    QString SourceWithMetadata(const QString& Name, int Width = 64, int Height = 48)
    {
        // The picture has to exist before exiftool can add tags to it in place.
        // -overwrite_original stops exiftool from leaving a copy named "..._original" in the
        // folder.
        const QString file = WritePicture(Path(Name), Width, Height);
        Peer(QStringLiteral("exiftool"), {"-overwrite_original", "-EXIF:DateTimeOriginal=2020:01:02 03:04:05",
                                          "-EXIF:Make=Velkin", "-IPTC:Keywords=harbour", "-XMP-dc:Title=Pier", file});
        return file;
    }
};

// ---- Loading ------------------------------------------------------------------------------------------------

TEST_F(LoadSaveTest, DamagedAndMissingFilesGiveThePlaceholderNeverAnException)
{
    // Larger than the other two pictures, so that the three quarters used at the end still hold
    // plenty of image data after the headers.
    const QByteArray jpeg = Content(WritePicture(Path("ok.jpg"), 256, 192));
    const QByteArray png = Content(WritePicture(Path("ok.png")));
    const QByteArray tiff = Content(WritePicture(Path("ok.tif")));
    // Our own PNG and JPEG with headers claiming 60 000 x 60 000 (the IHDR's CRC made anew).
    const auto bigEndian = [](QByteArray& Bytes, qsizetype At, uint32_t Value, int Size) {
        // Writes Value with its highest byte first over Size bytes that must already exist. 60000
        // is 0xEA60, so Size 4 gives 00 00 EA 60 and Size 2 gives EA 60.
        for (int i = 0; i < Size; ++i) Bytes[At + i] = char(Value >> (8 * (Size - 1 - i)));
    };
    QByteArray huge = png;
    // A PNG starts with eight signature bytes and the four-byte length of its first chunk, which
    // puts the chunk's type at 12, the width at 16, the height at 20 and the CRC at 29.
    ASSERT_EQ(huge.mid(12, 4), "IHDR");
    bigEndian(huge, 16, 60000, 4);
    bigEndian(huge, 20, 60000, 4);
    // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12. It is computed after
    // both sizes are in place; with the old CRC a reader could reject the chunk as damaged and
    // never come to judge the size.
    bigEndian(huge, 29, Crc32(huge.mid(12, 17)), 4);
    QByteArray hugeJpeg = jpeg;
    // FF C0 starts the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of precision, so the height stands at +5 and the width at +7.
    const qsizetype sof = hugeJpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    bigEndian(hugeJpeg, sof + 5, 60000, 2);
    bigEndian(hugeJpeg, sof + 7, 60000, 2);

    // Exists tells a file of no bytes from no file at all; both have empty Bytes.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Exists;
        const char* Message;  // what the reason says; nullptr: any error text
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
        {"huge.png", huge, true, "too large"},
        {"huge.jpg", hugeJpeg, true, "too large"},
        {"truncated.png", png.left(png.size() / 2), true, nullptr},
        {"truncated.tif", tiff.left(40), true, nullptr},
        {"truncated.gif", QByteArray("GIF89a\x10\x00", 8), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Path(c.Name);
        if (c.Exists) Put(file, c.Bytes);
        // Through the record, so that the reader of the extension's format reads the file.
        auto item = Item(file);
        // The failure must come back as a state of the record and not as an exception: a
        // placeholder in the graphic and the reason in LoadMessage.
        EXPECT_NO_THROW(item->Load(0, 0));
        EXPECT_TRUE(item->IsLoadPlaceholder());
        ExpectPlaceholder(*item->Graphic());
        const QString message = item->LoadMessage();
        if (c.Message) {
            EXPECT_TRUE(message.contains(QLatin1String(c.Message))) << message.toStdString();
        } else {
            EXPECT_FALSE(message.isEmpty());
        }
    }

    // The routine itself, on a graphic of no format.
    TDibGraphic direct;
    QString reason;
    // The return value, the reason and the picture drawn into the caller's graphic all report the
    // same failure. The graphic is filled even though the answer is false.
    EXPECT_FALSE(TImageItem::LoadGraphic(&direct, Path("missing.jpg"), 3, &reason));
    EXPECT_EQ(reason, "not exist");
    ExpectPlaceholder(direct);

    // A JPEG that ends early still gives its picture, marked as incomplete.
    const QString cut = Put(Path("cut.jpg"), jpeg.left(jpeg.size() * 3 / 4));
    TJpegGraphic partial;
    QString why;
    EXPECT_TRUE(TImageItem::LoadGraphic(&partial, cut, 3, &why)) << why.toStdString();
    EXPECT_EQ(partial.Width(), 256);
    // The load counts as a success, so this mark is the only sign that rows are lacking. Saving
    // over the file depends on it, as a later test shows.
    EXPECT_TRUE(partial.DataIncomplete());
}

TEST_F(LoadSaveTest, ARecordLoadsItsFileAndKnowsAPlaceholder)
{
    auto good = Item(WritePicture(Path("a.png"), 40, 30));
    good->Load(0, 0);
    // The extension chose the class: the record holds the PNG class and not just a bitmap.
    EXPECT_TRUE(dynamic_cast<TPngGraphic*>(good->Graphic()));
    EXPECT_EQ(good->ImageSize, "40x30");
    EXPECT_FALSE(good->IsLoadPlaceholder());
    EXPECT_EQ(good->FileSize, uint32_t(QFileInfo(good->FileName).size()));
    // Unloading empties the graphic but leaves an object behind, so Graphic() can still be asked.
    good->Unload();
    EXPECT_TRUE(good->Graphic()->IsEmpty());

    // A camera's thumbnail side file is a JPEG.
    auto thm = Item(Path("IMG_1.THM"));
    // Written under ".jpg" so that the JPEG encoder is used, then given the side file's name. The
    // record has to find the JPEG reader from ".THM" alone.
    QFile::rename(WritePicture(Path("thumb.jpg"), 16, 12), thm->FileName);
    thm->Load(0, 0);
    EXPECT_TRUE(dynamic_cast<TJpegGraphic*>(thm->Graphic()));
    EXPECT_EQ(thm->ImageSize, "16x12");

    auto bad = Item(Put(Path("bad.tif"), "not a tiff"));
    EXPECT_NO_THROW(bad->Load(0, 0));
    EXPECT_TRUE(bad->IsLoadPlaceholder());
    // ImageSize tells the size of what is loaded, here that of the red cross, and nothing about
    // the file.
    EXPECT_EQ(bad->ImageSize, "100x100");
    EXPECT_FALSE(bad->LoadMessage().isEmpty());
    ExpectPlaceholder(*bad->Graphic());
    bad->Unload();
    // Being a placeholder is a property of the loaded picture, so it goes when the picture is
    // unloaded.
    EXPECT_FALSE(bad->IsLoadPlaceholder());
}

TEST_F(LoadSaveTest, QuickReadTakesThePaintShopProPreview)
{
    // The format has to be registered before the record loads, since the extension is looked up
    // then. TearDown takes it out again.
    RegisterDibGraphicFormat(QStringLiteral("PSPIMAGE"), QStringLiteral("PaintshopPro file"),
                             &TEnPspGraphic::StaticClass());
    testing::TPspFile f;
    f.Width = 3;
    f.Height = 2;
    // One layer with three channels of six bytes each, one byte for each pixel of the 3 x 2
    // picture.
    f.Layers = {{0, {{1, QByteArray(6, 10)}, {2, QByteArray(6, 20)}, {3, QByteArray(6, 30)}}}};
    // The preview has a size quite unlike the picture's, so ImageSize alone tells which of the two
    // was read.
    testing::TPixels preview = testing::MakePicture(120, 81, 3);
    f.ExtraBlock = testing::Encode(preview);
    auto item = Item(Put(Path("p.pspimage"), f.Bytes()));
    // The full read is repeated after the quick one, to show that the preview leaves nothing
    // behind in the record.
    const struct {
        uint8_t QuickRead;
        const char* Size;
    } cases[] = {{0, "3x2"}, {1, "120x81"}, {0, "3x2"}};
    for (const auto& c : cases) {
        item->Load(c.QuickRead, 0);
        EXPECT_TRUE(dynamic_cast<TEnPspGraphic*>(item->Graphic())) << int(c.QuickRead);
        EXPECT_FALSE(item->IsLoadPlaceholder()) << item->LoadMessage().toStdString();
        EXPECT_EQ(item->ImageSize, c.Size) << int(c.QuickRead);
        // Each round starts from an empty graphic, so a size left from the round before cannot
        // pass for a result.
        item->Unload();
    }
}

TEST_F(LoadSaveTest, AGifShowsItsMiddleFrameAndAStillOneKeepsItsTransparency)
{
    // Four colours need two bits per pixel. A minimum code size of 2 makes 4 the clear code and 5
    // the end code, and the codes start at 3 bits.
    const std::vector<uint32_t> colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const TRgb rgb[] = {MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255), MakeRgb(255, 255, 255)};
    // One 1 x 1 frame of colour index i: clear, i, end in 3-bit codes.
    const auto frames = [&](int count) {
        testing::TGifBytes gif;
        gif.Header(1, 1, colors);
        // Frame i shows colour i modulo 4, so with five frames the last is red like the first. The
        // pixel's colour thus gives the frame's number, up to that one repeat.
        for (int i = 0; i < count; ++i)
            gif.Control(0, 10, 0).Descriptor(0, 0, 1, 1).Data(2, testing::PackCodes({{4, 3}, {i % 4, 3}, {5, 3}}));
        return gif.Trailer().Bytes;
    };
    // Shown is half the number of frames, a tie going to the even number: 5 gives 2.5 and so 2, 3
    // gives 1.5 and also 2, 2 gives 1, and a single frame gives 0.5 and so 0. Plain integer
    // division would give 1 for three frames.
    const struct {
        int Frames, Shown;
    } cases[] = {{5, 2}, {3, 2}, {2, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frames);
        const QString file = Put(Path(QStringLiteral("f%1.gif").arg(c.Frames)), frames(c.Frames));
        TDibGraphic graphic;
        ASSERT_TRUE(TImageItem::LoadGraphic(&graphic, file, 3));
        // For five frames this is index 2, blue; for two frames index 1, green.
        EXPECT_EQ(graphic.GetRGB(0, 0), rgb[c.Shown]);
        EXPECT_FALSE(graphic.Transparent());
    }

    // A frame with only a colour table of its own (none for the screen).
    testing::TGifBytes local;
    // In the flags 0x81 the high bit announces a colour table of the frame's own, and the low bits
    // 1 give it 2 to the power of 1 + 1, that is four entries. The single pixel has index 2, hence
    // blue.
    local.Header(1, 1).Descriptor(0, 0, 1, 1, 0x81).Colors(colors, 4).Data(2, testing::PackCodes({{4, 3}, {2, 3}, {5, 3}}));
    TDibGraphic localGraphic;
    QString why;
    ASSERT_TRUE(TImageItem::LoadGraphic(&localGraphic, Put(Path("local.gif"), local.Trailer().Bytes), 3, &why))
        << why.toStdString();
    EXPECT_EQ(localGraphic.GetRGB(0, 0), rgb[2]);

    // Two pixels, index 0 (red, also the screen's background colour) and the transparent index 1 (green).
    testing::TGifBytes still;
    // The codes are clear, 0, 1 and end. The code table stays below eight entries for so short a
    // row, so the width remains 3 bits throughout.
    still.Header(2, 1, colors).Control(1, 0, 1).Descriptor(0, 0, 2, 1).Data(2, testing::PackCodes({{4, 3}, {0, 3}, {1, 3}, {5, 3}}));
    const QString file = Put(Path("still.gif"), still.Trailer().Bytes);
    // Read through the record, as the viewer of a file would, and not by calling LoadGraphic
    // directly.
    auto item = Item(file);
    item->Load(0, 0);
    const TDibGraphic& g = *item->Graphic();
    ASSERT_EQ(g.Width(), 2);
    EXPECT_TRUE(g.Transparent());
    EXPECT_EQ(g.TransparentPixel(), tpUseTransparentColor);
    // The clear pixel is marked by colour: it holds exactly the colour the graphic calls
    // transparent.
    EXPECT_EQ(g.GetRGB(1, 0), g.TransparentColor());
    EXPECT_EQ(g.GetRGB(0, 0), rgb[0]);  // the opaque red stays visible
    // The transparent colour must differ from the red of index 0. If the background colour were
    // taken for it, the opaque pixel would vanish as well.
    EXPECT_NE(g.GetRGB(0, 0), g.TransparentColor());
}

TEST_F(LoadSaveTest, EveryReaderFuzzSeedEndsAsAPictureOrThePlaceholder)
{
    // Each folder of seeds is paired with the extension that leads a record to the matching
    // reader.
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
            // The seed's own name says nothing about its format, so the extension is put behind
            // it.
            const QString file = Path(name + QLatin1String(corpus.Extension));
            // QFile::copy does not overwrite, so a file of that name has to go first.
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(folder.filePath(name), file));
            auto item = Item(file);
            EXPECT_NO_THROW(item->Load(0, 0));
            const TDibGraphic& g = *item->Graphic();
            // Either outcome is fine, but nothing between them: a load that reports success must
            // leave a picture with a real size.
            if (item->IsLoadPlaceholder()) ExpectPlaceholder(g);
            else EXPECT_TRUE(!g.IsEmpty() && g.Width() > 0 && g.Height() > 0);
            ++seeds;
        }
    }
    // Empty folders would let the loops pass without loading anything; this lower bound makes that
    // fail.
    EXPECT_GT(seeds, 50);
}

// A damaged TIFF's orientation of the wrong type (text, an unknown type, no value) and resolution tags of the
// wrong type: the picture loads, turned where the orientation reads as a number and as stored where it
// counts as absent.
TEST_F(LoadSaveTest, ATiffWithTagsOfTheWrongTypeLoadsAsAPicture)
{
    // Beside each orientation: XResolution as the text "300" (a rational), ResolutionUnit of type 65280.
    const std::vector<TTiffEntry> wrongResolution = {{282, 2, 4, QByteArray("300\0", 4)},
                                                     {296, 65280, 1, LittleEndian16(2)}};
    // In these entries type 2 is ASCII, 3 is SHORT and 7 is UNDEFINED. Only the SHORT 6 and the
    // text "6" turn the picture. The undefined value holds the same bytes as the SHORT, 06 00, and
    // yet does not count, because the type decides.
    const struct {
        const char* Case;
        TTiffEntry Orientation;
        bool Turned;  // shown turned a quarter clockwise (orientation 6)
    } cases[] = {
        {"short 6", {274, 3, 1, LittleEndian16(6)}, true},
        {"ASCII 6", {274, 2, 2, QByteArray("6\0", 2)}, true},
        {"ASCII 1", {274, 2, 2, QByteArray("1\0", 2)}, false},
        {"ASCII word", {274, 2, 4, QByteArray("top\0", 4)}, false},
        {"type 65280", {274, 65280, 1, LittleEndian16(6)}, false},
        {"short without a value", {274, 3, 0, QByteArray()}, false},
        {"undefined", {274, 7, 2, LittleEndian16(6)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A fresh copy for each case, so that the file holds one orientation entry and not those
        // of earlier cases as well.
        std::vector<TTiffEntry> extra = wrongResolution;
        extra.push_back(c.Orientation);
        const QString file = Put(Path(QStringLiteral("wrong types.tif")), HandMadeTiff(extra));
        auto item = Item(file);
        ASSERT_NO_THROW(item->Load(0, 0));
        ASSERT_FALSE(item->IsLoadPlaceholder()) << item->LoadMessage().toStdString();
        const TDibGraphic& g = *item->Graphic();
        // A quarter turn swaps the sides, so the stored 4 x 2 becomes 2 x 4.
        EXPECT_EQ(item->ImageSize, c.Turned ? "2x4" : "4x2");
        if (c.Turned) {
            // Orientation 6: the stored first row is the shown right column, the stored first column the
            // shown top row.
            ASSERT_EQ(g.Width(), 2);
            // With orientation 6 the stored pixel (x, y) of a picture of height 2 is shown at (1 -
            // y, x): (0, 0) goes to (1, 0), (0, 1) to (0, 0) and (3, 0) to (1, 3).
            EXPECT_EQ(g.GetRGB(1, 0), HandMadePixel(0, 0));
            EXPECT_EQ(g.GetRGB(0, 0), HandMadePixel(0, 1));
            EXPECT_EQ(g.GetRGB(1, 3), HandMadePixel(3, 0));
        } else {
            ASSERT_EQ(g.Width(), 4);
            EXPECT_EQ(g.GetRGB(0, 0), HandMadePixel(0, 0));
            EXPECT_EQ(g.GetRGB(3, 1), HandMadePixel(3, 1));
        }
        // The metadata and the thumbnail the record reads of the file go the same way.
        EXPECT_NO_THROW((void)item->ExifValue(QStringLiteral("Orientation")));
        // The tag holds text where a rational belongs. The value is dropped, as the check is only
        // that asking for it does not throw.
        EXPECT_NO_THROW((void)item->ExifValue(QStringLiteral("XResolution")));
        item->Unload();
        // A second record that was never loaded, so the thumbnail has to be made from the file and
        // not from a picture already in memory.
        auto thumbed = Item(file);
        bool defined = false;
        EXPECT_NO_THROW(defined = thumbed->DefineImage(QString(), true, 120, true, false, true));
        EXPECT_TRUE(defined);
        EXPECT_FALSE(thumbed->ThumbStream.isEmpty());
        // All cases use the same name, so the file goes before the next one is written.
        QFile::remove(file);
    }
}

// ---- Saving ---------------------------------------------------------------------------------------------------

TEST_F(LoadSaveTest, EveryWritableFormatIsReadBackByUsAndThePeers)
{
    const std::unique_ptr<TDibGraphic> picture = Picture(48, 32);
    int formats = 0;
    // The list comes from the registered formats, so a newly registered writable format is tested
    // without a change here. Formats that can only be read are passed over.
    for (const QString& ext : TPicture::FileExtensions()) {
        const QString file = Path(QLatin1String("out.") + ext.toLower());
        if (!IsSaveableImageFile(file)) continue;
        SCOPED_TRACE(ext.toStdString());
        ++formats;
        auto item = ItemWith(file, *picture);
        // No source and no profile are given, so the file holds what the encoder itself writes.
        ASSERT_TRUE(item->SaveBase(QString(), QString(), -1, 0, false, false, true, tcLZW));
        auto back = Item(file);
        back->Load(0, 0);
        // A placeholder also loads without an exception, so it has to be ruled out before the size
        // means anything.
        EXPECT_FALSE(back->IsLoadPlaceholder()) << back->LoadMessage().toStdString();
        const QString lower = ext.toLower();
        // An icon is written at the icon size, holding the picture's top-left corner.
        const char* size = lower == "ico" ? "32x32" : "48x32";
        EXPECT_EQ(back->ImageSize, size);
        if (lower == "pdf") {
            // The PDF is checked with pdfinfo and not with identify. A page count in the output
            // shows that the document was opened.
            EXPECT_TRUE(Peer(QStringLiteral("pdfinfo"), {file}).contains("Pages:"));
        } else if (lower == "wmf" || lower == "emf") {
            // Metafiles are written as enhanced metafiles under either name; ImageMagick reads neither here.
            Peer(QStringLiteral("emf2svg-conv"), {"-i", file, "-o", file + ".svg"});
            EXPECT_TRUE(Content(file + ".svg").contains("<svg")) << lower.toStdString();
            QFile::remove(file + ".svg");
        } else {
            EXPECT_EQ(IdentifySize(file), size);
        }
        // Here the peer's exit code is the check: Peer fails the test when the program rejects the
        // file.
        if (lower == "jpg" || lower == "jpeg") Peer(QStringLiteral("jpeginfo"), {"-c", file});
        if (lower == "png") Peer(QStringLiteral("pngcheck"), {file});
        if (lower == "tif" || lower == "tiff") Peer(QStringLiteral("tiffinfo"), {file});
    }
    // The loop would also pass with few formats or none, so a lost registration shows only through
    // this count.
    EXPECT_GE(formats, 14);  // JPEG, TIFF, PNG, GIF, Targa, the anymaps, PCX, DCX, PDF ...
    // No file with a "~" in its name, as a temporary one could have, may remain after all these
    // saves.
    EXPECT_EQ(FilesIn(Dir()).filter(QStringLiteral("~")).size(), 0);
}

TEST_F(LoadSaveTest, FormatOptionsQualityAndTheSoftwareTag)
{
    // PNG to PNG keeps the transparency settings.
    TPngGraphic png;
    png.Assign(Picture(8, 8).get());
    png.SetSaveTransparent(true);
    // This is the colour of pixel (0, 0) in the picture, so the transparent colour really occurs
    // in it.
    png.SetTransparentColor(MakeRgb(0, 0, 128));
    png.SetCompressionLevel(pcHigh);
    auto item = Item(Path("t.png"));
    // The graphic is passed in and the record's own stays unused; the record only lends the
    // method.
    ASSERT_TRUE(item->SaveGraphic(&png, QString(), item->FileName, false, false, -1, 0, 3, false, tcLZW));
    TPngGraphic back;
    // Read into a fresh object, so that the settings can only come from the file.
    back.LoadFromFile(item->FileName);
    EXPECT_TRUE(back.SaveTransparent());
    EXPECT_EQ(back.TransparentColor(), MakeRgb(0, 0, 128));
    Peer(QStringLiteral("pngcheck"), {item->FileName});

    // -1 (SaveGraphic) and 0 (SaveBase outside a model) give quality 90; a model gives its option.
    const std::unique_ptr<TDibGraphic> picture = Picture(64, 64);
    // The target need not be the record's own file: the record is still "t.png" while a JPEG is
    // written.
    ASSERT_TRUE(item->SaveGraphic(&png, QString(), Path("q1.jpg"), false, false, -1, 0, 3, false, tcLZW));
    EXPECT_EQ(Peer(QStringLiteral("identify"), {"-format", "%Q", Path("q1.jpg")}), "90");
    ASSERT_TRUE(ItemWith(Path("q0.jpg"), *picture)->SaveBase(QString(), QString(), 0, 0, false, false, false, tcLZW));
    EXPECT_EQ(Peer(QStringLiteral("identify"), {"-format", "%Q", Path("q0.jpg")}), "90");
    TOptions options;
    options.JPGSaveQuality = 75;
    // The address 1 only has to differ from null and must never be dereferenced. The hook below
    // ignores its argument and hands out the local options.
    ImageItemHooks().ImageModel = [](const TImageItem&) { return reinterpret_cast<TImageModel*>(1); };
    ImageItemHooks().ModelOptions = [&](const TImageModel*) { return &options; };
    ASSERT_TRUE(ItemWith(Path("qm.jpg"), *picture)->SaveBase(QString(), QString(), 0, 0, false, false, false, tcLZW));
    EXPECT_EQ(Peer(QStringLiteral("identify"), {"-format", "%Q", Path("qm.jpg")}), "75");
    // The hook holds a reference to the local options, so it must be gone before they are. It
    // would also pass its options on to the TIFF saves that follow.
    ResetImageItemHooks();

    // A TIFF carries the program's full title and the compression asked for; with EXIF kept too (the new
    // file's date counts as EXIF, so the thumbnail refresh rewrites its directories after the save).
    for (const bool keepExif : {false, true}) {
        SCOPED_TRACE(keepExif);
        const QString target = Path(QStringLiteral("s%1.tif").arg(keepExif));
        ASSERT_TRUE(ItemWith(target, *picture)->SaveBase(QString(), QString(), 0, 0, keepExif, false, false, tcZLib));
        const QJsonObject tags = ExifTool(target);
        EXPECT_EQ(tags["EXIF:Software"].toString(), "Brisval - Image Batch Processor");
        // exiftool says "Deflate" for code 32946 and "Adobe Deflate" for code 8, so this text
        // tells the two apart.
        EXPECT_EQ(tags["EXIF:Compression"].toString(), "Deflate");  // 32946
    }
}

TEST_F(LoadSaveTest, KeptMetadataInTheFourCombinationsToJpegTiffAndPng)
{
    const QString source = SourceWithMetadata(QStringLiteral("source.jpg"));
    auto loaded = Item(source);
    loaded->Load(0, 0);
    // Three formats with each of the four combinations make twelve files. The name carries the
    // flags: "k10.tif" keeps EXIF and drops IPTC.
    for (const char* ext : {"jpg", "tif", "png"})
        for (const bool keepExif : {false, true})
            for (const bool keepIptc : {false, true}) {
                const QString target = Path(QStringLiteral("k%1%2.%3").arg(keepExif).arg(keepIptc).arg(QLatin1String(ext)));
                SCOPED_TRACE(target.toStdString());
                // A PNG has no chunk for IPTC datasets: they are left out with a line saying so.
                const bool png = QLatin1String(ext) == "png";
                // The pixels come from the loaded record, while the metadata is read from the
                // source file whose name goes to SaveBase. The new record itself knows nothing of
                // the source.
                auto item = ItemWith(target, *loaded->Graphic());
                ASSERT_TRUE(item->SaveBase(source, QString(), 90, 0, keepExif, keepIptc, false, tcLZW));
                const QJsonObject tags = ExifTool(target);
                EXPECT_EQ(tags.contains("EXIF:DateTimeOriginal"), keepExif);
                EXPECT_EQ(tags.contains("EXIF:Make"), keepExif);
                // For PNG this stays false even when asked for; what happened to the datasets is
                // checked through the warnings below.
                EXPECT_EQ(tags.contains("IPTC:Keywords"), keepIptc && !png);
                // The XMP packet goes with the IPTC flag and not with the EXIF one, in all three
                // formats.
                EXPECT_EQ(tags.contains("XMP:Title"), keepIptc);
                if (keepExif) {
                    EXPECT_EQ(tags["EXIF:DateTimeOriginal"].toString(), "2020:01:02 03:04:05");
                }
                if (keepIptc && !png) {
                    EXPECT_EQ(tags["IPTC:Keywords"].toString(), "harbour");
                }
                if (keepIptc) {
                    EXPECT_EQ(tags["XMP:Title"].toString(), "Pier");
                }
                // A TIFF names the program's full title as its writer, whatever metadata went in with it.
                if (QLatin1String(ext) == "tif") {
                    EXPECT_EQ(tags["EXIF:Software"].toString(), "Brisval - Image Batch Processor");
                }
                if (png && keepIptc) {
                    // Exactly one line, and the save still counts as a success. A caller that
                    // ignores SaveWarnings would not learn that the keywords are gone.
                    ASSERT_EQ(item->SaveWarnings().size(), 1) << item->SaveWarnings().join('\n').toStdString();
                    EXPECT_TRUE(item->SaveWarnings().value(0).contains("Can not write IPTC to this file type .png"));
                } else {
                    EXPECT_TRUE(item->SaveWarnings().isEmpty()) << item->SaveWarnings().join('\n').toStdString();
                }
                if (!png) continue;
                // The chunks stand where readers look for them, and the program reads them back.
                Peer(QStringLiteral("pngcheck"), {target});
                // exiv2 fails on a key the file does not hold: what is not kept exiftool showed absent above.
                if (keepExif)
                    EXPECT_EQ(Peer(QStringLiteral("exiv2"), {"-q", "-K", "Exif.Photo.DateTimeOriginal", "-Pv", target}).trimmed(),
                              QByteArray("2020:01:02 03:04:05"));
                if (keepIptc)
                    EXPECT_EQ(Peer(QStringLiteral("exiv2"), {"-q", "-K", "Xmp.dc.title", "-Pv", target}).trimmed(),
                              QByteArray("lang=\"x-default\" Pier"));
                // A new record reads the written file, so the answer does not come from anything
                // the saving record remembers.
                auto back = Item(target);
                EXPECT_EQ(back->HasExif(), keepExif);
            }
}

// A PNG re-encoded after a pixel step keeps its own chunks' EXIF data, packet and colour profile; with
// EXIF not kept its camera data goes and the rest of the packet and the profile stay.
TEST_F(LoadSaveTest, APngSavedAgainKeepsItsExifXmpAndProfileAsTheSettingsSay)
{
    const QString profile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    const QString source = Path(QStringLiteral("own.png"));
    // ImageMagick makes the source, so the placing of the profile is a foreign program's and not
    // that of the writer under test.
    Peer(QStringLiteral("convert"), {"-size", "48x32", "gradient:red-blue", "-depth", "8", "-profile", profile, source});
    Peer(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-IFD0:Artist=Ann Marsh", "-IFD0:Make=Velkin",
                                      "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", "-GPS:GPSLatitude=47.5",
                                      "-GPS:GPSLatitudeRef=N", "-XMP-dc:Title=Pier", "-XMP-aux:SerialNumber=AUX123",
                                      source});
    // IPTC and XMP are kept in both rounds; only the EXIF flag changes.
    for (const bool keepExif : {true, false}) {
        SCOPED_TRACE(keepExif);
        const QString target = Path(QStringLiteral("own%1.png").arg(keepExif));
        auto item = Item(source);
        item->Load(0, 0);
        auto copy = ItemWith(target, *item->Graphic());
        // No profile is named here, so the one found in the result must have come along from the
        // source.
        ASSERT_TRUE(copy->SaveBase(source, QString(), 90, 0, keepExif, true, false, tcLZW));
        Peer(QStringLiteral("pngcheck"), {target});
        const QJsonObject tags = ExifTool(target);
        // A tag that is absent gives an empty text, so one comparison covers both rounds.
        EXPECT_EQ(tags.value("EXIF:Artist").toString(), keepExif ? "Ann Marsh" : "");
        EXPECT_EQ(tags.value("EXIF:Make").toString(), keepExif ? "Velkin" : "");
        EXPECT_EQ(tags.value("EXIF:DateTimeOriginal").toString(), keepExif ? "2020:01:02 03:04:05" : "");
        EXPECT_EQ(tags.contains("EXIF:GPSLatitude"), keepExif);
        EXPECT_EQ(tags.value("XMP:Title").toString(), "Pier");
        // The serial number is stored in XMP but describes the camera, so it follows the EXIF
        // flag, unlike the title in the same packet.
        EXPECT_EQ(tags.contains("XMP:SerialNumber"), keepExif);
        EXPECT_EQ(tags.value("ICC_Profile:ProfileDescription").toString(), "Compatible with Adobe RGB (1998)");
        EXPECT_TRUE(copy->SaveWarnings().isEmpty()) << copy->SaveWarnings().join('\n').toStdString();
    }
}

TEST_F(LoadSaveTest, ASaveOverItsOwnSourceKeepsTheMetadataReadBeforeTheWrite)
{
    const QString source = SourceWithMetadata(QStringLiteral("self.jpg"));
    auto item = Item(source);
    item->Load(0, 0);
    // Source and target are the same file. Once the new picture is in place the old tags can no
    // longer be read, so the save has to collect them first.
    ASSERT_TRUE(item->Save(80, 0, QString(), true, true, false, tcLZW));
    // The record was loaded before the save and stays loaded after it.
    EXPECT_TRUE(item->Graphic()->IsEmpty() == false);
    const QJsonObject tags = ExifTool(source);
    EXPECT_EQ(tags["EXIF:DateTimeOriginal"].toString(), "2020:01:02 03:04:05");
    EXPECT_EQ(tags["IPTC:Keywords"].toString(), "harbour");
    EXPECT_EQ(tags["XMP:Title"].toString(), "Pier");
    Peer(QStringLiteral("jpeginfo"), {"-c", source});
}

TEST_F(LoadSaveTest, FailuresRaiseTheTextsAndLeaveTheTargetAsItWas)
{
    // Registering the class gives the save an encoder that fails each time, without any need for a
    // full disk or a broken folder.
    RegisterDibGraphicFormat(QStringLiteral("FLR"), QStringLiteral("Failing"), &TFailingGraphic::StaticClass());
    const std::unique_ptr<TDibGraphic> picture = Picture(16, 16);

    // Four tries, then the text with the last error; an existing file stays as it was, no temporary file.
    const QString target = Put(Path("out.flr"), "the user's file");
    // The count is static and may hold tries from elsewhere; from 0 the fourth failure reads "try
    // 4".
    TFailingGraphic::Tries = 0;
    auto item = ItemWith(target, *picture);
    try {
        item->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error saving image to file " + target + "\n\nencoder failed on try 4");
    }
    EXPECT_EQ(TFailingGraphic::Tries, 4);
    EXPECT_EQ(Content(target), "the user's file");
    // The listing includes hidden files, so this also shows that none of the four tries left a
    // temporary file.
    EXPECT_EQ(FilesIn(Dir()), QStringList{"out.flr"});

    // A format that cannot be written.
    try {
        // PSD can be read but not written. The refusal comes with the full path and before a file
        // of that name appears.
        ItemWith(Path("x.psd"), *picture)->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Path("x.psd") + "\n\nBrisval can not save this file type. Try saving it to a different file type.");
    }
    EXPECT_FALSE(QFileInfo::exists(Path("x.psd")));

    // A folder that cannot be made (a file stands in its way): the notice, false, nothing written.
    TScriptedMessageDialogs dialogs;
    // The scripted dialogs answer in place of real windows for as long as this scope lives.
    const TMessageDialogsScope scope(&dialogs);
    Put(Path("blocker"), "a file");
    // "blocker" is a file, so no folder "sub" can be made beneath it. Unlike the failures above,
    // this one shows a notice and returns false instead of throwing.
    EXPECT_FALSE(ItemWith(Path("blocker/sub/x.jpg"), *picture)->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Message, "Failed to access or create the specified folder. The image can not be saved "
                                           "to the specified file name.");
}

TEST_F(LoadSaveTest, AReadOnlyTargetIsWrittenOnlyWhenTheUserSaysYes)
{
    const std::unique_ptr<TDibGraphic> picture = Picture(16, 16);
    // The content is not a PNG, so a rewritten file is easy to tell from an untouched one.
    const QString target = Put(Path("ro.png"), "read-only bytes");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    const QString question = "The specified output file name is read only. Would you still like to save the file?";

    // The answers are set one at a time, each just before the save that asks for it. A No makes
    // SaveBase return false without an exception.
    dialogs.Press(mbNo);
    EXPECT_FALSE(ItemWith(target, *picture)->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW));
    EXPECT_EQ(Content(target), "read-only bytes");
    dialogs.PressEscape();  // closing the question is No
    EXPECT_FALSE(ItemWith(target, *picture)->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW));
    EXPECT_EQ(Content(target), "read-only bytes");

    dialogs.Press(mbYes);
    EXPECT_TRUE(ItemWith(target, *picture)->SaveBase(QString(), QString(), 90, 0, false, false, false, tcLZW));
    // The PNG signature at the start proves that the old bytes were replaced.
    EXPECT_TRUE(Content(target).startsWith("\x89PNG"));
    // After a Yes the file is writable for its owner, so the next save would not have to ask.
    EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
    // Three saves and three questions: neither No nor Yes was remembered for the next save.
    ASSERT_EQ(dialogs.AskOnceRequests.size(), 3u);
    for (const TAskOnceRequest& r : dialogs.AskOnceRequests) {
        EXPECT_EQ(r.Key, "saveReadOnly");
        EXPECT_EQ(r.Message, question);
        EXPECT_EQ(r.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    }
}

TEST_F(LoadSaveTest, APlaceholderOrAJpegThatEndsEarlyIsNotWrittenOverTheFile)
{
    // No picture of any kind, so the load ends in the placeholder. Writing that would put a red
    // cross in place of the user's file.
    const QString damaged = Put(Path("damaged.jpg"), QByteArray(500, '\x11'));
    auto item = Item(damaged);
    item->Load(0, 0);
    ASSERT_TRUE(item->IsLoadPlaceholder());
    try {
        item->Save(90, 0, QString(), true, true, false, tcLZW);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The reason of the failed load takes the place where an encoder's error would stand, so
        // the user learns why the save was refused.
        EXPECT_EQ(e.Message(), "Error saving image to file " + damaged + "\n\n" + item->LoadMessage());
    }
    EXPECT_EQ(Content(damaged), QByteArray(500, '\x11'));
    // Unloaded, SaveBase loads the file itself and refuses the same way; nor does a conversion write it.
    auto unloaded = Item(damaged);
    EXPECT_THROW(unloaded->Save(90, 0, QString(), true, true, false, tcLZW), Exception);
    // The save had to load the file itself. After the refusal the record is as unloaded as it was
    // before.
    EXPECT_TRUE(unloaded->Graphic()->IsEmpty());
    EXPECT_THROW(unloaded->ConvertTo(Path("copy.png"), true, QString(), 90, 0, false, false, tcLZW), Exception);
    EXPECT_FALSE(QFileInfo::exists(Path("copy.png")));
    EXPECT_EQ(Content(damaged), QByteArray(500, '\x11'));

    const QByteArray whole = Content(WritePicture(Path("whole.jpg"), 256, 192));
    // The first three quarters of a good JPEG: enough for a picture, but marked as incomplete.
    const QString cut = Put(Path("cut.jpg"), whole.left(whole.size() * 3 / 4));
    auto partial = Item(cut);
    partial->Load(0, 0);
    ASSERT_FALSE(partial->IsLoadPlaceholder());
    // The record holds a picture and no placeholder, and still may not write over its own file,
    // since the rows that are lacking would then be lost for good.
    EXPECT_THROW(partial->Save(90, 0, QString(), false, false, false, tcLZW), Exception);
    EXPECT_EQ(Content(cut), whole.left(whole.size() * 3 / 4));
    // Writing the incomplete picture to another file is allowed, because the original stays. The
    // result has the full size of 256 x 192.
    EXPECT_TRUE(partial->ConvertTo(Path("rescued.png"), false, QString(), 90, 0, false, false, tcLZW));
    EXPECT_EQ(IdentifySize(Path("rescued.png")), "256x192");
    // The list names each file that may exist by now, so neither "copy.png" nor a temporary file
    // can go unnoticed.
    EXPECT_EQ(FilesIn(Dir()), (QStringList{"cut.jpg", "damaged.jpg", "rescued.png", "whole.jpg"}));
}

TEST_F(LoadSaveTest, AWriteStoppedByTheFileSizeLimitLeavesTheTargetAsItWas)
{
    // In this style the child starts the program anew and runs this test again up to EXPECT_EXIT.
    // The size limit therefore binds the child alone and not the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child checks the outcome itself: the code says which check failed (0: all held).
    const auto limitedSave = [this]() -> int {
        const QString target = Put(Path("limited.tif"), "the user's file");
        // By default this signal ends the process. When it is ignored, a write past the limit
        // fails with an error that the save can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 256 x 256 pixels of three bytes are 196608 bytes, and without compression they cannot
        // fit into 16 KB.
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            ItemWith(target, *Picture(256, 256))->SaveBase(QString(), QString(), 90, 0, false, false, false, tcNone);
            // Reached only when the save did not throw. A later check may replace the code, so the
            // child reports the last check that failed.
            code = 1;
        } catch (const Exception& e) {
            if (!e.Message().startsWith("Error saving image to file " + target)) code = 2;
        }
        if (Content(target) != "the user's file") code = 3;
        if (FilesIn(Dir()) != QStringList{"limited.tif"}) code = 4;
        QDir(Dir()).removeRecursively();  // the child leaves by _Exit, past the fixture's clean-up
        return code;
    };
    EXPECT_EXIT(std::_Exit(limitedSave()), ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadSaveTest, ASaveWithMetadataPastTheFileSizeLimitRaisesTheSaveErrorWithoutWarnings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made before the limit is set, since a program started afterwards would inherit it.
    const QString source = SourceWithMetadata(QStringLiteral("meta.jpg"), 256, 256);
    // The data model ignores SIGXFSZ: the child is not ended by the signal, the write fails instead.
    const auto limitedSave = [&]() -> int {
        // The user's file is written before the limit too, and is far smaller than the limit
        // anyway.
        const QString target = Put(Path("limited.jpg"), "the user's file");
        const rlimit limit{4 * 1024, 4 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto item = ItemWith(target, *Picture(256, 256));
        int code = 0;
        try {
            // The highest quality and no byte budget, so nothing makes the encoder shrink the
            // picture to fit under 4 KB.
            item->SaveBase(source, QString(), 100, 0, true, true, false, tcNone);
            code = 1;
        } catch (const Exception& e) {
            if (!e.Message().startsWith("Error saving image to file " + target)) code = 2;
        }
        // A write that fails is an error of the save as a whole. It must not appear as a warning
        // about metadata left out, which would suggest that a file was saved.
        if (!item->SaveWarnings().isEmpty()) code = 3;
        if (Content(target) != "the user's file") code = 4;
        QDir(Dir()).removeRecursively();
        return code;
    };
    EXPECT_EXIT(std::_Exit(limitedSave()), ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadSaveTest, ConvertToLeavesAnUnloadedRecordUnloaded)
{
    const QString source = SourceWithMetadata(QStringLiteral("c.jpg"));
    auto item = Item(source);
    // An extension that stands for no format gives false and not an exception.
    EXPECT_FALSE(item->ConvertTo(Path("c.xyz"), true, QString(), 90, 0, true, true, tcLZW));  // not a format we know
    // The source has to be loaded for this, which happens out of the record's sight: afterwards it
    // is still empty and still names its own file.
    ASSERT_TRUE(item->ConvertTo(Path("c.tif"), false, QString(), 90, 0, true, false, tcLZW));
    EXPECT_TRUE(item->Graphic()->IsEmpty());
    EXPECT_EQ(item->FileName, source);
    EXPECT_EQ(IdentifySize(Path("c.tif")), "64x48");
    const QJsonObject tags = ExifTool(Path("c.tif"));
    EXPECT_EQ(tags["EXIF:DateTimeOriginal"].toString(), "2020:01:02 03:04:05");
    EXPECT_FALSE(tags.contains("IPTC:Keywords"));

    // A loaded record keeps its graphic (the same object) when asked to.
    item->Load(0, 0);
    // The address is compared, because a record that dropped its graphic and loaded it again would
    // show the same size.
    const TDibGraphic* graphic = item->Graphic();
    ASSERT_TRUE(item->ConvertTo(Path("c.png"), false, QString(), 90, 0, false, false, tcLZW));
    EXPECT_EQ(item->Graphic(), graphic);
    EXPECT_EQ(item->ImageSize, "64x48");
    // The second argument decides for a loaded record: false keeps its graphic and true releases
    // it once the file is written.
    ASSERT_TRUE(item->ConvertTo(Path("c2.png"), true, QString(), 90, 0, false, false, tcLZW));
    EXPECT_TRUE(item->Graphic()->IsEmpty());
}

TEST_F(LoadSaveTest, ATiffOfTheCanonEos1DsIsRaw)
{
    // The record asks this hook for EXIF values. It reads the tag from the file itself, so the
    // camera's model really has to be in the TIFF.
    ImageItemHooks().ExifValue = [](TImageItem& Item, const QString& Name) {
        const TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = Item.FileName;
        tif->Load(true);
        return tif->TagValueByName(Name, AllIFDTypes).trimmed();
    };
    const auto tiffOf = [&](const QString& Name, const QString& Model) {
        // Writes a small TIFF that names the given model and returns an unloaded record of it.
        TTiffGraphic tiff;
        tiff.Assign(Picture(8, 8).get());
        tiff.SetScannerModelTag(Model);
        tiff.SaveToFile(Path(Name));
        return Item(Path(Name));
    };
    auto raw = tiffOf("eos.tif", "Canon EOS-1DS");
    auto other = tiffOf("other.tif", "Canon EOS-1D");
    // "Canon EOS-1D" is the beginning of "Canon EOS-1DS", so a comparison of the first letters
    // alone would take this file for RAW as well.
    EXPECT_TRUE(raw->IsRaw());
    EXPECT_FALSE(raw->IsTif());
    EXPECT_FALSE(other->IsRaw());
    EXPECT_TRUE(other->IsTif());

    // Opened with the class registered for ".cr2" (the RAW reader), the TIFF class while there is none.
    raw->NewGraphic(raw->FileName);
    EXPECT_EQ(&raw->Graphic()->ClassType(), &TTiffGraphic::StaticClass());
    RegisterDibGraphicFormat(QStringLiteral("CR2"), QStringLiteral("Canon RAW"), &TStandInRawGraphic::StaticClass());
    raw->NewGraphic(raw->FileName);
    EXPECT_EQ(&raw->Graphic()->ClassType(), &TStandInRawGraphic::StaticClass());
    // The new registration must not affect ordinary TIFFs, although their extension is the same.
    other->NewGraphic(other->FileName);
    EXPECT_EQ(&other->Graphic()->ClassType(), &TTiffGraphic::StaticClass());

    // None of these files exists, so the answers come from the names alone. A ".thm" counts as
    // JPEG and as CRW at once but not as RAW, and a name without an extension counts as saveable.
    const struct {
        const char* Name;
        bool Jpeg, Nef, Crw, Raw, Saveable;
    } cases[] = {
        {"a.JPG", true, false, false, false, true},  {"a.jpe", true, false, false, false, true},
        {"a.Thm", true, false, true, false, true},   {"a.NEF", false, true, false, true, false},
        {"a.crw", false, false, true, true, false},  {"a.dng", false, false, false, true, false},
        {"a.x3f", false, false, false, true, false}, {"a.psd", false, false, false, false, false},
        {"a.png", false, false, false, false, true}, {"noext", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto item = Item(Path(c.Name));
        EXPECT_EQ(item->IsJpeg(), c.Jpeg);
        EXPECT_EQ(item->IsNef(), c.Nef);
        EXPECT_EQ(item->IsCrw(), c.Crw);
        EXPECT_EQ(item->IsRaw(), c.Raw);
        EXPECT_EQ(item->IsSaveable(), c.Saveable);
    }
}


TEST_F(LoadSaveTest, MetadataTooLargeForAJpegSegmentGoesIntoExtendedXmp)
{
    // A TIFF source whose XMP packet (over 64 KB) no single JPEG segment holds: the JPEG gets it as a main
    // packet and extended XMP.
    const QString source = WritePicture(Path("big-xmp.tif"), 64, 48);
    // The length field of a JPEG segment has 16 bits and counts itself, which leaves at most 65533
    // bytes. A description of 70000 letters exceeds that before the rest of the packet is added.
    Peer(QStringLiteral("exiftool"), {"-overwrite_original", "-EXIF:DateTimeOriginal=2020:01:02 03:04:05",
                                      "-IPTC:Keywords=harbour", "-XMP-dc:Description=" + QString(70000, 'd'), source});
    auto loaded = Item(source);
    loaded->Load(0, 0);
    auto item = ItemWith(Path("small.jpg"), *loaded->Graphic());
    ASSERT_TRUE(item->SaveBase(source, QString(), 90, 0, true, true, false, tcLZW));
    const QJsonObject tags = ExifTool(item->FileName);
    EXPECT_EQ(tags["EXIF:DateTimeOriginal"].toString(), "2020:01:02 03:04:05");
    EXPECT_EQ(tags["IPTC:Keywords"].toString(), "harbour");
    // exiftool joins the parts again, so the whole text must come back; a packet cut at the
    // segment's end would be shorter.
    EXPECT_EQ(tags["XMP:Description"].toString(), QString(70000, 'd'));
    EXPECT_TRUE(item->SaveWarnings().isEmpty()) << item->SaveWarnings().join('\n').toStdString();
    Peer(QStringLiteral("jpeginfo"), {"-c", item->FileName});
}

TEST_F(LoadSaveTest, TheProfileSetsTheExifColourSpaceAndIsEmbedded)
{
    // The two settings name the profiles the save knows by role: the cases below use the same
    // paths, and the colour space written depends on which one is given.
    sRGBICMFile = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    AdobeICMFile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_TRUE(QFileInfo::exists(sRGBICMFile) && QFileInfo::exists(AdobeICMFile)) << "icc-profiles-free";
    const QString source = SourceWithMetadata(QStringLiteral("p.jpg"));
    // The source says "Uncalibrated", so an "sRGB" in a result cannot have been copied and must
    // have been set by the save.
    Peer(QStringLiteral("exiftool"), {"-overwrite_original", "-EXIF:ColorSpace=Uncalibrated", source});
    auto loaded = Item(source);
    loaded->Load(0, 0);
    // A profile that does not exist still sets the colour space to sRGB but embeds nothing. With
    // EXIF not kept, neither a colour space nor the profile goes into the file, even though the
    // profile exists.
    const struct {
        const char* Name;
        QString Profile;
        bool KeepExif;
        const char* ColorSpace;  // nullptr: no EXIF colour space
        bool Embedded;
    } cases[] = {
        {"srgb.jpg", sRGBICMFile, true, "sRGB", true},
        {"adobe.jpg", AdobeICMFile, true, "Uncalibrated", true},
        {"adobe.tif", AdobeICMFile, true, "Uncalibrated", true},
        {"other.jpg", Path("nowhere.icc"), true, "sRGB", false},
        {"none.jpg", QString(), true, "Uncalibrated", false},  // the source's
        {"noexif.jpg", AdobeICMFile, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto item = ItemWith(Path(c.Name), *loaded->Graphic());
        ASSERT_TRUE(item->SaveBase(source, c.Profile, 90, 0, c.KeepExif, true, false, tcLZW));
        const QJsonObject tags = ExifTool(item->FileName);
        if (c.ColorSpace) {
            EXPECT_EQ(tags["EXIF:ColorSpace"].toString(), c.ColorSpace);
        } else {
            EXPECT_FALSE(tags.contains("EXIF:ColorSpace"));
        }
        EXPECT_EQ(tags.contains("ICC_Profile:ProfileDescription"), c.Embedded);
    }
}

TEST_F(LoadSaveTest, AJpegByteBudgetIsMetWithAndWithoutMetadata)
{
    const QString source = SourceWithMetadata(QStringLiteral("b.jpg"), 320, 240);
    auto loaded = Item(source);
    loaded->Load(0, 0);
    constexpr int Budget = 20000;
    // Quality 100 without a budget gives the size the budget has to bring down.
    ASSERT_TRUE(ItemWith(Path("q100.jpg"), *loaded->Graphic())->SaveBase(QString(), QString(), 100, 0, false, false, false, tcLZW));
    ASSERT_GT(QFileInfo(Path("q100.jpg")).size(), Budget);  // the budget makes a difference
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        auto item = ItemWith(Path(keep ? "kept.jpg" : "plain.jpg"), *loaded->Graphic());
        const auto jpeg = std::make_unique<TJpegGraphic>();
        jpeg->Assign(loaded->Graphic());
        // ItemWith leaves a plain bitmap in the record. Here it is replaced by a JPEG graphic, so
        // that the record holds the target's own class, as after loading a JPEG.
        item->ReplaceGraphic(std::unique_ptr<TDibGraphic>(new TJpegGraphic));
        item->Graphic()->Assign(jpeg.get());
        ASSERT_TRUE(item->SaveBase(source, QString(), 100, Budget, keep, keep, false, tcLZW));
        // The whole file is measured, so in the second round the metadata has to fit into the
        // budget together with the picture.
        EXPECT_LE(QFileInfo(item->FileName).size(), Budget);
        EXPECT_EQ(ExifTool(item->FileName).contains("EXIF:DateTimeOriginal"), keep);
        EXPECT_TRUE(item->SaveWarnings().isEmpty()) << item->SaveWarnings().join(' ').toStdString();
    }
    // No quality fits: written with the quality asked for, and a warning.
    auto item = ItemWith(Path("tight.jpg"), *loaded->Graphic());
    item->ReplaceGraphic(std::unique_ptr<TDibGraphic>(new TJpegGraphic));
    item->Graphic()->Assign(loaded->Graphic());
    // 200 bytes are too few for this picture at any quality. The budget is given up, the requested
    // 77 is used, and the one warning is the only sign of it.
    ASSERT_TRUE(item->SaveBase(QString(), QString(), 77, 200, false, false, false, tcLZW));
    EXPECT_EQ(Peer(QStringLiteral("identify"), {"-format", "%Q", item->FileName}), "77");
    EXPECT_EQ(item->SaveWarnings().size(), 1);
}

TEST_F(LoadSaveTest, LoadingRetriesAsOftenAsAsked)
{
    RegisterDibGraphicFormat(QStringLiteral("FLK"), QStringLiteral("Flaky"), &TFlakyGraphic::StaticClass());
    const QString file = Put(Path("p.flk"), "any");
    // With two failures and three attempts the last attempt succeeds; with three and three it does
    // not. One failure with a single attempt shows that no extra try is made.
    const struct {
        int Failures, Attempts;
        bool Loaded;
    } cases[] = {{0, 1, true}, {2, 3, true}, {3, 3, false}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Failures << " failures, " << c.Attempts << " attempts");
        // The reader counts this down itself and goes below zero after a success, so it has to be
        // set again for each case.
        TFlakyGraphic::FailuresLeft = c.Failures;
        TFlakyGraphic::Tries = 0;
        auto item = Item(file);
        // Makes an empty graphic of the registered class without reading, so that the tries
        // counted below all belong to LoadGraphic.
        item->NewGraphic(file);
        QString message;
        EXPECT_EQ(TImageItem::LoadGraphic(item->Graphic(), file, c.Attempts, &message), c.Loaded);
        // Reading stops at the first success or when the attempts are used up: two failures with
        // three attempts make min(3, 3) = 3 tries, none with one attempt make 1.
        EXPECT_EQ(TFlakyGraphic::Tries, std::min(c.Failures + 1, c.Attempts));
        if (!c.Loaded) {
            // The message is that of the last try and not of the first.
            EXPECT_EQ(message, QStringLiteral("busy %1").arg(c.Attempts));
            ExpectPlaceholder(*item->Graphic());
        } else {
            EXPECT_EQ(item->Graphic()->Width(), 3);
        }
    }
}

TEST_F(LoadSaveTest, TheResolutionComesFromThePictureOrItsExif)
{
    // A 300-dpi PNG keeps its resolution; a 96-dpi picture takes the EXIF resolution.
    TPngGraphic png;
    png.NewImage(4, 4, ifTrueColor, nullptr, 300, 300);
    png.SaveToFile(Path("r300.png"));
    auto item = Item(Path("r300.png"));
    // The picture's own 300 dpi stand, and no EXIF value is supplied for this record.
    item->Load(0, 0);
    EXPECT_EQ(item->Graphic()->XDotsPerInch(), 300);

    TJpegGraphic jpeg;
    jpeg.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    jpeg.SaveToFile(Path("r96.jpg"));
    // Only XResolution has an answer; YResolution and the rest come back empty.
    ImageItemHooks().ExifValue = [](TImageItem&, const QString& Name) {
        return Name == "XResolution" ? QStringLiteral("240") : QString();
    };
    auto exif = Item(Path("r96.jpg"));
    exif->Load(0, 0);
    EXPECT_EQ(exif->Graphic()->XDotsPerInch(), 240);
    // The vertical resolution is 240 too, although the hook gives no value for it: the horizontal
    // one serves for both.
    EXPECT_EQ(exif->Graphic()->YDotsPerInch(), 240);
}

TEST_F(LoadSaveTest, TheCrossPictureAndTheReleasedBitmap)
{
    TBitmap bitmap;
    // Six equal, broad letters spread the dark pixels evenly, so the two halves can be compared by
    // counting.
    CrossImage(&bitmap, 120, 80, QStringLiteral("WWWWWW"));
    ASSERT_EQ(bitmap.Width(), 120);
    ASSERT_EQ(bitmap.Height(), 80);
    const QImage image = bitmap.Image();
    // The text lies in the top rows, centred: dark pixels there, as many left of the middle as right.
    int left = 0, right = 0;
    // The red of the cross has a grey value of 255 * 11 / 32 = 87 and would pass as dark. The
    // second condition, red below 200, leaves it out and counts the text alone.
    for (int y = 1; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (qGray(image.pixel(x, y)) < 100 && qRed(image.pixel(x, y)) < 200) (x < 60 ? left : right)++;
    EXPECT_GT(left, 10);
    // A quarter of the larger count is allowed as a difference, since the letters' edges need not
    // fall evenly on both sides of the middle.
    EXPECT_LE(std::abs(left - right), std::max(left, right) / 4);
    // The diagonals of a 120 x 80 picture cross at (60, 40). The point (110, 40) in the same row
    // lies far from both.
    EXPECT_EQ(QColor(image.pixel(60, 40)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(110, 40)), QColor(Qt::white));
    ReleaseBitmap(&bitmap);
    EXPECT_TRUE(bitmap.Empty());
    // Null is accepted and does nothing, so callers need not check first.
    ReleaseBitmap(nullptr);
}

TEST_F(LoadSaveTest, WhereTheMetadataLiesAndWhetherItMayBeWritten)
{
    const QString source = SourceWithMetadata(QStringLiteral("IMG_2.jpg"));
    auto item = Item(source);
    // Without a side file the metadata lies in the picture's own file.
    EXPECT_EQ(item->ExifFileName(), source);
    EXPECT_TRUE(item->HasExif());
    EXPECT_TRUE(item->HasIPTC());
    auto plain = Item(WritePicture(Path("plain.png")));
    EXPECT_FALSE(plain->HasExif());
    EXPECT_FALSE(plain->HasIPTC());

    // A camera's ".THM" side file holds the metadata of a RAW or video file.
    auto raw = Item(Put(Path("IMG_3.CR2"), "raw bytes"));
    // The side file has the same base name as the RAW file. The RAW file itself holds no readable
    // tags, so the EXIF found below can only come from here.
    QFile::copy(source, Path("IMG_3.thm"));
    EXPECT_EQ(raw->ExifFileName(), Path("IMG_3.thm"));
    EXPECT_TRUE(raw->HasExif());
    EXPECT_TRUE(raw->CanUpdateExif());

    // Plain is the answer while writing to RAW files is switched off. ".dng" may be written either
    // way, ".nef", ".orf" and ".cr2" only with the switch on, and ".crw" and ".png" in neither
    // case.
    const struct {
        const char* Name;
        bool Plain, WithRawWriting;
    } cases[] = {{"a.jpg", true, true}, {"a.TIF", true, true}, {"a.dng", true, true}, {"a.psd", true, true},
                 {"a.nef", false, true}, {"a.orf", false, true}, {"a.cr2", false, true}, {"a.crw", false, false},
                 {"a.png", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto other = Item(Path(c.Name));
        AllowRAWMetaWriting = false;
        EXPECT_EQ(other->CanUpdateExif(), c.Plain);
        AllowRAWMetaWriting = true;
        EXPECT_EQ(other->CanUpdateExif(), c.WithRawWriting);
        // The switch is global, so it is turned off again before the next record or test asks.
        AllowRAWMetaWriting = false;
    }
    // Nothing is written on an absent medium.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    // The same record had EXIF above and its file has not changed; only the hook makes both
    // answers false.
    EXPECT_FALSE(item->CanUpdateExif());
    EXPECT_FALSE(item->HasExif());
}
}  // namespace

// The classes live in the unnamed namespace above, whose names stay visible to the end of this
// source file, so they can be published from the enclosing namespace.
BRS_PUBLISHED(TFailingGraphic)
BRS_PUBLISHED(TFlakyGraphic)
BRS_PUBLISHED(TStandInRawGraphic)

}  // namespace brs::test
