// The file types by extension, graphic creation, the embedded-JPEG scan, the colour-profile defaults and
// the unit's start.
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include "foundation/settings/omPublic.h"
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/psd/EnPsdGr.h"
#include "imaging/formats/psd/EnPspGr.h"
#include "imaging/formats/ppm/EnSTNGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "imaging/core/Graphics.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/gif/GIFImage.h"

#include <QBuffer>
#include <thread>

namespace brs::test {

namespace {

using FileTypes = DataModelTest;

}  // namespace

// The four tests go by the extension in any letter case and answer independently of each other, so
// one name may satisfy several: .WAV is both phantom and music. Saveable is true even for names
// that are no picture, such as a .txt file or an empty name, so a true there does not mean the
// file can be read.
TEST_F(FileTypes, TestsByExtension)
{
    // The last row puts the dot in the folder: "/p.jpg/photo" has no extension of its own and must
    // not count as a JPEG.
    const struct {
        const char* Name;
        bool Supported, Phantom, Music, Saveable;
    } cases[] = {
        {"/p/photo.JPG", true, false, false, true},
        {"/p/photo.jpg", true, false, false, true},
        {"/p/photo.Jpg", true, false, false, true},
        {"/p/photo.png", true, false, false, true},
        {"/p/photo.THM", false, true, false, true},
        {"/p/photo.kvraw", false, true, false, true},
        {"/p/photo.WAV", false, true, true, true},
        {"/p/song.mp2", false, false, true, true},
        {"/p/layers.PSD", true, false, false, false},
        {"/p/drawing.stn", true, false, false, false},
        {"/p/anim.gif", true, false, false, true},
        {"/p/icon.ico", true, false, false, true},
        {"/p/doc.pdf", false, false, false, true},
        {"/p/photo.nef", false, false, false, false},
        {"/p/notes.txt", false, false, false, true},
        {"/p/photo.unknownext", false, false, false, true},
        {"/p/photo", false, false, false, true},
        {"", false, false, false, true},
        {"/p.jpg/photo", false, false, false, true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        EXPECT_EQ(IsSupportedImageFile(name), c.Supported) << c.Name;
        EXPECT_EQ(IsPhantomFile(name), c.Phantom) << c.Name;
        EXPECT_EQ(IsSupportedMusicFile(name), c.Music) << c.Name;
        EXPECT_EQ(IsSaveableImageFile(name), c.Saveable) << c.Name;
    }
    // The count and both ends pin the list, so adding, dropping or moving an entry there has to be
    // matched here.
    EXPECT_EQ(UnSaveableExtentions.size(), 22);
    EXPECT_EQ(UnSaveableExtentions.first(), ".EPS");
    EXPECT_EQ(UnSaveableExtentions.last(), ".AI");
    EXPECT_EQ(PhantomExtentions, QStringList({".THM", ".WAV", ".MP3", ".XMP", ".XML", ".EXIF", ".KVRAW"}));
    EXPECT_EQ(SupportedMusicExtentions, QStringList({".MP3", ".WAV", ".MP2"}));
    EXPECT_EQ(UNCFileName(QStringLiteral("/p/a.jpg")), "/p/a.jpg");
}

TEST_F(FileTypes, SupportedExtensionsFollowTheFormatRegistry)
{
    // Counted rather than looked up, because a membership test would not notice the extension
    // being listed twice.
    EXPECT_EQ(SupportedExtentions.count(".JPG"), 1);
    for (const QString& ext : TPicture::FileExtensions())
        EXPECT_TRUE(SupportedExtentions.contains("." + ext.toUpper())) << ext.toStdString();
    // The list of supported extensions is read from the registry by ReadModelExtensions, so the
    // test calls it after each change to the registry and before asking about a file.
    RegisterDibGraphicFormat(QStringLiteral("zzq"), QStringLiteral("Test format"), &TBitmapGraphic::StaticClass());
    ReadModelExtensions();
    EXPECT_TRUE(IsSupportedImageFile(QStringLiteral("/p/a.Zzq")));
    ResetDibGraphicRegistry();
    ReadModelExtensions();
    EXPECT_FALSE(IsSupportedImageFile(QStringLiteral("/p/a.zzq")));
}

// Each restart here is FinalizeDataModel followed by InitializeDataModel. The start fills in the
// program's formats around whatever the registry already holds, which the later steps use by
// registering a class of their own first.
TEST_F(FileTypes, TheUnitStartRegistersTheProgramsFormats)
{
    const struct {
        const char* Extension;
        TClass Class;
    } rows[] = {
        {"BMP", &TBitmapGraphic::StaticClass()},   {"ICO", &TIconGraphic::StaticClass()},
        {"PSD", &TEnPsdGraphic::StaticClass()},    {"PDD", &TEnPsdGraphic::StaticClass()},
        {"PSP", &TEnPspGraphic::StaticClass()},    {"PSPIMAGE", &TEnPspGraphic::StaticClass()},
        {"STN", &TStnGraphic::StaticClass()},      {"WMF", &TMetaFileGraphic::StaticClass()},
        {"EMF", &TMetaFileGraphic::StaticClass()},
    };
    // Twice: a start after an end in the same process gives the same lists.
    for (int start = 0; start < 2; ++start) {
        for (const auto& row : rows) {
            const QString name = QStringLiteral("/p/a.") + QString::fromLatin1(row.Extension).toLower();
            EXPECT_EQ(FindDibGraphicClass(name), row.Class) << row.Extension;
            EXPECT_TRUE(IsSupportedImageFile(name)) << row.Extension;
            // Exactly one entry is expected in both rounds, so a second start that registered a
            // format again beside the first would fail here.
            EXPECT_EQ(TPicture::FileExtensions().count(QString::fromLatin1(row.Extension)), 1) << row.Extension;
        }
        // PDF files are read only when the setting asks for them; NEF needs the RAW reader.
        EXPECT_FALSE(IsSupportedImageFile(QStringLiteral("/p/a.pdf")));
        EXPECT_FALSE(IsSupportedImageFile(QStringLiteral("/p/a.nef")));
        EXPECT_TRUE(UnSaveableExtentions.contains(".NEF"));
        EXPECT_TRUE(IsSupportedImageFile(QStringLiteral("/p/a.gif")));
        FinalizeDataModel();
        InitializeDataModel();
    }
    // The setting takes effect at a start, hence the restart before .pdf is asked for again. It is
    // put back to 0 afterwards so that the restarts further down run without PDF support.
    WriteToRegistry(QString(), QStringLiteral("PDFSupport"), Variant(1));
    FinalizeDataModel();
    InitializeDataModel();
    EXPECT_TRUE(IsSupportedImageFile(QStringLiteral("/p/a.PDF")));
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("/p/a.pdf")), &TPdfGraphic::StaticClass());
    WriteToRegistry(QString(), QStringLiteral("PDFSupport"), Variant(0));

