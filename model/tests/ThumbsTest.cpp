// The image record's thumbnails: the embedded, side-file, offline and full-image sources, the reader path,
// orientation against ImageMagick, the EXIF thumbnail rebuild and the lossless turn against exiftool and
// jpegtran, the web files and their names, and reader threads against a serial run.
#include "ExifTestSupport.h"

#include "foundation/system/omPublic_File.h"
#include "setup/uPublic.h"
#include "setup/uResources.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/tests/LayeredFileBuilders.h"
#include "foundation/settings/omPublic.h"

#include <QDir>

#include <atomic>
#include <thread>

namespace brs::test {

namespace {

// A solid colour that marks the prepared thumbnails. The pictures they are attached to look
// different, so the colour of a result tells which source it was made from.
constexpr TRgb Green = MakeRgb(0, 200, 0);

// The bounds are wide because JPEG is lossy: 200 may drop to 151 and the two zero channels may
// rise to 59 before the colour no longer counts as green.
bool IsGreen(TRgb c) { return c.Green > 150 && c.Red < 60 && c.Blue < 60; }

// A picture as ImageMagick sees a file after its options, as a graphic (through binary PPM).
std::unique_ptr<TDibGraphic> MagickPicture(const QString& File, const QStringList& Options)
{
    const QString convert = testing::Tool("convert");
    EXPECT_FALSE(convert.isEmpty()) << "ImageMagick is not installed";
    // The options stand between input and output because convert applies them in the order given.
    // "ppm:-" sends the picture to standard output, which is where r.Out comes from.
    const testing::TToolResult r = testing::RunTool(convert, QStringList{File} + Options + QStringList{"ppm:-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return PpmPicture(r.Out);
}

TOwnedPtr<TResizeSettings> BoxSettings(int Size)
{
    TOwnedPtr<TResizeSettings> s(NewObject<TResizeSettings>(nullptr));
    // Reset comes before the size is set, so that Width and Height hold the wanted values
    // afterwards. Both get the same number: a picture is fitted into a square box and keeps its
    // proportions, so 400 x 300 in a box of 120 gives 120 x 90.
    s->Reset();
    s->Width = Size;
    s->Height = Size;
    return s;
}

}  // namespace

// ---- Names --------------------------------------------------------------------------------------------------

TEST_F(ExifTest, ThumbAndImageFileNames)
{
    const QString web = Path("web/");
    QDir().mkpath(web);
    // The source folder is dropped, a space in the name becomes an underscore, and ".jpg" is added
    // behind the old extension. A name that already ends in .jpg, in whatever case, is left alone;
    // .jpeg does not count as such and becomes a.jpeg.jpg.
    const struct {
        const char* File;
        bool Unique;
        const char* Expected;
    } cases[] = {
        {"img/p.tif", false, "t_p.tif.jpg"},
        {"img/a.JPG", false, "t_a.JPG"},
        {"img/a.jpeg", false, "t_a.jpeg.jpg"},
        {"img/my pic.png", false, "t_my_pic.png.jpg"},
        {"img/noext", false, "t_noext.jpg"},
    };
    for (const auto& c : cases) {
        auto item = RecordFor(Path(QString::fromLatin1(c.File)));
        EXPECT_EQ(item->_BuildThumbFileName(web + "t_", c.Unique), web + QString::fromLatin1(c.Expected)) << c.File;
        EXPECT_EQ(item->_BuildImageFileName(web + "t_"), web + QString::fromLatin1(c.Expected)) << c.File;
    }
    auto tif = RecordFor(Path("img/p.tif"));
    WriteBytes(web + "t_p.tif.jpg", "taken");
    // The number goes before the last extension, so p.tif.jpg becomes p.tif(1).jpg, and it rises
    // until a free name is found. Without the unique flag the taken name is returned, and a file
    // stored under it would be overwritten.
    EXPECT_EQ(tif->_BuildThumbFileName(web + "t_", true), web + "t_p.tif(1).jpg");
    EXPECT_EQ(tif->_BuildThumbFileName(web + "t_", false), web + "t_p.tif.jpg");
    WriteBytes(web + "t_p.tif(1).jpg", "taken");
    EXPECT_EQ(tif->_BuildThumbFileName(web + "t_", true), web + "t_p.tif(2).jpg");
    // The folder part of the prefix is kept as it is.
    EXPECT_EQ(RecordFor(Path("x.png"))->_BuildImageFileName(Path("a b/")), Path("a b/x.png.jpg"));
}

TEST_F(ExifTest, OfflineThumbFileNameFollowsTheStorageLevel)
{
    // Both settings are globals shared with the other tests, so they are put back at the end. The
    // loop uses EXPECT and not ASSERT, since a failed ASSERT would return before that.
    const QString saved = CatalogDir;
    const int level = CatalogThumbStorageLevel;
    auto item = RecordFor(Path("a.jpg"));
    item->SetGUID(QStringLiteral("{0F1E2D3C-0000-0000-0000-000000000000}"));
    // The level is the number of leading characters of the GUID that name the subfolder, and the
    // brace counts as one: 3 gives "{0F" and 5 gives "{0F1E". Level 0 gives an empty folder name
    // and thus the double slash. A slash at the end of the catalog folder is not doubled.
    const struct {
        const char* Dir;
        int Level;
        const char* Expected;
    } cases[] = {
        {"/cat", 3, "/cat/Thumbs/{0F/{0F1E2D3C-0000-0000-0000-000000000000}.thm"},
        {"/cat/", 3, "/cat/Thumbs/{0F/{0F1E2D3C-0000-0000-0000-000000000000}.thm"},
        {"/cat", 5, "/cat/Thumbs/{0F1E/{0F1E2D3C-0000-0000-0000-000000000000}.thm"},
        {"/cat", 0, "/cat/Thumbs//{0F1E2D3C-0000-0000-0000-000000000000}.thm"},
    };
    for (const auto& c : cases) {
        CatalogDir = QString::fromLatin1(c.Dir);
        CatalogThumbStorageLevel = c.Level;
        EXPECT_EQ(item->OfflineThumbFileName(), QString::fromLatin1(c.Expected)) << c.Dir << " " << c.Level;
    }
    CatalogDir = saved;
    CatalogThumbStorageLevel = level;
}

// ---- Sources of the stored thumbnail -------------------------------------------------------------------------

TEST_F(ExifTest, EmbeddedThumbnailOrFullImageBySize)
{
    const QString thumb = WriteBytes(Path("thumb.jpg"), SolidJpeg(160, 120, Green));
    // The picture has sides of 3:2 and the thumbnail 4:3, so the size of a result already tells
    // its source, and the green centre confirms it.
    const QString file = MakeTaggedJpeg(Path("big.jpg"), 3000, 2000,
                                        {"-Make=Velkin", "-FNumber=4", "-ExifImageWidth=3000", "-ExifImageHeight=2000"});
    // With "<=" exiftool takes the value of the tag from the named file instead of from the
    // argument itself.
    SetTags(file, {"-ThumbnailImage<=" + thumb});
    const struct {
        int Size;
        QSize Expected;
        bool FromExif;
    } cases[] = {{160, {160, 120}, true}, {120, {120, 90}, true}, {400, {400, 267}, false}};
    for (const auto& c : cases) {
        auto item = RecordFor(file);
        ASSERT_TRUE(item->DefineImage(QString(), true, c.Size, true, false, false)) << c.Size;
        const auto shown = DecodedJpeg(item->ThumbStream);
        EXPECT_EQ(QSize(shown->Width(), shown->Height()), c.Expected) << c.Size;
        EXPECT_EQ(IsGreen(shown->GetRGB(shown->Width() / 2, shown->Height() / 2)), c.FromExif) << c.Size;
        // The picture may be loaded to make the thumbnail, but the record must not hold on to it:
        // with many records in a list the decoded pixels would add up.
        EXPECT_TRUE(item->Graphic()->IsEmpty()) << "released again";
        EXPECT_EQ(item->ImageSize, QStringLiteral("3000x2000")) << c.Size;
    }
    // The reader takes the embedded thumbnail as it is.
    auto reader = RecordFor(file);
    ASSERT_TRUE(reader->ReaderDefineImage(QString(), true, 160, 0, 0, true, false));
    const auto fromReader = DecodedJpeg(reader->ThumbStream);
    EXPECT_EQ(QSize(fromReader->Width(), fromReader->Height()), QSize(160, 120));
    EXPECT_TRUE(IsGreen(fromReader->GetRGB(80, 60)));
}

TEST_F(ExifTest, SmallPicturesAreNotEnlargedAndMissingFilesGetACross)
{
    const QString small = WriteBytes(Path("small.jpg"), JpegBytes(100, 80));
    auto a = RecordFor(small);
    ASSERT_TRUE(a->ReaderDefineImage(QString(), true, 160, 0, 0, true, false));
    EXPECT_EQ(JpegSize(a->ThumbStream), QSize(100, 80));
    auto b = RecordFor(small);
    ASSERT_TRUE(b->DefineImage(QString(), true, 160, true, false, true));
    EXPECT_EQ(JpegSize(b->ThumbStream), QSize(100, 80));
    EXPECT_EQ(b->ImageSize, QStringLiteral("100x80"));

    auto missing = RecordFor(Path("gone.jpg"));
    // The two ways differ for a missing file. The reader answers true and leaves a drawn cross as
    // the thumbnail, while DefineImage further down answers false.
    ASSERT_TRUE(missing->ReaderDefineImage(QString(), true, 120, 0, 0, true, false));
    const auto cross = DecodedJpeg(missing->ThumbStream);
    ASSERT_EQ(QSize(cross->Width(), cross->Height()), QSize(120, 120));
    // The samples lie near both ends and at the middle of each diagonal, for example (20, 20) and
    // (99, 20). The red bound is loose because JPEG blurs the edges of the lines.
    for (int i : {20, 60, 100}) {
        const TRgb onDiagonal = cross->GetRGB(i, i), onOther = cross->GetRGB(119 - i, i);
        EXPECT_GT(onDiagonal.Red, 180) << i;
        EXPECT_LT(onDiagonal.Green, 90) << i;
        EXPECT_GT(onOther.Red, 180) << i;
    }
    // In row 60 both diagonals pass near column 60, so column 100 is about 40 pixels away from
    // either and must show the background.
    EXPECT_GT(cross->GetRGB(100, 60).Green, 200) << "white away from the cross";
    EXPECT_FALSE(RecordFor(Path("gone.jpg"))->DefineImage(QString(), true, 120, true, false, true));
    EXPECT_TRUE(RecordFor(Path("gone.jpg"))->ReaderDefineImage(QString(), false, 120, 0, 0, true, false))
        << "without a thumbnail there is nothing to fail";
}

TEST_F(ExifTest, ReaderDecodesJpegsAtAReducedScaleButKeepsTheFileSize)
{
    const QString file = WriteBytes(Path("plain.jpg"), JpegBytes(2400, 1600));
    auto item = RecordFor(file);
    ASSERT_TRUE(item->ReaderDefineImage(QString(), true, 160, 0, 0, true, false));
    // 1600 * 160 / 2400 = 106.7, rounded to 107. ImageSize has to come from the file's own
    // dimensions: taken from the reduced decode, it would report a smaller picture than the one on
    // disk.
    EXPECT_EQ(JpegSize(item->ThumbStream), QSize(160, 107));
    EXPECT_EQ(item->ImageSize, QStringLiteral("2400x1600"));
    // The picture matches a full decode shrunk the same way.
    auto full = DecodedJpeg(ReadBytes(file));
    auto settings = BoxSettings(160);
    ResizeGraphic(full.get(), *settings);
    // The results cannot be equal byte for byte, since one was reduced while decoding and
    // compressed once more. A mean difference below 4 allows for that but not for a shifted or
    // wrongly scaled picture.
    EXPECT_LT(MeanDifference(*DecodedJpeg(item->ThumbStream), *full), 4.0);
}

TEST_F(ExifTest, ReaderTakesTheLayeredFilesPreview)
{
    testing::TPspFile f;  // the data model's start registers the format
    f.Width = 3;
    f.Height = 2;
    // Each channel carries 6 bytes, one for each of the 3 x 2 pixels.
    f.Layers = {{0, {{1, QByteArray(6, 10)}, {2, QByteArray(6, 20)}, {3, QByteArray(6, 30)}}}};
    const QString layersOnly = WriteBytes(Path("plain.pspimage"), f.Bytes());
    // The same builder makes both files. The preview is added after the first one has been
    // written, so the preview is the only thing that differs in the second.
    f.ExtraBlock = JpegBytes(240, 162);
    const QString withPreview = WriteBytes(Path("preview.pspimage"), f.Bytes());
    const struct {
        QString File;
        // The 240 x 162 preview shrinks to 160 x 108, as 162 * 160 / 240 = 108. Without a preview
        // the layers give the 3 x 2 picture, which is not enlarged.
        QSize Thumb;
    } cases[] = {{withPreview, QSize(160, 108)}, {layersOnly, QSize(3, 2)}};
    for (const auto& c : cases) {
        auto item = RecordFor(c.File);
        ASSERT_TRUE(item->ReaderDefineImage(QString(), true, 160, 0, 0, true, false)) << c.File.toStdString();
        EXPECT_EQ(JpegSize(item->ThumbStream), c.Thumb) << c.File.toStdString();
    }
}

TEST_F(ExifTest, SideFileAndOfflineCopyAreUsed)
{
    // The content cannot be decoded as an image, so a green result of 80 x 60 can come only from
    // the .THM file with the same base name.
    const QString raw = WriteBytes(Path("cam.crw"), "not readable here");
    WriteBytes(Path("cam.THM"), SolidJpeg(160, 120, Green));
    auto item = RecordFor(raw);
    ASSERT_TRUE(item->ReaderDefineImage(QString(), true, 80, 0, 0, true, false));
    const auto shown = DecodedJpeg(item->ThumbStream);
    EXPECT_EQ(QSize(shown->Width(), shown->Height()), QSize(80, 60));
    EXPECT_TRUE(IsGreen(shown->GetRGB(40, 30)));

    // The offline copy is used as it is, without shrinking.
    const QString saved = CatalogDir;
    // The folder has to be set before OfflineThumbFileName is called, because the path is built
    // from it. The subfolder named after the GUID is created as well, since WriteBytes needs it to
    // exist.
    CatalogDir = Path("catalog");
    const QString plain = WriteBytes(Path("p.jpg"), JpegBytes(640, 480));
    auto offline = RecordFor(plain);
    offline->SetGUID(QStringLiteral("{12345678-0000-0000-0000-000000000000}"));
    QDir().mkpath(QFileInfo(offline->OfflineThumbFileName()).path());
    WriteBytes(offline->OfflineThumbFileName(), SolidJpeg(200, 150, Green));
    // The last argument asks for the offline copy. It comes back at 200 x 150 although the box is
    // 100; with false, the 640 x 480 file is shrunk to 100 x 75.
    ASSERT_TRUE(offline->ReaderDefineImage(QString(), true, 100, 0, 0, true, true));
    EXPECT_EQ(JpegSize(offline->ThumbStream), QSize(200, 150));
    ASSERT_TRUE(offline->ReaderDefineImage(QString(), true, 100, 0, 0, true, false));
    EXPECT_EQ(JpegSize(offline->ThumbStream), QSize(100, 75)) << "not asked for: the file itself";
    CatalogDir = saved;
}

TEST_F(ExifTest, DamagedSourcesGiveFalseOrACrossNeverAnException)
{
    const QString thumb = WriteBytes(Path("thumb.jpg"), SolidJpeg(160, 120, Green));
    const QString withThumb = MakeTaggedJpeg(Path("w.jpg"), 320, 240, {"-Make=Velkin", "-FNumber=4"});
    SetTags(withThumb, {"-ThumbnailImage<=" + thumb});
    QByteArray bytes = ReadBytes(withThumb);
    // The search starts at 4 to pass over the start marker of the file itself, so it finds the one
    // of the embedded thumbnail. Only 400 bytes from there on are overwritten, and the main
    // picture stays decodable.
    const qsizetype at = bytes.indexOf(QByteArray("\xFF\xD8\xFF", 3), 4);
    for (qsizetype i = at; i < at + 400; ++i) bytes[i] = '\x22';
    const QString damagedThumb = WriteBytes(Path("dt.jpg"), bytes);
    const QString garbageSide = WriteBytes(Path("g.crw"), "raw");
    WriteBytes(Path("g.thm"), "garbage");
    const QString truncated = WriteBytes(Path("t.jpg"), JpegBytes(320, 240).left(300));
    const QString garbage = WriteBytes(Path("x.jpg"), QByteArray(500, 'x'));
    for (const QString& file : {damagedThumb, garbageSide, truncated, garbage}) {
        const QByteArray before = ReadBytes(file);
        auto reader = RecordFor(file);
        // The answer is not checked, because a failure may end in false or in a cross. What counts
        // is that no exception leaves the call, that a thumbnail, if one was made, can be read,
        // and that the source file keeps its bytes.
        EXPECT_NO_THROW(reader->ReaderDefineImage(QString(), true, 100, 0, 0, true, false)) << file.toStdString();
        auto define = RecordFor(file);
        EXPECT_NO_THROW(define->DefineImage(QString(), true, 100, true, false, true)) << file.toStdString();
        for (const QByteArray& made : {reader->ThumbStream, define->ThumbStream}) {
            if (!made.isEmpty()) {
                EXPECT_FALSE(JpegSize(made).isEmpty()) << file.toStdString();
            }
        }
        EXPECT_EQ(ReadBytes(file), before) << "never written: " << file.toStdString();
    }
}

TEST_F(ExifTest, NefFilesNeverUseTheirEmbeddedThumbnail)
{
    const QString thumb = WriteBytes(Path("thumb.jpg"), SolidJpeg(160, 120, Green));
    const QString jpeg = MakeTaggedJpeg(Path("n.jpg"), 640, 480, {"-Make=NIKON", "-FNumber=4"});
    SetTags(jpeg, {"-ThumbnailImage<=" + thumb});
    const QString nef = Path("n.NEF");
    // The copy has the same bytes and tags as the JPEG, so the different results below can come
    // only from the file name.
    QFile::copy(jpeg, nef);
    auto item = RecordFor(nef);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    item->CreateSmall(&stream, BoxSettings(160).get(), false, true, false, false);
    ASSERT_FALSE(stream.data().isEmpty());
    const auto shown = DecodedJpeg(stream.data());
    EXPECT_FALSE(IsGreen(shown->GetRGB(shown->Width() / 2, shown->Height() / 2)));
    // The same bytes under a JPEG name take the embedded thumbnail.
    QBuffer other;
    other.open(QIODevice::ReadWrite);
    EXPECT_TRUE(RecordFor(jpeg)->CreateSmall(&other, BoxSettings(160).get(), false, true, false, false));
    EXPECT_TRUE(IsGreen(DecodedJpeg(other.data())->GetRGB(80, 60)));
}

TEST_F(ExifTest, ThumbnailFromAGraphicSquareAndModelQuality)
{
    TDibGraphic grey;  // not true colour: drawn onto a true-colour picture first
    grey.NewImage(300, 200, ifGray256, nullptr, 72, 72);
    // The pattern varies from pixel to pixel, so that the JPEG size depends clearly on the
    // quality. A plain surface would compress to much the same size at each setting and the
    // comparisons at the end would say little.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) grey.SetPaletteIndex(x, y, (x * 7 + y * 3) % 256);
    auto item = RecordFor(Path("g.png"));
    const struct {
        bool Square;
        int Quality;  // 0: outside a model
        QSize Expected;
    } cases[] = {{false, 0, {120, 80}}, {true, 0, {120, 120}}, {false, 20, {120, 80}}, {false, 100, {120, 80}}};
    TOwnedPtr<TOptions> options(NewObject<TOptions>(nullptr));
    QMap<int, qsizetype> sizes;
    for (const auto& c : cases) {
        const int quality = c.Quality;
        ImageItemHooks().ImageModel = [quality](const TImageItem&) {
            // The pointer stands for a model that does not exist and must not be dereferenced. It
            // only has to differ from null: the ModelOptions hook ignores its argument and returns
            // the local options.
            return quality ? reinterpret_cast<TImageModel*>(uintptr_t(1)) : nullptr;
        };
        options->ThumbQuality = quality;
        ImageItemHooks().ModelOptions = [&](const TImageModel*) { return options.get(); };
        QFile target(Path("thumb.jpg"));
        ASSERT_TRUE(target.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // The stale bytes are far more than a small thumbnail needs and leave the position at the
        // end. If the store did not empty the file, the JPEG would not be at its start and the
        // sizes compared below would be wrong.
        target.write(QByteArray(100000, 'x'));  // emptied first
        item->StoreThumbFromGraphic(&grey, BoxSettings(120).get(), &target, c.Square, true);
        target.close();
        const QByteArray bytes = ReadBytes(Path("thumb.jpg"));
        EXPECT_EQ(JpegSize(bytes), c.Expected) << c.Square << " " << c.Quality;
        if (!c.Square) sizes[c.Quality] = bytes.size();
    }
    // Three stores of the same picture are compared: quality 20 gives the smallest file, no model
    // comes between, and 100 gives the largest. The square ones are left out, as their different
    // area would blur the comparison.
    EXPECT_LT(sizes[20], sizes[0]) << "the model's ThumbQuality is used";
    EXPECT_LT(sizes[0], sizes[100]) << "80 outside a model";
    // Nothing for an empty box or an empty picture.
    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    untouched.write("kept");
    // A box of size 0 and a picture without pixels both return before the target is emptied, so
    // what it held is still there.
    item->StoreThumbFromGraphic(&grey, BoxSettings(0).get(), &untouched, false, false);
    TDibGraphic empty;
    item->StoreThumbFromGraphic(&empty, BoxSettings(120).get(), &untouched, false, false);
    EXPECT_EQ(untouched.data(), QByteArray("kept"));
}

// ---- Orientation -----------------------------------------------------------------------------------------------

TEST_F(ExifTest, ThumbnailsComeOutUprightLikeImageMagick)
{
    // With an Exif sub-directory (FNumber), and with the orientation in a main directory alone.
    const struct {
        int Orientation;
        bool SubDirectory;
    } cases[] = {{1, true}, {3, true}, {6, true}, {8, true}, {6, false}, {8, false}, {3, false}};
    for (const auto& c : cases) {
        const int orientation = c.Orientation;
        SCOPED_TRACE(c.SubDirectory ? "with an Exif sub-directory" : "a main directory alone");
        QStringList tags = {QStringLiteral("-Orientation=%1").arg(orientation)};
        // FNumber belongs to the Exif sub-directory, so writing it makes exiftool create one.
        // Without it the orientation stands in the main directory alone.
        if (c.SubDirectory) tags << "-FNumber=4";
        // The flag is part of the name so that cases with the same orientation get files of their
        // own, such as o61.jpg and o60.jpg.
        const QString file = MakeTaggedJpeg(Path(QStringLiteral("o%1%2.jpg").arg(orientation).arg(c.SubDirectory)), 320,
                                            240, tags);
        const auto expected = MagickPicture(file, {"-auto-orient", "-thumbnail", "160x160"});
        ASSERT_TRUE(expected) << orientation;
        auto reader = RecordFor(file);
        ASSERT_TRUE(reader->ReaderDefineImage(QString(), true, 160, 0, 0, true, false));
        // The bound of 6 allows for another resampling method and for JPEG loss; the comparison
        // picture has been turned upright by ImageMagick first.
        EXPECT_LT(MeanDifference(*DecodedJpeg(reader->ThumbStream), *expected), 6.0) << "reader " << orientation;
        auto defined = RecordFor(file);
        ASSERT_TRUE(defined->DefineImage(QString(), true, 160, true, false, true));
        EXPECT_LT(MeanDifference(*DecodedJpeg(defined->ThumbStream), *expected), 6.0) << "define " << orientation;
    }
}

TEST_F(ExifTest, ExifThumbnailIsRebuiltFromTheImageInItsStoredOrientation)
{
    // The pixels were never turned: the portrait photo keeps orientation 6, and its thumbnail shows the
    // pixels as stored, so that the tag turns both upright alike.
    const QString file = MakeTaggedJpeg(Path("u.jpg"), 640, 400, {"-Orientation=6", "-FNumber=4"});
    auto item = RecordFor(file);
    item->UpdateExifThumb(true);
    EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), QStringLiteral("6"));
    const QByteArray thumb = Exiftool({"-b", "-ThumbnailImage", file});
    // 640 x 400 in the stored orientation fits as 160 x 100. A thumbnail made from the upright
    // picture would be 100 x 160, and the orientation tag would turn it a second time when shown.
    EXPECT_EQ(JpegSize(thumb), QSize(160, 100));
    EXPECT_GT(DecodedJpeg(thumb)->GetRGB(5, 5).Blue, 200) << "the blue corner stays top left";
    EXPECT_TRUE(item->Graphic()->IsEmpty());
    EXPECT_EQ(JpegSize(ReadBytes(file)), QSize(640, 400)) << "the picture itself is untouched";

    // From the current thumbnail: written back as it is.
    item->UpdateExifThumb(false);
    EXPECT_EQ(JpegSize(Exiftool({"-b", "-ThumbnailImage", file})), QSize(160, 100));
    // Nothing for a file without EXIF.
    const QString plain = WriteBytes(Path("plain.jpg"), JpegBytes(64, 48));
    const QByteArray before = ReadBytes(plain);
    RecordFor(plain)->UpdateExifThumb(true);
    EXPECT_EQ(ReadBytes(plain), before);

    // A record turned upright when it was opened still gives the thumbnail of the file's stored pixels.
    const QString opened = MakeTaggedJpeg(Path("opened.jpg"), 640, 400, {"-Orientation=6", "-FNumber=4"});
    auto loaded = RecordFor(opened);
    loaded->Load(0, 0);
    loaded->AutoRotateOnExif(false, -1, false, true);
    // The record must really hold the upright picture, 400 wide instead of 640, before the update.
    // Otherwise the 160 x 100 checked below would not show that the turn is left out of the
    // thumbnail.
    ASSERT_EQ(loaded->Graphic()->Width(), 400);
    loaded->UpdateExifThumb(true);
    EXPECT_EQ(TagOf(opened, QStringLiteral("Orientation")), QStringLiteral("6"));
    EXPECT_EQ(JpegSize(Exiftool({"-b", "-ThumbnailImage", opened})), QSize(160, 100));
}

TEST_F(ExifTest, LosslessAutoRotationMatchesJpegtran)
{
    // The angles are clockwise: orientation 6 needs 90 degrees, 8 needs 270 and 3 needs 180.
    const struct {
        int Orientation;
        const char* Rotate;
    } cases[] = {{6, "90"}, {8, "270"}, {3, "180"}};
    for (const auto& c : cases) {
        const QString file = MakeTaggedJpeg(Path(QStringLiteral("l%1.jpg").arg(c.Orientation)), 320, 240,
                                            {QStringLiteral("-Orientation=%1").arg(c.Orientation), "-FNumber=4"});
        // jpegtran turns the untagged picture, read from standard input. -trim drops edge blocks
        // that cannot be turned without loss, but 320 and 240 are both multiples of 16, so no row
        // or column is lost.
        const testing::TToolResult peer = testing::RunTool(
            testing::Tool("jpegtran"), {"-copy", "none", "-rotate", QString::fromLatin1(c.Rotate), "-trim"},
            JpegBytes(320, 240));
        ASSERT_EQ(peer.ExitCode, 0) << "jpegtran (libjpeg-turbo-progs) is missing or failed";
        auto item = RecordFor(file);
        item->AutoRotateOnExif(true, -1, false, true);
        EXPECT_EQ(TagOf(file, QStringLiteral("Orientation")), QStringLiteral("1")) << c.Orientation;
        // A difference of exactly 0 is possible only because the coefficients are rearranged.
        // Decoding and compressing again would change at least some pixels.
        EXPECT_EQ(MeanDifference(*DecodedJpeg(ReadBytes(file)), *DecodedJpeg(peer.Out)), 0.0) << c.Orientation;
        EXPECT_TRUE(item->Graphic()->IsEmpty());
        EXPECT_FALSE(item->ThumbStream.isEmpty()) << "the record was defined again";
    }
    // Orientation 1 and a read-only file: nothing happens.
    const QString upright = MakeTaggedJpeg(Path("up.jpg"), 64, 48, {"-Orientation=1", "-FNumber=4"});
    const QByteArray before = ReadBytes(upright);
    RecordFor(upright)->AutoRotateOnExif(true, -1, false, true);
    EXPECT_EQ(ReadBytes(upright), before);
    const QString locked = MakeTaggedJpeg(Path("ro.jpg"), 64, 48, {"-Orientation=6", "-FNumber=4"});
    QFile::setPermissions(locked, QFile::ReadOwner);
    const QByteArray lockedBefore = ReadBytes(locked);
    RecordFor(locked)->AutoRotateOnExif(true, -1, false, true);
    EXPECT_EQ(ReadBytes(locked), lockedBefore);
}

TEST_F(ExifTest, AutoRotationOfATiffRewritesItsPixelsAndOrientation)
{
    const QString tif = Path("turn.tif");
    {
        // The picture is saved untagged first and exiftool adds the tags afterwards, so the
        // orientation describes pixels that have not been turned yet.
        TTiffGraphic g;
        PaintMarked(g, 64, 48);
        g.SaveToFile(tif);
    }
    SetTags(tif, {"-Orientation=6", "-FNumber=4"});
    auto item = RecordFor(tif);
    item->AutoRotateOnExif(true, -1, false, true);
    // Once the pixels are turned the tag has to become 1, or a viewer that honours it would turn
    // the picture again.
    EXPECT_EQ(TagOf(tif, QStringLiteral("Orientation")), QStringLiteral("1")) << "not turned twice when shown";
    EXPECT_EQ(TagOf(tif, QStringLiteral("FNumber")), QStringLiteral("4")) << "the EXIF data is kept";
    TTiffGraphic turned;
    turned.LoadFromFile(tif);
    ASSERT_EQ(QSize(turned.Width(), turned.Height()), QSize(48, 64));
    EXPECT_GT(turned.GetRGB(45, 2).Blue, 200) << "the top-left corner went to the top right";
    EXPECT_TRUE(item->Graphic()->IsEmpty());
}

TEST_F(ExifTest, AutoRotationInMemoryTurnsTheLoadedPicture)
{
    const QString file = MakeTaggedJpeg(Path("m.jpg"), 64, 48, {"-Orientation=6", "-FNumber=4"});
    const QByteArray before = ReadBytes(file);
    auto item = RecordFor(file);
    // Opened in the stored view (the user turned the open-time rotation off).
    WriteToRegistry(QString(), QStringLiteral("AutoRotateOnOpen"), 0);
    item->Load(0, 0);
    DeleteFromRegistry(QString(), QStringLiteral("AutoRotateOnOpen"));
    // This makes sure that Load left the picture as stored. Had it turned the picture already, the
    // size of 48 x 64 below would say nothing about AutoRotateOnExif.
    ASSERT_EQ(item->Graphic()->Width(), 64);
    item->AutoRotateOnExif(false, -1, false, true);
    EXPECT_EQ(QSize(item->Graphic()->Width(), item->Graphic()->Height()), QSize(48, 64));
    EXPECT_GT(item->Graphic()->GetRGB(40, 5).Blue, 200) << "the top-left corner went to the top right";
    EXPECT_EQ(ReadBytes(file), before);
    // Kept unloaded: nothing is loaded for it.
    auto unloaded = RecordFor(file);
    // The third argument keeps an unloaded record unloaded. The call above passed false there, but
    // that record already had its picture in memory.
    unloaded->AutoRotateOnExif(false, -1, true, true);
    EXPECT_TRUE(unloaded->Graphic()->IsEmpty());
}

// ---- Web files --------------------------------------------------------------------------------------------------

TEST_F(ExifTest, WebThumbnailFileWithBackgroundAndUniqueNames)
{
    QDir().mkpath(Path("img"));
    QDir().mkpath(Path("web"));
    const QString file = WriteBytes(Path("img/p.jpg"), JpegBytes(400, 300));
    auto item = RecordFor(file);
    // The size 0 makes StoreThumb use the default width. It writes the 120 back into the settings,
    // so the same object already carries that width in the following calls.
    auto settings = BoxSettings(0);
    QString dimensions;
    const QString written = item->StoreThumb(Path("web/t_"), nullptr, dimensions, settings.get(), nullptr, false,
                                             true, false, clRed, nullptr);
    EXPECT_EQ(written, Path("web/t_p.jpg"));
    EXPECT_EQ(settings->Width, 120) << "ThumbWidth outside a model";
    EXPECT_EQ(dimensions, QStringLiteral("120x90"));
    EXPECT_EQ(JpegSize(ReadBytes(written)), QSize(120, 90));
    EXPECT_TRUE(item->Graphic()->IsEmpty());
    EXPECT_EQ(item->StoreThumb(Path("web/t_"), nullptr, dimensions, settings.get(), nullptr, false, true, false,
                               clRed, nullptr),
              Path("web/t_p(1).jpg"));
    // An empty prefix means that no file is wanted: the name comes back empty and the dimensions
    // are reported as 0x0 instead of keeping the values of the previous call.
    EXPECT_EQ(item->StoreThumb(QString(), nullptr, dimensions, settings.get(), nullptr, false, true, false, clRed,
                               nullptr),
              QString());
    EXPECT_EQ(dimensions, QStringLiteral("0x0"));

    // A square crop, and a larger background picture around the thumbnail.
    auto background = TOwnedPtr<THTMLResource>(NewObject<THTMLResource>(nullptr));
    background->SetExtension(QStringLiteral(".jpg"));
    background->SetData(SolidJpeg(200, 160, Green));
    settings->Width = 100;
    const QString framed = item->StoreThumb(Path("web/b_"), nullptr, dimensions, settings.get(), background.get(),
                                            true, false, false, clRed, nullptr);
    // With a background the reported size is that of the whole picture. The square starts at (200
    // - 100) / 2 = 50 and (160 - 100) / 2 = 30, so (100, 20) still lies above it and (100, 80) is
    // its centre.
    EXPECT_EQ(dimensions, QStringLiteral("200x160"));
    const auto picture = DecodedJpeg(ReadBytes(framed));
    EXPECT_TRUE(IsGreen(picture->GetRGB(10, 10)));
    EXPECT_FALSE(IsGreen(picture->GetRGB(100, 80))) << "the thumbnail in the middle";
    EXPECT_TRUE(IsGreen(picture->GetRGB(100, 20))) << "100 x 100 square at (50, 30)";
}

TEST_F(ExifTest, WebSizeCopies)
{
    const struct {
        int W, H;
        QSize Expected;
        // 4000 x 3000 shrinks to a longer side of 480. 300 x 480 already has that side and keeps
        // its size, while 300 x 200 is below 480 both ways and is set on a square of 480 instead
        // of being enlarged.
        bool Centred;
    } cases[] = {{4000, 3000, {480, 360}, false}, {300, 200, {480, 480}, true}, {300, 480, {300, 480}, false}};
    for (const auto& c : cases) {
        // The last two cases share the name s300.jpg, so the third replaces the source and the
        // copy of the second. The name expected below has no number, because a web copy replaces
        // an older one.
        const QString file = WriteBytes(Path(QStringLiteral("s%1.jpg").arg(c.W)), JpegBytes(c.W, c.H));
        auto item = RecordFor(file);
        auto settings = BoxSettings(-1);
        QString dimensions;
        const QString written = item->StoreSmallImage(Path("out"), nullptr, dimensions, settings.get(), nullptr, 0, 0,
                                                      0, false, false, false, clRed, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, false);
        EXPECT_EQ(written, Path(QStringLiteral("out/s%1.jpg").arg(c.W)));
        const auto picture = DecodedJpeg(ReadBytes(written));
        EXPECT_EQ(QSize(picture->Width(), picture->Height()), c.Expected) << c.W;
        EXPECT_EQ(dimensions, QStringLiteral("%1x%2").arg(c.Expected.width()).arg(c.Expected.height()));
        if (c.Centred) {
            // 300 x 200 centred on the red square: rows 0..139 and 340..479 are background.
            const TRgb top = picture->GetRGB(240, 60), middle = picture->GetRGB(240, 240);
            EXPECT_GT(top.Red, 200) << "background";
            EXPECT_LT(top.Green, 50);
            EXPECT_GT(middle.Green, 60) << "the picture";
            // Column 0 belongs to the outline. Its red is darker than the 200 and more found
            // inside the background.
            const TRgb edge = picture->GetRGB(0, 60);
            EXPECT_LT(edge.Red, 140) << "the outline of the background rectangle";
        }
        EXPECT_TRUE(item->Graphic()->IsEmpty());
    }
}

TEST_F(ExifTest, WebCopiesAreNeverWrittenOverThePictureItself)
{
    const QString file = WriteBytes(Path("self.jpg"), JpegBytes(320, 200));
    const QByteArray before = ReadBytes(file);
    auto item = RecordFor(file);
    QString dimensions;
    auto small = BoxSettings(-1);
    // The target folder is the one the picture lies in, so the copy would get the name self.jpg as
    // well. The call has to raise before anything is opened for writing.
    EXPECT_THROW(item->StoreSmallImage(Scratch.path(), nullptr, dimensions, small.get(), nullptr, 0, 0, 0, false, false,
                                       false, clRed, nullptr, nullptr, nullptr, nullptr, nullptr, false),
                 Exception);
    auto thumb = BoxSettings(100);
    // The unique flag is false on purpose: with true, the taken name would be passed over and
    // there would be no clash to refuse.
    EXPECT_THROW(item->StoreThumb(Scratch.path() + QLatin1Char('/'), nullptr, dimensions, thumb.get(), nullptr, false,
                                  false, false, clRed, nullptr),
                 Exception);
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(WebOverlay, PlacementTable)
{
    // Offsets of 5 and 7 are kept from the chosen edges: right is 200 - 20 - 5 = 175 and bottom is
    // 100 - 10 - 7 = 83. A centred axis ignores its offset, as (200 - 20) / 2 = 90. Values outside
    // 0 to 6 are placed like 0.
    const QSize image(200, 100), overlay(20, 10);
    const struct {
        int Placement;
        QPoint Expected;
    } cases[] = {{0, {5, 7}},  {1, {5, 83}}, {2, {175, 7}}, {3, {175, 83}}, {4, {90, 45}},
                 {5, {90, 7}}, {6, {90, 83}}, {7, {5, 7}},  {-1, {5, 7}}};
    for (const auto& c : cases) EXPECT_EQ(OverlayPosition(c.Placement, 5, 7, image, overlay), c.Expected) << c.Placement;
    EXPECT_EQ(OverlayPosition(4, 0, 0, QSize(5, 5), QSize(2, 2)), QPoint(2, 2));  // 1.5 rounds to even
}

// ---- Reader threads -----------------------------------------------------------------------------------------------

TEST_F(ExifTest, EightReaderThreadsGetTheSerialResults)
{
    const QString thumb = WriteBytes(Path("thumb.jpg"), SolidJpeg(160, 120, Green));
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        const QString name = Path(QStringLiteral("r%1.jpg").arg(i));
        // The five kinds of source alternate, so that neighbouring indexes, which the threads
        // handle at the same time, take different paths through the reader. Each pass adds one
        // name, so files[i] belongs to case i % 5.
        switch (i % 5) {
        case 0:  // EXIF thumbnail
            if (i == 0) {
                MakeTaggedJpeg(name, 640, 480, {"-Make=Velkin", "-FNumber=4", "-Orientation=6"});
                SetTags(name, {"-ThumbnailImage<=" + thumb});
            } else {
                // Only the first of these files is tagged; the others are copies, which saves
                // running exiftool for each. This works because i = 0 is the first pass and
                // files[0] is already filled.
                QFile::copy(files[0], name);
            }
            break;
        case 1:  // side file
            WriteBytes(Path(QStringLiteral("r%1.crw").arg(i)), "raw");
            WriteBytes(Path(QStringLiteral("r%1.THM").arg(i)), SolidJpeg(80 + i % 7, 60, Green));
            files << Path(QStringLiteral("r%1.crw").arg(i));
            // The continue leaves the pass of the loop and not just the switch. The .crw name was
            // added above, and the .jpg name at the end must not follow it.
            continue;
        case 2:  // full decode
            // The width changes with i, so a result that ended up with the wrong record would show
            // in ImageSize.
            WriteBytes(name, JpegBytes(300 + i, 200));
            break;
        case 3:  // missing
            break;
        default:  // damaged
            WriteBytes(name, JpegBytes(300, 200).left(200 + i));
            break;
        }
        files << name;
    }
    // Each call makes a record of its own, so the threads share no record and only the state
    // behind the records is put to the test.
    auto define = [&](int i) {
        auto item = RecordFor(files[i]);
        item->ReaderDefineImage(QString(), true, 120, 1, 1, true, false);
        return std::make_pair(item->ThumbStream, item->ImageSize);
    };
    // Both vectors get their full size before the threads start. Each thread then writes only to
    // the elements whose index it drew, so nothing is moved in memory and no lock is needed.
    std::vector<std::pair<QByteArray, QString>> serial(files.size()), parallel(files.size());
    for (int i = 0; i < files.size(); ++i) serial[size_t(i)] = define(i);

    // Others saved and renamed on this thread meanwhile.
    const QString other = WriteBytes(Path("other.jpg"), JpegBytes(200, 150));
    std::atomic<int> next{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            // next++ is atomic and gives an index to one thread only. A thread that draws an index
            // past the end stops.
            for (int i = next++; i < files.size(); i = next++) parallel[size_t(i)] = define(i);
        });
    auto saved = RecordFor(other);
    // Loading, saving and renaming go on here while the readers run, so that state shared between
    // writing and reading is used from several threads at once.
    for (int round = 0; round < 10; ++round) {
        saved->Load(0, 0);
        saved->Save(90, 0, QString(), true, true, false, tcLZW);
        saved->Unload();
        const QString renamed = Path(QStringLiteral("other%1.jpg").arg(round));
        ASSERT_TRUE(saved->RenameFile(renamed));
        saved->FileName = renamed;
    }
    // All readers must have finished before the results are compared, and before the locals they
    // capture by reference go out of scope.
    for (std::thread& t : readers) t.join();
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(parallel[size_t(i)].first, serial[size_t(i)].first) << files[i].toStdString();
        EXPECT_EQ(parallel[size_t(i)].second, serial[size_t(i)].second) << files[i].toStdString();
    }
    EXPECT_TRUE(IsGreen(DecodedJpeg(serial[0].first)->GetRGB(40, 60)));
    // The embedded 160 x 120 fits the box as 120 x 90 and is then turned by 90 degrees, which
    // gives 90 x 120.
    EXPECT_EQ(JpegSize(serial[0].first), QSize(90, 120)) << "orientation 6 turns the EXIF thumbnail";
    EXPECT_EQ(JpegSize(serial[3].first), QSize(120, 120)) << "missing: the cross";
}

}  // namespace brs::test
