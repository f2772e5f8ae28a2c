// Frame layers and designs: descriptions, smart colours, copies with their streams, stored masks and
// textures, the frame library's migration (categories, older pictures assembled by hand), fixed identities,
// round trips and damaged libraries.
#include "ModelTestSupport.h"

#include "model/uWallSched_EffectObjects.h"
#include "model/uWallSched_Frames.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>

namespace brs::test {

namespace {

using Frames = DataModelTest;

// A 3 x 2 24-bit BMP file: rows bottom-up, each padded to 12 bytes. Top row red, green, blue; bottom row
// white, black, grey 0x808080.
QByteArray Bmp3x2()
{
    // BMP keeps colours as blue, green, red, so "0000ff" is a red pixel. Three pixels take 9
    // bytes, and the last "000000" of each row is the padding to 12, not a black pixel.
    QByteArray pixels = QByteArray::fromHex("ffffff" "000000" "808080" "000000"    // bottom row (B, G, R)
                                            "0000ff" "00ff00" "ff0000" "000000");  // top row
    QByteArray b = QByteArray::fromHex("424d") ;
    const auto le32 = [&b](quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
    const auto le16 = [&b](quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
    // The file header gives the whole size, 14 + 40 + 24 = 78 bytes, then two reserved words, then
    // the offset of the pixels, 54. The sizes follow from the pixel array, but the width and
    // height in the next header are fixed and must be changed by hand if the pixels change.
    le32(14 + 40 + pixels.size()); le16(0); le16(0); le32(14 + 40);
    // The height of 2 is positive, which tells a BMP reader that the rows run bottom-up; a
    // negative height would turn the picture over.
    le32(40); le32(3); le32(2); le16(1); le16(24); le32(0); le32(pixels.size()); le32(2835); le32(2835); le32(0); le32(0);
    return b + pixels;
}

// The same pixels as ImageMagick's raw RGB, top row first.
const QByteArray Bmp3x2Rgb = QByteArray::fromHex("ff0000" "00ff00" "0000ff" "ffffff" "000000" "808080");

// A 2 x 2 GIF89a with two global colours (red, white) and the pixels red white / white red; the LZW data
// sends a clear code before every two pixels so that all codes stay 3 bits wide: 4 0 1 4 1 0 5.
QByteArray Gif2x2()
{
    // Codes are packed from the lowest bit up. Codes 4, 0 and the low two bits of 1 make 0x44; the
    // rest of 1, then 4, 1 and the low bit of 0 make 0x18; the rest of 0 and the end code 5 make
    // 0x14. Before them stand the minimum code size 2 and the block length 3, so changing a pixel
    // means packing these three bytes again.
    return QByteArray::fromHex("474946383961" "0200" "0200" "80" "00" "00" "ff0000" "ffffff"
                               "2c" "0000" "0000" "0200" "0200" "00" "02" "03" "441814" "00" "3b");
}
const QByteArray Gif2x2Rgb = QByteArray::fromHex("ff0000" "ffffff" "ffffff" "ff0000");

// A picture's "Data" block: the class name, then the data as given (with its count for counted classes).
QByteArray PictureData(const QByteArray& ClassName, const QByteArray& Data, std::optional<quint32> Count)
{
    QByteArray b;
    // The name has a one-byte length in front of it, so it can be at most 255 bytes long.
    b.append(char(ClassName.size())).append(ClassName);
    // The count is passed apart from the data so that a test can make it disagree with the real
    // size or leave it out where the class needs one.
    if (Count) {
        char c[4];
        qToLittleEndian(*Count, c);
        b.append(c, 4);
    }
    return b + Data;
}

// A library whose one design has one layer carrying the given "Data" blocks (none: left out), with the six
// standard categories.
QByteArray LegacyLibrary(const QByteArray& Texture, const QByteArray& Mask)
{
    return ModelStream("TFrameDesignModel", [&](TBytes& b) {
        b.Name("Categories.Strings").Raw({vaList});
        // With the standard categories present, the category migration has nothing to do, so a
        // modified flag after loading can only come from the layer's pictures.
        for (const char* c : StandardFrameCategories) b.Str(c);
        b.Raw({0});
        b.Name("FrameDesigns").Raw({vaCollection, vaList});
        b.Name("FrameName").Str("Old");
        b.Name("Framers").Raw({vaCollection, vaList});
        // Null and empty differ here: QByteArray() leaves the property out, while QByteArray("")
        // writes a block of no bytes, which the reader still has to deal with.
        if (!Texture.isNull()) b.Name("FrameTexture.Data").Binary(Texture);
        if (!Mask.isNull()) b.Name("CustomMask.Data").Binary(Mask);
        b.Raw({0, 0});  // end of the layer, end of the layers
        b.Raw({0, 0});  // end of the design, end of the designs
    });
}

// The raw RGB pixels ImageMagick reads from an image file's bytes.
QByteArray MagickRgb(const QByteArray& File, const QString& Scratch, const QString& Extension)
{
    // The file is written under the given extension, and a later call with the same scratch folder
    // and extension overwrites it.
    const QString path = Put(Scratch + QStringLiteral("/read") + Extension, File);
    QProcess magick;
    // Depth 8 and the rgb format give three bytes per pixel without a header on standard output,
    // so a 3 x 2 picture gives 18 bytes to compare.
    magick.start(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
    // This is also false when the program can't be started. The function returns a value and so
    // can't use ASSERT; it goes on and returns what was read, and the caller's pixel comparison
    // fails as well.
    EXPECT_TRUE(magick.waitForFinished(30000)) << "ImageMagick's convert must be installed";
    EXPECT_EQ(magick.exitCode(), 0) << magick.readAllStandardError().toStdString();
    return magick.readAllStandardOutput();
}

// Saves a library and answers the file name.
QString SaveLibrary(TFrameDesignModel& Model, const QString& File, bool Compressed = false)
{
    Model.Save(File, Compressed);
    return File;
}

TOwnedPtr<TFrameDesignModel> LoadLibrary(const QString& File, bool Compressed = false)
{
    // The model is fresh for each load, so its modified flag tells of this load alone. Compressed
    // must match the way the file was saved.
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>());
    model->Load(File, Compressed);
    return model;
}

}  // namespace

// ---- Layers ---------------------------------------------------------------------------------------------------

TEST_F(Frames, ALayerDescribesItsShapeSidesUnitAndShadow)
{
    struct Row {
        const char* Case;
        std::function<void(TFramer&)> Set;
        const char* Expected;
    };
    // A side that was not set falls back on FrameSize: with FrameSize 5 and FrameSizeTop 12 the
    // text gives 5.00 for left, right and bottom, and 12.00 for the top.
    const Row rows[] = {
        {"new", [](TFramer&) {}, "rect L:0.00 T:0.00 R:0.00 B:0.00 perc"},
        {"one side of its own", [](TFramer& f) { f.FrameSize = 5; f.FrameSizeTop = 12; },
         "rect L:5.00 T:12.00 R:5.00 B:5.00 perc"},
        {"every side of its own", [](TFramer& f) {
             // With each side set, the FrameSize of 9 shows nowhere. The top's 0 prints as 0.00
             // and does not fall back to 9, so zero is a real size and can't serve as the mark for
             // "not set".
             f.FrameStyle = fsEllipse; f.FrameUnit = fuPixels; f.FrameSize = 9;
             f.FrameSizeLeft = 1.5; f.FrameSizeTop = 0; f.FrameSizeRight = 2.5; f.FrameSizeBottom = 100; },
         "ellipse L:1.50 T:0.00 R:2.50 B:100.00 pix"},
        {"shadow", [](TFramer& f) {
             // The shadow has a unit of its own: the sides still end in "perc" while the shadow
             // reads "12 pix". Its part of the text appears only with DropShadow on.
             f.FrameStyle = fsRoundedSquare; f.DropShadow = true; f.ShadowSize = 12; f.ShadowUnit = fuPixels; },
         "rnd sqr L:0.00 T:0.00 R:0.00 B:0.00 perc shadow 12 pix"},
        {"accent", [](TFramer& f) { f.UseAccentFramer = true; f.FrameStyle = fsCustomMask; },
         "(a) masked L:0.00 T:0.00 R:0.00 B:0.00 perc"},
    };
    for (const Row& row : rows) {
        auto framer = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
        row.Set(*framer);
        EXPECT_EQ(framer->Description(), row.Expected) << row.Case;
    }
    // The words are translated.
    UseTestLanguage();
    auto framer = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
    // Under the test language no fixed English text can be expected, so the two ways of asking for
    // the description are held against each other.
    EXPECT_EQ(framer->Description(), framer->GetDescription());
}

TEST_F(Frames, ANewLayerDesignAndLibraryHoldTheirStartValues)
{
    auto framer = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
    EXPECT_EQ(framer->FrameColor, TColor(0x808080));
    EXPECT_EQ(framer->ShadowBackColor, clWhite);
    EXPECT_EQ(framer->ShadowDirection, wdSE);
    EXPECT_EQ(framer->GradientDirection, gdAuto);
    EXPECT_EQ(framer->GradientPosition, 50);
    EXPECT_EQ(framer->Effect()->Effect(), efGray);
    EXPECT_EQ(framer->Effect()->EffectValue, 3.0);
    // The accent layer exists from the start, even though UseAccentFramer is off, so callers can
    // reach into it without switching it on first.
    EXPECT_EQ(framer->AccentFramer()->FrameUnit, fuPercent);
    EXPECT_FALSE(framer->UseAccentFramer);

    auto design = TOwnedPtr<TFrameDesign>(NewObject<TFrameDesign>(nullptr));
    EXPECT_EQ(design->FrameName, "(new frame)");
    // AddFramer both creates the layer and puts it in the design's list, which is why the count is
    // 1 just below.
    EXPECT_EQ(design->AddFramer()->Name(), "(new frame layer)");
    EXPECT_EQ(design->Framers()->Count(), 1);
    // Only the end of the path is compared, because the folder in front of it depends on the
    // machine and the user.
    EXPECT_TRUE(UserFrameLibraryFile().endsWith("/Velkin/BRS/Frames/frames.fmd"));
    // An empty name is an accepted answer, so code that asks for the installed library must be
    // ready for none.
    EXPECT_TRUE(InstalledFrameLibraryFile().isEmpty() || InstalledFrameLibraryFile().endsWith("Frames/frames.inst"));
}

TEST_F(Frames, SmartColourIsFoundInAnyColourOfTheLayerOrItsAccent)
{
    const std::pair<const char*, std::function<void(TFramer&)>> rows[] = {
        {"frame", [](TFramer& f) { f.FrameColor = ImageMatchingColor; }},
        {"shadow", [](TFramer& f) { f.ShadowColor = ImageMatchingColor; }},
        {"shadow ground", [](TFramer& f) { f.ShadowBackColor = ImageMatchingColor; }},
        {"gradient", [](TFramer& f) { f.GradientColor = ImageMatchingColor; }},
        {"accent only, unused", [](TFramer& f) { f.AccentFramer()->GradientColor = ImageMatchingColor; }},
    };
    for (const auto& [name, set] : rows) {
        auto framer = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
        // The check before the change shows that no start colour, in the layer or in its accent,
        // already is the smart colour; without it the check after the change would prove nothing.
        EXPECT_FALSE(framer->UsesSmartColor()) << name;
        set(*framer);
        EXPECT_TRUE(framer->UsesSmartColor()) << name;
    }
    auto near = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
    // Only the exact value of ImageMatchingColor counts; another very light colour stays an
    // ordinary one.
    near->FrameColor = TColor(0xFEFDFB);
    EXPECT_FALSE(near->UsesSmartColor());
}

TEST_F(Frames, ACopiedLayerKeepsItsStreamsAndItsAccentLayersStreams)
{
    auto source = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
    source->FrameTextureStream = Gif2x2();
    source->FrameTextureExt = QStringLiteral(".gif");
    source->CustomMaskStream = QByteArray("mask bytes");
    source->AccentFramer()->FrameTextureStream = Bmp3x2();
    source->AccentFramer()->FrameTextureExt = QStringLiteral(".bmp");
    source->AccentFramer()->FrameSize = 7;
    source->Effect()->EffectValue = 4;

    auto copy = TOwnedPtr<TFramer>(NewObject<TFramer>(nullptr));
    // The target starts with a mask of its own, so the copy has to replace the old stream and not
    // merely fill an empty one.
    copy->CustomMaskStream = QByteArray("old");
    copy->Assign(source.get());
    EXPECT_EQ(copy->FrameTextureStream, Gif2x2());
    EXPECT_EQ(copy->CustomMaskStream, "mask bytes");
    EXPECT_EQ(copy->FrameTextureExt, ".gif");
    EXPECT_EQ(copy->AccentFramer()->FrameTextureStream, Bmp3x2());
    EXPECT_EQ(copy->AccentFramer()->FrameTextureExt, ".bmp");
    EXPECT_EQ(copy->AccentFramer()->FrameSize, 7);
    EXPECT_EQ(copy->Effect()->EffectValue, 4);
    // The values are equal but the objects are not: a shared effect would let a change to the copy
    // reach the source, and would leave two layers holding one object.
    EXPECT_NE(copy->Effect(), source->Effect());  // its own effect

    // A source of another class copies no streams.
    auto plain = TOwnedPtr<TBaseFramer>(NewObject<TBaseFramer>(nullptr));
    // A plain TBaseFramer takes over the streams too when it is assigned from an accent layer, so
    // the copying does not depend on the target being a TFramer.
    plain->Assign(source->AccentFramer());
    EXPECT_EQ(plain->FrameTextureStream, Bmp3x2());
    // Assigning from an effect may throw or do nothing, and both are accepted; what counts is that
    // the mask copied earlier is still there afterwards.
    try {
        copy->Assign(source->Effect());
    } catch (const Exception&) {
    }
    EXPECT_EQ(copy->CustomMaskStream, "mask bytes");
}

TEST_F(Frames, StoredMasksAndTexturesLoadByTheirExtension)
{
    struct Row {
        const char* Case;
        QByteArray Stream;
        const char* Extension;
        int Width;  // 0: the target is left as it was
    };
    // The extension chooses the reader, in any case of letters, and the bytes are not used to
    // guess another one: GIF bytes under ".bmp" load nothing. The damaged GIF has 12 bytes, one
    // short of the 13 that a GIF's signature and screen descriptor take.
    const Row rows[] = {
        {"GIF", Gif2x2(), ".gif", 2},
        {"GIF in capitals", Gif2x2(), ".GIF", 2},
        {"BMP through the registry", Bmp3x2(), ".bmp", 3},
        {"empty stream", QByteArray(), ".gif", 0},
        {"unknown extension", Bmp3x2(), ".nosuch", 0},
        {"damaged GIF", Gif2x2().left(12), ".gif", 0},
        {"GIF bytes under another extension", Gif2x2(), ".bmp", 0},
    };
    for (const Row& row : rows) {
        TDibGraphic target;
        // No test picture is 5 wide, so a width of 5 afterwards can only mean that the target was
        // left alone.
        target.NewImage(5, 5, ifTrueColor, nullptr, 0, 0);
        // The rows that can't be read must also pass without an exception, since one leaving this
        // call would end the test.
        TBaseFramer::LoadGraphicStream(row.Stream, &target, QString::fromLatin1(row.Extension));
        EXPECT_EQ(target.Width(), row.Width ? row.Width : 5) << row.Case;
        if (row.Width == 2) {
            EXPECT_EQ(target.GetRGB(0, 0), MakeRgb(255, 0, 0)) << row.Case;
            EXPECT_EQ(target.GetRGB(1, 0), MakeRgb(255, 255, 255)) << row.Case;
        }
        // In the file, blue is the last pixel of the second stored row. Finding it at row 0 shows
        // both that the rows were turned over and that the colour bytes were put in order; a
        // reader that kept the file's row order would give grey here.
        if (row.Width == 3) EXPECT_EQ(target.GetRGB(2, 0), MakeRgb(0, 0, 255)) << row.Case;
    }
}

// ---- Identities ------------------------------------------------------------------------------------------------

TEST_F(Frames, ResetFrameDesignFixesTheDesignItsListsAccentsAndEffects)
{
    auto design = TOwnedPtr<TFrameDesign>(NewObject<TFrameDesign>(nullptr));
    TFramer* first = design->AddFramer();
    TFramer* second = design->AddFramer();
    // Taken before the reset, because the layers and captions in the lists must come through it
    // with the identities they had.
    const QString firstGuid = first->GUID();
    TImageCaption* caption = design->Captions()->Add();
    const QString captionGuid = caption->GUID();
    ResetFrameDesign(design.get());
    EXPECT_EQ(design->GUID(), "{2C36DB5E-E252-4A0C-A0C1-6B009C093073}");
    EXPECT_EQ(design->Framers()->GUID(), "{6756F141-F194-4841-9F31-523CA0338A8D}");
    EXPECT_EQ(design->Captions()->GUID(), "{FC15E19B-D6F1-4A27-8768-28A0DFBC93D5}");
    EXPECT_EQ(design->Watermarks()->GUID(), "{95C7B847-E7EC-4290-ABAD-D516BAEC5430}");
    for (TFramer* f : {first, second}) {
        // Both layers get the same accent and effect identities, so after a reset these values no
        // longer tell one layer's parts from another's; only the layer's own identity does.
        EXPECT_EQ(f->AccentFramer()->GUID(), "{B855C520-3B27-4483-BAEE-C35507168E5E}");
        EXPECT_EQ(f->Effect()->GUID(), "{0444CA8A-2680-476A-9D8C-13238056D947}");
        // The accent's effect gets the same fixed identity as the layer's own effect.
        EXPECT_EQ(f->AccentFramer()->Effect()->GUID(), "{0444CA8A-2680-476A-9D8C-13238056D947}");
        EXPECT_EQ(f->Effect()->Properties(), nullptr);
    }
    EXPECT_EQ(first->GUID(), firstGuid);
    EXPECT_EQ(caption->GUID(), captionGuid);
    // A null design is allowed and must simply return.
    ResetFrameDesign(nullptr);
}

// ---- The library ------------------------------------------------------------------------------------------------

TEST_F(Frames, TheLibraryMigratesOldCategoriesAndAddsMissingOnes)
{
    struct Row {
        const char* Case;
        QStringList Categories;
        QStringList DesignCategories;
        QStringList ExpectedCategories;
        QStringList ExpectedDesignCategories;
        bool Modified;
    };
    const QStringList six = {"Classic", "Modern", "Various", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"};
    // Old names are replaced where they stand, and a replaced name counts as present: "Divers" at
    // index 1 becomes "Various" there and no second "Various" is added. Missing names go to the
    // end, so "Modern" follows "Smart Coloring Frames" in the row without it. The check for
    // missing names ignores case, but the renaming of a design's category does not: "Sloppy"
    // changes and "sloppy" stays.
    const Row rows[] = {
        {"all six", six, {"Modern", "Classic"}, six, {"Modern", "Classic"}, false},
        {"Divers", {"Classic", "Divers", "Modern", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"},
         {"Divers", "Divers"}, {"Classic", "Various", "Modern", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"},
         {"Various", "Various"}, true},
        {"Sloppy", {"Sloppy", "Classic", "Modern", "Various", "Effect Frames", "Smart Coloring Frames"},
         {"Sloppy", "sloppy"}, {"Sloppy Art Frames", "Classic", "Modern", "Various", "Effect Frames", "Smart Coloring Frames"},
         {"Sloppy Art Frames", "sloppy"}, true},
        {"without Modern", {"Mine", "Classic", "Various", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"},
         {}, {"Mine", "Classic", "Various", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames", "Modern"}, {}, true},
        {"other case counts as present", {"CLASSIC", "modern", "Various", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"},
         {}, {"CLASSIC", "modern", "Various", "Effect Frames", "Sloppy Art Frames", "Smart Coloring Frames"}, {}, false},
        {"empty", {}, {}, six, {}, true},
    };
    for (const Row& row : rows) {
        TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>());
        // The old names are set directly and saved as they are, so it is the load that has to
        // migrate them.
        model->Categories()->SetList(row.Categories);
        for (const QString& c : row.DesignCategories) model->FrameDesigns()->Add()->Category = c;
        const QString file = SaveLibrary(*model, Scratch.filePath(QStringLiteral("frames.fmd")));
        const QByteArray bytes = Content(file);
        // The time is kept as well as the bytes, because a rewrite with the same content would
        // pass a comparison of bytes alone.
        const QDateTime written = QFileInfo(file).lastModified();

        auto loaded = LoadLibrary(file);
        EXPECT_EQ(loaded->Categories()->List(), row.ExpectedCategories) << row.Case;
        QStringList designs;
        for (int i = 0; i < loaded->FrameDesigns()->Count(); ++i) designs << loaded->FrameDesigns()->Items(i)->Category;
        EXPECT_EQ(designs, row.ExpectedDesignCategories) << row.Case;
        // The flag is set just when the migration changed something; it is how the caller learns
        // that the library in memory differs from its file.
        EXPECT_EQ(loaded->Modified(), row.Modified) << row.Case;
        // Loading never writes the file.
        EXPECT_EQ(Content(file), bytes) << row.Case;
        EXPECT_EQ(QFileInfo(file).lastModified(), written) << row.Case;
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".~bu~"))) << row.Case;
    }
}

TEST_F(Frames, OlderPicturesOfALayerMoveIntoGifStreamsWithTheirPixels)
{
    // The texture is a counted class, with 78 as its count, and the mask an uncounted one whose
    // file runs to the end of the block, so one library covers both forms.
    const QString file = Put(Scratch.filePath(QStringLiteral("old.fmd")),
                             LegacyLibrary(PictureData("TBitmap", Bmp3x2(), quint32(Bmp3x2().size())),
                                           PictureData("TGIFImage", Gif2x2(), std::nullopt)));
    auto model = LoadLibrary(file);
    EXPECT_TRUE(model->Modified());
    ASSERT_EQ(model->FrameDesigns()->Count(), 1);
    ASSERT_EQ(model->FrameDesigns()->Items(0)->Framers()->Count(), 1);
    TFramer* layer = model->FrameDesigns()->Items(0)->Framers()->Items(0);
    EXPECT_EQ(layer->FrameTextureExt, ".gif");
    EXPECT_EQ(layer->CustomMaskExt, ".gif");
    // Once moved, the picture object is empty and the stream is the only holder of the pixels.
    EXPECT_EQ(layer->FrameTexture()->Graphic(), nullptr);
    EXPECT_EQ(layer->CustomMask()->Graphic(), nullptr);
    EXPECT_TRUE(layer->FrameTextureStream.startsWith("GIF8"));
    // The six colours fit in a GIF palette, so the move from BMP loses nothing and the pixels can
    // be compared exactly. A separate program reads them, so an error shared by the library's own
    // GIF writer and reader would still show.
    EXPECT_EQ(MagickRgb(layer->FrameTextureStream, Scratch.path(), QStringLiteral(".gif")), Bmp3x2Rgb);
    EXPECT_EQ(MagickRgb(layer->CustomMaskStream, Scratch.path(), QStringLiteral(".gif")), Gif2x2Rgb);

    // Packed layers write no pictures: saved again, the file reads without a move.
    const QString again = SaveLibrary(*model, Scratch.filePath(QStringLiteral("again.fmd")));
    EXPECT_FALSE(Content(again).contains("FrameTexture.Data"));
    EXPECT_FALSE(Content(again).contains("CustomMask.Data"));
    auto reread = LoadLibrary(again);
    EXPECT_FALSE(reread->Modified());
    // The second load keeps the packed bytes as they are; encoding the GIF again could change them
    // on each save.
    EXPECT_EQ(reread->FrameDesigns()->Items(0)->Framers()->Items(0)->FrameTextureStream, layer->FrameTextureStream);
}

TEST_F(Frames, UnreadableOlderPicturesAreDroppedAndTheLibraryLoads)
{
    const QByteArray bmp = Bmp3x2();
    struct Row {
        const char* Case;
        QByteArray Texture;
        QByteArray Mask;
    };
    // Each row breaks the block at another point: the class name, the count (79 claimed for 78
    // bytes, 1000 for 2), a count that is absent, a name said to be 9 long with 5 letters, a
    // picture file cut off behind a correct count, and no bytes at all.
    const Row rows[] = {
        {"unknown class", PictureData("TMysteryGraphic", bmp, quint32(bmp.size())), PictureData("TNoSuch", Gif2x2(), {})},
        {"block shorter than its count", PictureData("TBitmap", bmp, quint32(bmp.size() + 1)),
         PictureData("TJPEGImage", "\xff\xd8", 1000)},
        {"no count", PictureData("TBitmap", {}, std::nullopt), QByteArray("\x09TGIFI", 6)},
        {"damaged data", PictureData("TBitmap", bmp.left(20), 20), PictureData("TGIFImage", Gif2x2().left(10), {})},
        {"empty block", QByteArray(""), QByteArray("")},
    };
    // The warnings of the load, caught for the whole test.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Type == QtWarningMsg) warnings << Text;
    });
    // The guard puts the old handler back on each way out, including the early return of a failed
    // ASSERT; otherwise later tests would go on writing into this list.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    for (const Row& row : rows) {
        const QString file = Put(Scratch.filePath(QStringLiteral("bad.fmd")), LegacyLibrary(row.Texture, row.Mask));
        // The list outlives the row, so it is emptied right before the load; old warnings would
        // otherwise satisfy the count below.
        warnings.clear();
        auto model = LoadLibrary(file);
        // A warning for each of the layer's two pictures, saying it was dropped.
        EXPECT_GE(warnings.filter(QStringLiteral("was dropped")).size(), 2) << row.Case << ": " << warnings.join(" | ").toStdString();
        ASSERT_EQ(model->FrameDesigns()->Count(), 1) << row.Case;
        TFramer* layer = model->FrameDesigns()->Items(0)->Framers()->Items(0);
        EXPECT_EQ(layer->FrameTexture()->Graphic(), nullptr) << row.Case;
        EXPECT_EQ(layer->CustomMask()->Graphic(), nullptr) << row.Case;
        EXPECT_TRUE(layer->FrameTextureStream.isEmpty()) << row.Case;
        EXPECT_FALSE(model->Modified()) << row.Case;  // nothing moved, every category present
    }
}

TEST_F(Frames, APictureWritesItsClassNameCountAndFile)
{
    // The bitmap's data: its class, its count, its BMP file; a GIF's: its class and the file to the end.
    TPicture bitmap;
    ASSERT_TRUE(bitmap.SetGraphicData(PictureData("TBitmap", Bmp3x2(), quint32(Bmp3x2().size()))));
    EXPECT_EQ(bitmap.Width(), 3);
    const QByteArray written = bitmap.GraphicData();
    EXPECT_TRUE(written.startsWith(PictureData("TBitmap", {}, std::nullopt)));
    // The name's length byte and the 7 letters of "TBitmap" take bytes 0 to 7, the count takes 8
    // to 11, and the BMP file starts at 12. The count covers the file alone, hence the 12 taken
    // off below.
    const quint32 count = qFromLittleEndian<quint32>(written.constData() + 8);
    EXPECT_EQ(qsizetype(count), written.size() - 12);
    EXPECT_TRUE(written.mid(12).startsWith("BM"));

    TPicture gif;
    ASSERT_TRUE(gif.SetGraphicData(PictureData("TGIFImage", Gif2x2(), std::nullopt)));
    EXPECT_EQ(gif.Width(), 2);
    // "GIF8" directly after the class name shows that no count stands between them.
    EXPECT_TRUE(gif.GraphicData().startsWith(PictureData("TGIFImage", "GIF8", std::nullopt)));
    // An empty picture writes nothing at all, not even a class name.
    EXPECT_TRUE(TPicture().GraphicData().isEmpty());
}

TEST_F(Frames, ALibraryOfTwoDesignsRoundTripsPlainAndCompressed)
{
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>());
    // Without the standard categories the load would add them and mark the library as modified,
    // which the check on the loaded model rules out.
    for (const char* c : StandardFrameCategories) model->Categories()->Add(QString::fromLatin1(c));
    TFrameDesign* first = model->FrameDesigns()->Add();
    first->FrameName = QStringLiteral("Gallery");
    first->Category = QStringLiteral("Classic");
    first->FramingStyle = frAdditive;
    TFramer* outer = first->AddFramer();
    outer->FrameSize = 4.5;
    outer->FrameFillStyle = ffsTexture;
    outer->FrameTextureStream = Gif2x2();
    outer->FrameTextureExt = QStringLiteral(".gif");
    outer->UseAccentFramer = true;
    // Only the accent gets the smart colour, so UsesSmartColor on the reloaded layer can be true
    // only if the accent's colour was stored and read.
    outer->AccentFramer()->FrameColor = ImageMatchingColor;
    // A BMP put into the stream by hand must come back byte for byte: streams are stored as they
    // are, and only the older picture properties are turned into GIF.
    outer->AccentFramer()->CustomMaskStream = Bmp3x2();
    outer->AccentFramer()->CustomMaskExt = QStringLiteral(".bmp");
    TFramer* inner = first->AddFramer();
    inner->FrameFillStyle = ffsEffect;
    inner->Effect()->SetEffect(efSephia);
    inner->Effect()->EffectValue = 120;
    first->Captions()->Add()->CaptionText()->SetText(QStringLiteral("Title"));
    TFrameDesign* second = model->FrameDesigns()->Add();
    second->FrameName = QStringLiteral("Plain");
    second->FramingMethod = fmRatio;

    for (const bool compressed : {false, true}) {
        const QString file = SaveLibrary(*model, Scratch.filePath(QStringLiteral("two.fmd")), compressed);
        auto loaded = LoadLibrary(file, compressed);
        EXPECT_FALSE(loaded->Modified()) << compressed;
        ASSERT_EQ(loaded->FrameDesigns()->Count(), 2) << compressed;
        const TFrameDesign* a = loaded->FrameDesigns()->Items(0);
        ASSERT_EQ(a->Framers()->Count(), 2);
        EXPECT_EQ(a->Framers()->Items(0)->FrameTextureStream, Gif2x2());
        EXPECT_EQ(a->Framers()->Items(0)->AccentFramer()->CustomMaskStream, Bmp3x2());
        EXPECT_TRUE(a->Framers()->Items(0)->UseAccentFramer);
        EXPECT_TRUE(a->Framers()->Items(0)->UsesSmartColor());
        EXPECT_EQ(a->Framers()->Items(1)->Effect()->Effect(), efSephia);
        EXPECT_EQ(a->Framers()->Items(1)->Effect()->EffectValue, 120);
        EXPECT_EQ(a->Captions()->Count(), 1);
        EXPECT_EQ(a->FramingStyle, frAdditive);
        EXPECT_EQ(loaded->FrameDesigns()->Items(1)->FramingMethod, fmRatio);
        const QString again = SaveLibrary(*loaded, Scratch.filePath(QStringLiteral("again.fmd")), false);
        // The second save is plain in both rounds, so it can be compared with the original model
        // written out. Equal bytes cover each stored property, including those not checked one by
        // one above.
        EXPECT_EQ(Content(again), WriteComponentToBytes(*model)) << compressed;
    }
}

TEST_F(Frames, DamagedLibrariesFailCleanlyAndLeaveTheModelAsItWas)
{
    const QByteArray good = LegacyLibrary({}, {});
    // A layer's "Data" block that claims more bytes than the file holds.
    QByteArray longBlock = LegacyLibrary(QByteArray("x"), {});
    // The property name has 17 characters and one byte for the value's type follows it, so 18
    // leads to the lowest byte of the block's length. Setting two bytes to FF turns the length
    // from 1 into 65535.
    const qsizetype at = longBlock.indexOf("FrameTexture.Data") + 18;
    longBlock[at] = char(0xFF);
    longBlock[at + 1] = char(0xFF);
    // An unknown name of an enumeration.
    QByteArray badEnum = ModelStream("TFrameDesignModel", [](TBytes& b) {
        b.Name("FrameDesigns").Raw({vaCollection, vaList});
        b.Name("FramingStyle").Ident("frSideways");
        b.Raw({0, 0});
    });
    // Designs nested in the layers' effects, deeper than the stream allows.
    TBytes nested;
    // The stream is built by hand from its signature, the class name and an empty object name, so
    // that the depth of the collections can be chosen freely.
    nested.Data = "TPF0";
    nested.Short("TFrameDesignModel").Short("");
    nested.Name("FrameDesigns").Raw({vaCollection, vaList});
    nested.Name("Framers").Raw({vaCollection, vaList});
    // The two collections opened above come on top of these, so the depth passes the cap whatever
    // value MaxStreamNesting has.
    for (int i = 0; i < MaxStreamNesting; ++i) nested.Name("Effect.EffectFrameDesign.Framers").Raw({vaCollection, vaList});
    const std::pair<const char*, QByteArray> rows[] = {
        {"block longer than its data", longBlock},
        {"unknown enumeration name", badEnum},
        {"nested past the cap", nested.Data},
        {"cut short", good.left(good.size() - 5)},
    };
    for (const auto& [name, bytes] : rows) {
        TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>());
        // The model holds data before the load, so a load that clears or half fills it before
        // failing would show in the bytes compared below.
        model->Categories()->Add(QStringLiteral("Mine"));
        model->FrameDesigns()->Add()->FrameName = QStringLiteral("Kept");
        const QByteArray before = WriteComponentToBytes(*model);
        const QString file = Put(Scratch.filePath(QStringLiteral("damaged.fmd")), bytes);
        EXPECT_THROW(model->Load(file, false), Exception) << name;
        EXPECT_EQ(WriteComponentToBytes(*model), before) << name;
    }

