/*
 * Checks how a resource takes in a file, shows itself as a picture, is written to a folder and
 * travels inside a saved model. For the picture tests a fake graphic registered for "GIF" reports
 * whatever frame count its data names, while the generated PNG and GIF bytes go through the real
 * formats. The format registry and the list of known extensions are shared by the whole process,
 * so every change of the registry here is followed by CollectGraphicExtensions. The fixture gives
 * each test its own scratch folder and its own empty list.
 */
#include "setup/SetupGraphics.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/objects/XOM.h"
#include "foundation/tests/ScratchFolder.h"
#include "imaging/formats/gif/GIFImage.h"
#include "testing/TestPrinters.h"
#include "setup/uResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A graphic that reads its frame count from the first byte of its data: 10 x 10 pixels, or 0 x 0 for a
// count of 0. Registered for "GIF" while a test needs it.
class TFakeAnimation : public TGraphic {
    BRS_CLASS(TFakeAnimation, TGraphic)
public:
    TFakeAnimation() = default;
    // The size follows from the frame count alone, so setting it has no effect.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(QPainter&, const QRect&) override {}
    void LoadFromStream(QIODevice& Stream) override
    {
        char frames = 0;
        // Data without a single byte is an error, which is not the same as a byte of 0: that loads
        // and gives an empty graphic.
        if (!Stream.getChar(&frames)) throw EReadError(QStringLiteral("no frame count"));
        FFrames = frames;
    }
    void SaveToStream(QIODevice&) override {}
    int AnimationFrameCount() const override { return FFrames; }

protected:
    // Emptiness, width and height all hang on FFrames, so a count of 0 is at once empty and 0 x 0.
    bool GetEmpty() const override { return FFrames == 0; }
    int GetWidth() const override { return FFrames ? 10 : 0; }
    int GetHeight() const override { return FFrames ? 10 : 0; }

private:
    int FFrames = 0;
};
BRS_PUBLISHED(TFakeAnimation)

class TFakeGifScope {
public:
    TFakeGifScope()
    {
        DibGraphicRegistry();  // the library's own formats first, so that this later registration wins
        TPicture::RegisterFileFormat(QStringLiteral("GIF"), QStringLiteral("Test animation"), &TFakeAnimation::StaticClass());
        // The extension list may have been collected before this registration, so it is built
        // again.
        CollectGraphicExtensions();
    }
    // Runs also when a failed ASSERT leaves the test early, so the fake does not stay registered
    // for later tests. The class goes first and the list is collected after it; the other way
    // round the list would still reflect the fake.
    ~TFakeGifScope()
    {
        TPicture::UnregisterGraphicClass(&TFakeAnimation::StaticClass());
        CollectGraphicExtensions();
    }
};

QByteArray PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is encoded.
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A model with a collection of resources, as the data model carries them.
class TResourceModel : public TXOMModel {
    BRS_CLASS(TResourceModel, TXOMModel)
public:
    explicit TResourceModel(TComponent* Owner = nullptr)
        : TXOMModel(Owner), FResources(NewObject<THTMLResources>(QStringLiteral("Resources"), this))
    {
    }
    // The model created the collection in its constructor and releases it here.
    ~TResourceModel() override { Free(FResources); }
    THTMLResources* Resources() const { return FResources; }
    // Copies the contents into the model's own collection; the pointer never changes hands, so the
    // caller keeps its object.
    void SetResources(THTMLResources* Value) { FResources->Assign(Value); }

private:
    THTMLResources* FResources;
};
BRS_PUBLISHED(TResourceModel, prop("Resources", &Self::Resources, &Self::SetResources))

class Resources : public ::testing::Test, protected TScratchFolder {
protected:
    THTMLResources List;
};

TEST_F(Resources, LoadTakesBytesExtensionAndAFirstName)
{
    THTMLResource* r = List.New();
    ASSERT_TRUE(r->Load(Make("logo.png", "png bytes")));
    EXPECT_EQ(r->ResourceName(), "logo");
    EXPECT_EQ(r->Extension(), ".png");
    EXPECT_EQ(r->Data(), "png bytes");
    // A second file replaces the bytes and the extension, but the name "logo" from the first one
    // stays.
    ASSERT_TRUE(r->Load(Make("banner.jpeg", "jpeg bytes")));
    EXPECT_EQ(r->ResourceName(), "logo");
    EXPECT_EQ(r->Extension(), ".jpeg");
    EXPECT_EQ(r->Data(), "jpeg bytes");
    // A file that cannot be read gives false and must leave the earlier bytes in place.
    EXPECT_FALSE(r->Load(Path("missing.png")));
    EXPECT_EQ(r->Data(), "jpeg bytes");
    EXPECT_EQ(r->DisplayHeight(), 21);
}