    // A format registered before the start keeps its extension.
    ResetDibGraphicRegistry();
    // The bitmap class stands in under STN because it differs from the TStnGraphic the start would
    // register, so the lookup shows which of the two registrations won.
    RegisterDibGraphicFormat(QStringLiteral("STN"), QStringLiteral("Own"), &TBitmapGraphic::StaticClass());
    FinalizeDataModel();
    InitializeDataModel();
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("/p/a.stn")), &TBitmapGraphic::StaticClass());
    // The WMF row decides for both metafile kinds.
    ResetDibGraphicRegistry();
    RegisterDibGraphicFormat(QStringLiteral("WMF"), QStringLiteral("Own"), &TBitmapGraphic::StaticClass());
    FinalizeDataModel();
    InitializeDataModel();
    // With WMF already taken, the start skips its EMF registration as well. EMF was never
    // registered by the test, so the lookup finds no class at all.
    EXPECT_EQ(FindDibGraphicClass(QStringLiteral("/p/a.emf")), nullptr);
    ResetDibGraphicRegistry();
    RegisterModelGraphicFormats();
    ReadModelExtensions();
}

TEST_F(FileTypes, NewGraphicMakesTheRegisteredClassOrNothing)
{
    // Walks whatever the registry holds at the moment, so a newly registered format is covered
    // without a change here. Extensions the model does not count as supported are skipped.
    for (const QString& ext : DibGraphicRegistry().Extensions()) {
        const QString name = "/p/a." + ext.toLower();
        if (!IsSupportedImageFile(name)) continue;
        const std::unique_ptr<TGraphic> graphic = NewGraphic(name);
        ASSERT_NE(graphic, nullptr) << ext.toStdString();
        // Compares the addresses of the class objects, so the graphic must be of exactly the
        // registered class; a descendant would not pass, as it would with InheritsFrom below.
        EXPECT_EQ(&graphic->ClassType(), FindDibGraphicClass(name)) << ext.toStdString();
        EXPECT_TRUE(graphic->Empty());
    }
    const std::unique_ptr<TGraphic> jpeg = NewGraphic(QStringLiteral("/p/a.jpeg"));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_TRUE(jpeg->InheritsFrom(TJpegGraphic::StaticClass()));
    const std::unique_ptr<TGraphic> bmp = NewGraphic(QStringLiteral("/p/a.BMP"));
    ASSERT_NE(bmp, nullptr);
    EXPECT_TRUE(bmp->InheritsFrom(TBitmapGraphic::StaticClass()));
    // Without the program's formats, a bitmap file is no picture.
    ResetDibGraphicRegistry();
    ReadModelExtensions();
    EXPECT_EQ(NewGraphic(QStringLiteral("/p/a.BMP")), nullptr);
    // The formats go back into the registry first and the extension list is read from it second;
    // the other way round, the list would miss them.
    RegisterModelGraphicFormats();
    ReadModelExtensions();
    EXPECT_EQ(NewGraphic(QStringLiteral("/p/readme.txt")), nullptr);
    EXPECT_EQ(NewGraphic(QStringLiteral("/p/readme")), nullptr);
    // GIF files get the GIF image class.
    const std::unique_ptr<TGraphic> gif = NewGraphic(QStringLiteral("/p/a.Gif"));
    ASSERT_NE(gif, nullptr);
    EXPECT_NE(dynamic_cast<TGIFImage*>(gif.get()), nullptr);
    EXPECT_TRUE(gif->Empty());
}