    // Nested within the cap, the designs load whole.
    TBytes within;
    within.Data = "TPF0";
    within.Short("TFrameDesignModel").Short("");
    within.Name("FrameDesigns").Raw({vaCollection, vaList});
    within.Name("Framers").Raw({vaCollection, vaList});
    const int levels = 30;
    for (int i = 0; i < levels; ++i) within.Name("Effect.EffectFrameDesign.Framers").Raw({vaCollection, vaList});
    // The value sits in the innermost layer, so finding it later proves that each level was read.
    // It is stored as a small integer although FrameSize also takes fractions, so the reader has
    // to convert it.
    within.Name("FrameSize").Raw({vaInt8, 9});
    // There are 30 nested collections and the two outer ones, 32 in all, and each needs two zeros:
    // one ends its item, one ends the collection. The pair after the loop closes the model itself.
    for (int i = 0; i < levels + 2; ++i) within.Raw({0, 0});
    within.Raw({0, 0});
    auto model = LoadLibrary(Put(Scratch.filePath(QStringLiteral("nested.fmd")), within.Data));
    TFramer* layer = model->FrameDesigns()->Items(0)->Framers()->Items(0);
    // Each step goes from a layer through its effect's design to that design's first layer, and 30
    // steps reach the one with the size.
    for (int i = 0; i < levels; ++i) layer = layer->Effect()->EffectFrameDesign()->Framers()->Items(0);
    EXPECT_EQ(layer->FrameSize, 9);
    // The reset also has to cope with a design whose layers hold further designs, 30 deep; here it
    // only needs to return.
    ResetFrameDesign(model->FrameDesigns()->Items(0));
}

// A stored GIF without a frame is refused when the library is read (the layer keeps no picture), so the
// library that read cleanly also saves; an emptied design name is written and reads back empty, where an
// older file without the name still reads as the new design's "(new frame)".
TEST_F(Frames, WhatALibraryReadsItWritesBack)
{
    // Signature, screen size and palette are followed at once by the end byte 3b, so the file is
    // well formed up to there but holds no picture.
    const QByteArray frameless = QByteArray::fromHex("474946383961" "0200" "0200" "80" "00" "00" "ff0000" "ffffff" "3b");
    const QString damaged = Put(Scratch.filePath("frameless.fmd"), LegacyLibrary(QByteArray(), PictureData("TGIFImage", frameless, std::nullopt)));
    auto model = LoadLibrary(damaged);
    ASSERT_EQ(model->FrameDesigns()->Count(), 1);
    EXPECT_EQ(model->FrameDesigns()->Items(0)->FrameName, "Old");
    // The refused mask is gone from the layer, so nothing is left in the model that the writer
    // could fail on.
    EXPECT_NO_THROW(SaveLibrary(*model, Scratch.filePath("again.fmd")));
    TGIFImage gif;
    QBuffer in;
    in.setData(frameless);
    in.open(QIODevice::ReadOnly);
    // Reading the same bytes directly shows the reason for the refusal, which the library's load
    // does not pass on as an exception.
    try {
        gif.LoadFromStream(in);
        ADD_FAILURE() << "a GIF without a frame was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The GIF holds no image");
    }