TEST_F(Resources, EnumPictureShowsStillPicturesAndElseThePlaceholder)
{
    // Lives until the end of the test, so every case below sees the fake in place of the real GIF
    // format.
    TFakeGifScope gif;
    const TDibGraphic& placeholder = ResourceFileBitmap();
    ASSERT_EQ(placeholder.Width(), 32);
    enum TShows { Image, Placeholder, Empty32 };
    struct Case { const char* what; const char* extension; QByteArray bytes; TShows shows; int width, height; };
    // The extension decides the format, not the bytes: valid PNG data without an extension gives
    // the placeholder. The damaged case keeps 60 bytes, enough for the PNG signature and header (8
    // + 25) but not for the whole file. QByteArray(1, 3) is one byte of value 3, which the fake
    // reads as three frames; one frame is a still picture and is shown itself. No bytes at all
    // give an empty 32 x 32 picture.
    const Case cases[] = {
        {"a PNG", ".png", PngBytes(40, 30), Image, 40, 30},
        {"a PNG, extension in capitals", ".PNG", PngBytes(7, 5), Image, 7, 5},
        {"damaged PNG bytes", ".png", PngBytes(40, 30).left(60), Placeholder, 32, 32},
        {"a text file", ".txt", "just text", Placeholder, 32, 32},
        {"no extension", "", PngBytes(8, 8), Placeholder, 32, 32},
        {"an animated GIF", ".gif", QByteArray(1, 3), Placeholder, 32, 32},
        {"a still GIF", ".gif", QByteArray(1, 1), Image, 10, 10},
        {"a GIF without size", ".gif", QByteArray(1, 0), Placeholder, 32, 32},
        {"no bytes", ".png", QByteArray(), Empty32, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THTMLResource* r = List.New();
        r->SetExtension(QString::fromUtf8(c.extension));
        r->SetData(c.bytes);
        TPicture picture;
        r->EnumPicture(&picture);
        // The size and the cast below need a graphic, so the test ends here if there is none.
        ASSERT_TRUE(picture.Graphic());
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        auto* dib = dynamic_cast<TDibGraphic*>(picture.Graphic());
        if (c.shows == Placeholder) {
            ASSERT_TRUE(dib);
            // The size alone proves nothing, since the placeholder and the empty picture are both
            // 32 x 32; the content has to be compared.
            EXPECT_TRUE(GraphicsIdentical(*dib, placeholder));
        } else if (c.shows == Empty32) {
            ASSERT_TRUE(dib);
            // A value-initialised TRgb has zero in its colour parts, so the empty picture must be
            // black at this point.
            EXPECT_EQ(dib->GetRGB(5, 5), TRgb{});
        }
    }
    List.New()->EnumPicture(nullptr);  // nothing to fill
}

// A GIF of Frames frames of 6 x 4 pixels.
QByteArray GifBytes(int Frames)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(6, 4);
    TGIFImage gif;
    for (int i = 0; i < Frames; ++i)
        gif.AppendFrame(&bitmap);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    gif.SaveToStream(buffer);
    return buffer.data();
}

TEST_F(Resources, EnumPictureOfRealGifsShowsStillOnesAndThePlaceholderForAnimations)
{
    ResetDibGraphicRegistry();
    // An earlier test may have had the list collected already, and a collected list does not
    // follow the registry by itself.
    CollectGraphicExtensions();
    // One frame is still and keeps its own graphic, 6 wide; two frames are an animation and give
    // the placeholder, 32 wide.
    for (auto [frames, still] : {std::pair{1, true}, std::pair{2, false}}) {
        THTMLResource* r = List.New();
        r->SetExtension(QStringLiteral(".gif"));
        r->SetData(GifBytes(frames));
        TPicture picture;
        r->EnumPicture(&picture);
        EXPECT_EQ(dynamic_cast<TGIFImage*>(picture.Graphic()) != nullptr, still) << frames;
        EXPECT_EQ(picture.Width(), still ? 6 : 32) << frames;
    }
}