TEST_F(FileTypes, ColourProfilesComeFromTheSettingsOrTheDefaults)
{
    EXPECT_TRUE(ICMFolder.endsWith(QLatin1String("/icc/")));
    EXPECT_FALSE(QFileInfo::exists(ICMFolder));  // made only when a profile is written there
    EXPECT_EQ(sRGBICMFile, "/usr/share/color/icc/sRGB.icc");  // icc-profiles-free
    EXPECT_EQ(AdobeICMFile, "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    // A profile of the customary name in the user's folder comes first.
    QDir().mkpath(ICMFolder);
    // The file is created and closed without any content: being there under this name is enough
    // for DefaultsRGBICMFile to choose it over the system's profile.
    QFile own(ICMFolder + "sRGB Color Space Profile.icm");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    EXPECT_EQ(DefaultsRGBICMFile(), own.fileName());
    // Removed before the restart below, so that the user's folder offers no sRGB profile when the
    // start looks for one.
    QDir(ICMFolder).removeRecursively();
    WriteToRegistry(QStringLiteral("ICM"), QStringLiteral("AdobeFileName"), Variant(QStringLiteral("/x/adobe.icc")));
    FinalizeDataModel();
    InitializeDataModel();
    EXPECT_EQ(AdobeICMFile, "/x/adobe.icc");
    WriteToRegistry(QStringLiteral("ICM"), QStringLiteral("AdobeFileName"), Variant(DefaultAdobeICMFile()));
}

// Checks the switches after a start, then changes a stored setting and goes through end and start
// separately, so that the state between the two can be seen: the lists are empty until
// InitializeDataModel fills them again.
TEST_F(FileTypes, UnitStartSetsTheSwitchesAndTheEndClearsTheLists)
{
    EXPECT_FALSE(AllowRAWMetaWriting);
    EXPECT_FALSE(DoBreak);
    EXPECT_TRUE(RecursiveFolderLoad);
    EXPECT_FALSE(ModelSaving());
    EXPECT_FALSE(ModelLoading());
    WriteToRegistry(QString(), QStringLiteral("RecursiveFolderLoad"), Variant(0));
    FinalizeDataModel();
    EXPECT_TRUE(UnSaveableExtentions.isEmpty());
    EXPECT_TRUE(EffectNames[efNone].isEmpty());
    InitializeDataModel();
    EXPECT_FALSE(RecursiveFolderLoad);
    WriteToRegistry(QString(), QStringLiteral("RecursiveFolderLoad"), Variant(1));
    // The lock is re-entrant.
    const std::lock_guard lock(ImageCritical());
    // Called while this thread already holds the lock. If the lock could not be taken again by its
    // owner, a call that takes it too would hang here rather than fail.
    EXPECT_TRUE(IsSupportedImageFile(QStringLiteral("a.jpg")));
}

// ---- The embedded-JPEG scan ---------------------------------------------------------------------------------

namespace {

// Filler bytes that hold no JPEG marker.
QByteArray Filler(int Size) { return QByteArray(Size, '\x11'); }

// A JPEG padded with a comment segment to about Size bytes.
QByteArray PaddedJpeg(int Width, int Height, int Size)
{
    // The 4 bytes taken off are the segment's marker and length field. With one segment the result
    // is exactly Size bytes; each further segment adds 4 more. A Size too small for any padding
    // returns the picture as it was.
    QByteArray jpeg = sample::SampleJpeg(Width, Height);
    const int pad = std::max(0, Size - int(jpeg.size()) - 4);
    QByteArray segment("\xFF\xFE", 2);
    int left = pad;
    while (left > 0) {
        // A segment's length field has 16 bits and counts its own two bytes, so the content is
        // split well below 65,535. A full piece of 65000 stores 65002, written high byte first as
        // FD EA.
        const int n = std::min(left, 65000);
        segment.append(char((n + 2) >> 8)).append(char((n + 2) & 0xFF)).append(QByteArray(n, 'c'));
        left -= n;
        if (left > 0) segment.append("\xFF\xFE", 2);
    }
    // The segment goes in after the two-byte start marker, which has to stay first. Without
    // padding it is left out, since it would then be a bare marker with no length.
    return jpeg.left(2) + (pad ? segment : QByteArray()) + jpeg.mid(2);
}

// What one scan answered. Width is taken from the decoded picture, so it tells which of several
// JPEGs was loaded, not merely where one was found.
struct TScan {
    bool Found;
    int64_t Start, End;
    int Width;
};

// Runs one scan over its own buffer and graphic, so calls on several threads share nothing but the
// input bytes. The offsets begin at 99 so that one left unset cannot pass for the 0 that a JPEG at
// the very beginning must give.
TScan Scan(const QByteArray& Data, int64_t MinPixels, bool Backwards, int64_t MinSize, int64_t MaxSize)
{
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    TDibGraphic graphic;
    int64_t start = 99, end = 99;
    const bool found = FindJpegInStream(buffer, start, end, &graphic, MinPixels, Backwards, MinSize, MaxSize);
    return {found, start, end, graphic.Width()};
}

}  // namespace

TEST_F(FileTypes, FindJpegInStreamCases)
{
    // The padded sizes lie on either side of the 51,200 bytes used as a bound below: this one has
    // 40,960 bytes and the large one 61,440.
    const QByteArray big = PaddedJpeg(40, 30, 40 * 1024);      // about 40 KB
    const QByteArray small = sample::SampleJpeg(8, 6);
    const QByteArray large = PaddedJpeg(64, 48, 60 * 1024);    // above 51,200 bytes
    // Cuts off the two-byte end marker, leaving a picture whose end can only be the end of the
    // data.
    const QByteArray noEnd = small.left(small.size() - 2);
    const qsizetype mb = 1 << 20;
    // End is one past the JPEG's last byte, and -1 switches a size bound off. In the second row
    // the 40,960 bytes at 1,048,576 are too few, so after 10 filler bytes the next picture is
    // taken from 1,089,546 to 1,150,986. The pixel minimum must be exceeded, not just met: 8 x 6
    // is 48 and fails a minimum of 48, while 40 x 30 is 1,200 and passes.
    const struct {
        const char* Case;
        QByteArray Data;
        int64_t MinPixels;
        bool Backwards;
        int64_t MinSize, MaxSize;
        bool Found;
        int64_t Start, End;
        int Width;
    } cases[] = {
        {"40 KB after 1 MB, no bounds", Filler(mb) + big + Filler(100), 0, false, -1, -1, true, mb, mb + big.size(), 40},
        {"too small for the minimum size, the next one is taken", Filler(mb) + big + Filler(10) + large, 0, false,
         51200, -1, true, mb + big.size() + 10, mb + big.size() + 10 + large.size(), 64},
        {"too small for the minimum size, nothing after it", Filler(mb) + big, 0, false, 51200, -1, false, 0, 0, 0},
        {"above the maximum size", Filler(10) + large, 0, false, -1, 51200, false, 0, 0, 0},
        {"no end marker reaches the end", Filler(10) + noEnd, 0, false, -1, -1, true, 10, 10 + noEnd.size(), 8},
        {"too few pixels, the next is taken", small + big, 48, false, -1, -1, true, small.size(), small.size() + big.size(), 40},
        {"a broken candidate is skipped", Filler(5) + QByteArray("\xFF\xD8\xFF\x00junk\xFF\xD9", 10) + small, 0, false,
         -1, -1, true, 15, 15 + small.size(), 8},
        {"no JPEG", Filler(5000), 0, false, -1, -1, false, 0, 0, 0},
        {"empty", QByteArray(), 0, false, -1, -1, false, 0, 0, 0},
        {"backwards takes the last", small + Filler(10) + big, 0, true, -1, -1, true, small.size() + 10,
         small.size() + 10 + big.size(), 40},
        {"backwards steps before a rejected one", small + Filler(10) + big, 0, true, -1, 1000, true, 0, small.size(), 8},
        {"backwards finds nothing", Filler(100), 0, true, -1, -1, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TScan r = Scan(c.Data, c.MinPixels, c.Backwards, c.MinSize, c.MaxSize);
        EXPECT_EQ(r.Found, c.Found) << c.Case;
        // Offsets and width are compared only for a hit; the zeros in the rows without one are
        // placeholders.
        if (!c.Found) continue;
        EXPECT_EQ(r.Start, c.Start) << c.Case;
        EXPECT_EQ(r.End, c.End) << c.Case;
        EXPECT_EQ(r.Width, c.Width) << c.Case;
    }
}

TEST_F(FileTypes, FindJpegInStreamFindsAPictureRightAfterARejectedOne)
{
    const QByteArray small = sample::SampleJpeg(8, 6);
    const QByteArray big = sample::SampleJpeg(40, 30);
    // The pictures touch with no filler between them. After turning down the first for its 48
    // pixels, the scan has to go on at the byte right behind it; resuming any later would miss the
    // second one's start marker.
    const TScan r = Scan(small + big, 48, false, -1, -1);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Start, small.size());
    EXPECT_EQ(r.Width, 40);
}

TEST_F(FileTypes, FindJpegInStreamFromFourThreadsAtOnce)
{
    // The small picture is turned down on the way to the padded one, so each scan goes through a
    // rejection as well as a hit. The padded one closes the data, which is why its end must equal
    // the data's size.
    const QByteArray data = Filler(300000) + sample::SampleJpeg(8, 6) + Filler(1000) + PaddedJpeg(40, 30, 20000);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The threads only count their good results, in an atomic, and the check is made once
            // after all have been joined: 4 threads with 5 scans each give 20.
            for (int i = 0; i < 5; ++i) {
                const TScan r = Scan(data, 48, false, -1, -1);
                if (r.Found && r.Width == 40 && r.End == data.size()) ++good;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 20);
}

}  // namespace brs::test