    // An emptied design name is written, as a text of no characters (which takes the UTF-16 form), and reads
    // back empty.
    model->FrameDesigns()->Items(0)->FrameName = QString();
    const QString saved = SaveLibrary(*model, Scratch.filePath("emptied.fmd"));
    // The 15 bytes are the name's length 9, its 9 letters, the type byte and a four-byte count of
    // zero. The size must be given because the text contains zero bytes, and the literal is split
    // after \x09 because the F of "FrameName" would otherwise be read as part of the hex number.
    EXPECT_TRUE(Content(saved).contains(QByteArray("\x09" "FrameName" "\x12\x00\x00\x00\x00", 15)));
    EXPECT_EQ(LoadLibrary(saved)->FrameDesigns()->Items(0)->FrameName, QString());

    const QString older = Put(Scratch.filePath("older.fmd"), ModelStream("TFrameDesignModel", [](TBytes& b) {
        // One design without any property: the first end mark closes the design, the second the
        // collection. The name is therefore never set by the reader and keeps its start value.
        b.Name("FrameDesigns").Raw({vaCollection, vaList, vaNull, 0});
    }));
    EXPECT_EQ(LoadLibrary(older)->FrameDesigns()->Items(0)->FrameName, "(new frame)");
}

}  // namespace brs::test