TEST_F(Resources, StoreWritesOneFileInsideTheFolder)
{
    THTMLResource* r = List.New();
    r->SetResourceName(QStringLiteral("logo"));
    r->SetExtension(QStringLiteral(".png"));
    r->SetData("new bytes");
    const QString out = Path("out");
    EXPECT_EQ(r->Store(out, QStringLiteral("img_")), out + "/img_logo.png");
    EXPECT_EQ(Read(out + "/img_logo.png"), "new bytes");
    EXPECT_EQ(r->Store(out + "/", QStringLiteral("img_")), out + "/img_logo.png");  // no doubled separator

    struct Case { const char* prefix; const char* name; const char* extension; const char* file; };
    // Separators and line breaks become underscores after prefix, name and extension are joined:
    // "../" with ".." gives ".._..", a harmless file name. A result of just ".." would name the
    // parent folder, so it becomes "_".
    const Case cases[] = {
        {"", "../x", ".png", ".._x.png"},
        {"../", "..", "", ".._.."},
        {"", "..", "", "_"},
        {"", "a/b\\c", ".txt", "a_b_c.txt"},
        {"", "line\nbreak", ".txt", "line_break.txt"},
    };
    for (const Case& c : cases) {
        r->SetResourceName(QString::fromUtf8(c.name));
        r->SetExtension(QString::fromUtf8(c.extension));
        EXPECT_EQ(r->Store(out, QString::fromUtf8(c.prefix)), out + "/" + c.file) << c.name;
    }
    // The scratch folder holds nothing but "out", so no name with ".." in it was written one level
    // up.
    EXPECT_EQ(Entries(), QStringList{"out"});  // nothing left the folder

    r->SetResourceName(QString());
    r->SetExtension(QString());
    // Prefix, name and extension are all empty, which leaves no file name to create.
    EXPECT_THROW(r->Store(out, QString()), EFCreateError);
}

TEST_F(Resources, StoreReplacesAnExistingFileWhole)
{
    THTMLResource* r = List.New();
    r->SetResourceName(QStringLiteral("page"));
    r->SetExtension(QStringLiteral(".html"));
    r->SetData("<p>new</p>");
    // The old text is longer than the new one, so writing over it without cutting the file would
    // leave a tail behind.
    Make("page.html", "<p>a much longer old page</p>");
    r->Store(Root(), {});
    EXPECT_EQ(Read(Path("page.html")), "<p>new</p>");
}

TEST_F(Resources, FindResourceIgnoresTheCaseOfAsciiLetters)
{
    // Stands before the match, so a search that just returned the first entry would fail.
    List.New()->SetResourceName(QStringLiteral("banner"));
    THTMLResource* logo = List.New();
    logo->SetResourceName(QStringLiteral("logo"));
    List.New()->SetResourceName(QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(List.FindResource(QStringLiteral("LOGO")), logo);
    EXPECT_EQ(List.FindResource(QStringLiteral("logos")), nullptr);
    EXPECT_EQ(List.FindResource(QStringLiteral("\u00c9T\u00c9")), nullptr);  // only A to Z fold

    QTemporaryDir out;
    // The names alone have no extension; with one, each resource becomes a file of its own that
    // the listing can tell apart.
    for (int i = 0; i < List.Count(); ++i) List.GetItems(i)->SetExtension(QStringLiteral(".txt"));
    List.Store(out.path());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"banner.txt", "logo.txt", QStringLiteral("\u00e9t\u00e9.txt")}));
}

TEST_F(Resources, ModelsCarryTheBytesAsResourceData)
{
    // Objects from NewObject are given back through Free, so the smart pointer gets that as its
    // deleter.
    const auto model = std::unique_ptr<TResourceModel, void (*)(TResourceModel*)>(NewObject<TResourceModel>(),
                                                                                  [](TResourceModel* m) { Free(m); });
    THTMLResource* logo = model->Resources()->New();
    logo->SetResourceName(QStringLiteral("logo"));
    logo->SetExtension(QStringLiteral(".png"));
    // The length is passed because the data holds a zero byte; taken as a C string it would end
    // after four bytes.
    logo->SetData(QByteArray("\x89PNG\0\xff bytes", 11));
    model->Resources()->New()->SetResourceName(QStringLiteral("empty"));
    const QByteArray stream = WriteComponentToBytes(*model);
    EXPECT_EQ(stream.count("ResourceData"), 2);  // written even when there are no bytes

    const QString file = Path("model.bin");
    // The flag is the same for Save and Load, so the file is read in the form it was written in.
    model->Save(file, true);
    const auto loaded = std::unique_ptr<TResourceModel, void (*)(TResourceModel*)>(NewObject<TResourceModel>(),
                                                                                   [](TResourceModel* m) { Free(m); });
    loaded->Load(file, true);
    ASSERT_EQ(loaded->Resources()->Count(), 2);
    EXPECT_EQ(loaded->Resources()->GetItems(0)->Data(), logo->Data());
    EXPECT_EQ(loaded->Resources()->GetItems(0)->Extension(), ".png");
    // The second resource never got any data and must come back empty, not with the bytes of the
    // first.
    EXPECT_EQ(loaded->Resources()->GetItems(1)->Data(), QByteArray());

    // The copy belongs to another list than its source, so Assign has to work across collections.
    THTMLResource* copy = List.New();
    copy->Assign(logo);
    EXPECT_EQ(copy->Data(), logo->Data());
    EXPECT_EQ(copy->ResourceName(), "logo");
}

}  // namespace
}  // namespace brs
