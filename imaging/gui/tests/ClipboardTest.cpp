// The system clipboard behind TClipboard (the offscreen platform's clipboard lives in this process):
// images travel both ways as CF_BITMAP and CF_DIB, registered formats under their MIME types, and a
// failed copy leaves the clipboard as it was. GIF images travel as the GIF file under image/gif beside
// their first frame as an image.
#include "imaging/gui/ClipbrdQt.h"

#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/tests/ImagingTestUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>

namespace brs {
namespace {

using brs::test::Message;

// The Qt clipboard installed for one test, and the one before put back after it.
class QtClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetClipboard returns the clipboard it replaces, which takes the old one out and
        // remembers it in one call.
        FBefore = SetClipboard(nullptr);
        UseQtClipboard();
        // Qt's clipboard is shared by the whole process, so whatever the previous test left there
        // has to go.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { SetClipboard(FBefore); }

private:
    TClipboard* FBefore = nullptr;
};

// A 7 x 5 checkerboard: pixels with an odd x + y are white, the others black or, in true colour, a
// colour of their own, so that a shifted or mirrored copy shows. Pixel (2, 0) becomes (60, 0, 7),
// for example.
std::unique_ptr<TDibGraphic> Pattern(TImageFormat format)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(7, 5, format, nullptr, 96, 96);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            g->SetRGB(x, y, (x + y) % 2 ? CWhiteRgb : format == ifTrueColor ? MakeRgb(uint8_t(30 * x), uint8_t(40 * y), 7) : CBlackRgb);
    return g;
}

TEST_F(QtClipboard, ImagesGoToTheClipboardAndComeBack)
{
    for (TImageFormat format : {ifTrueColor, ifBlackWhite, ifColor256}) {
        const auto source = Pattern(format);
        Clipboard()->Assign(source.get());
        // Read straight from Qt, so that the copying half is checked without the library's own
        // reading half.
        const QImage onClipboard = QGuiApplication::clipboard()->image();
        ASSERT_EQ(onClipboard.size(), QSize(7, 5)) << int(format);
        // The top byte is forced to the same value on both sides, so only the colour is compared.
        // Pixel (1, 0) is white in all three formats because 1 + 0 is odd.
        EXPECT_EQ(onClipboard.pixel(1, 0) | 0xFF000000U, source->GetRGB(1, 0).AsInteger() | 0xFF000000U);
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
        TDibGraphic back;
        // The extra frame is there to be lost: pasting has to replace the whole graphic, frames
        // included.
        back.AddFrame(Pattern(ifTrueColor));
        back.Assign(Clipboard());
        EXPECT_EQ(back.FrameCount(), 0);
        EXPECT_TRUE(GraphicsIdentical(back, *source)) << int(format);
        // Black and white must come back as black and white, and the other two formats must not
        // turn into it. Whether 256 colours stay a palette format is left open.
        EXPECT_EQ(back.ImageFormat() == ifBlackWhite, format == ifBlackWhite) << int(format);
        TDibGraphic fromDib;
        fromDib.AssignFromDIBHandle(Clipboard()->GetAsHandle(CF_DIB).Bytes);
        EXPECT_TRUE(GraphicsIdentical(fromDib, *source)) << int(format);
    }
}

// The image is set through Qt alone, as another program would do it, so only the pasting side of
// the library is at work.
TEST_F(QtClipboard, AnImageCopiedElsewhereIsPasted)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    QGuiApplication::clipboard()->setImage(image);
    TDibGraphic g;
    g.Assign(Clipboard());
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.GetRGB(2, 1), MakeRgb(10, 20, 30));
}

TEST_F(QtClipboard, FailuresLeaveTheClipboardAsItWas)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    TDibGraphic empty;
    // The copy throws before anything is published, which is why the text put there beforehand is
    // still found.
    EXPECT_EQ(Message([&] { Clipboard()->Assign(&empty); }), "CopyBitmap: CreateBitmap failed");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    // Nothing on the clipboard to paste: the graphic keeps its image.
    auto g = Pattern(ifTrueColor);
    EXPECT_EQ(Message([&] { g->Assign(Clipboard()); }), "Unknown clipboard format, 2");
    EXPECT_EQ(g->Width(), 7);
    EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));
}

TEST_F(QtClipboard, TextTravelsAsPlainTextBothWays)
{
    // Written here, read by any program as text/plain; a session's text replaces the image that was there.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(1, 2, 3));
    QGuiApplication::clipboard()->setImage(image);
    // The two accented letters take two bytes each in UTF-8, so a wrong encoding in either
    // direction would show.
    const QString text = QStringLiteral("object TImageModel\n  Caf\u00e9 \u00c5\n");
    Clipboard()->SetAsText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // Publishing replaces the contents as a whole, so the image set before has gone along with its
    // DIB form.
    EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->GetAsHandle(CF_TEXT).Bytes, text.toUtf8());

    // Text another program put there is read; without text there is none.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_EQ(Clipboard()->AsText(), "from elsewhere");
    QGuiApplication::clipboard()->setImage(image);
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->AsText(), QString());
    EXPECT_TRUE(Clipboard()->GetAsHandle(CF_TEXT).IsEmpty());
}

TEST_F(QtClipboard, RegisteredFormatsTravelUnderTheirMimeTypes)
{
    const uint16_t gif = RegisterClipboardFormat(QStringLiteral("GIF Image"), QStringLiteral("image/gif"));
    // Registered formats have numbers from 0xC000 up, clear of the predefined ones such as
    // CF_BITMAP.
    EXPECT_GE(gif, 0xC000);
    // Names are matched without regard to case, so this finds the first registration, whose
    // spelling and MIME type stay in force.
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("gif image")), gif);
    EXPECT_EQ(ClipboardFormatName(gif), "GIF Image");
    const uint16_t own = RegisterClipboardFormat(QStringLiteral("Test Format"));
    // Without a MIME type one is made from the name: lower case, with a hyphen for the space,
    // behind a fixed prefix.
    EXPECT_EQ(ClipboardFormatMimeType(own), "application/x-brisval-test-format");

    // Written in one session, they reach the clipboard together.
    Clipboard()->Open();
    Clipboard()->Clear();
    Clipboard()->SetAsHandle(gif, {nullptr, QByteArray("GIF89a")});
    Clipboard()->SetAsHandle(own, {nullptr, QByteArray("own")});
    // Formats set between Open and Close are held back until Close publishes them, so the system
    // clipboard does not have this one yet.
    EXPECT_FALSE(Clipboard()->HasFormat(gif));
    Clipboard()->Close();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/gif"), "GIF89a");
    EXPECT_EQ(Clipboard()->GetAsHandle(own).Bytes, "own");
    EXPECT_TRUE(Clipboard()->GetAsHandle(CF_BITMAP).IsEmpty());
}

// A plain TEST without the fixture, because the clipboard has to be absent here. Clipboard()
// itself throws, before any method is called on it.
TEST(Clipboard, WithoutAnInstalledClipboardItCannotBeOpened)
{
    TClipboard* before = SetClipboard(nullptr);
    EXPECT_EQ(Message([] { Clipboard(); }), "Cannot open clipboard");
    SetClipboard(before);
}

// ---- GIF images ----------------------------------------------------------------------------------------

// A 24-bit bitmap of w x h coloured by Color(x, y).
void Fill(TBitmap& b, int w, int h, const std::function<QRgb(int x, int y)>& Color)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = Color(x, y);
            // A 24-bit pixel takes three bytes, blue first, so pixel x starts at byte 3 * x.
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
}

// A two-frame animation of 5 x 3: red and blue halves, then a smaller green frame.
std::unique_ptr<TGIFImage> Animation()
{
    auto image = std::make_unique<TGIFImage>();
    TBitmap first, second;
    // Columns 0 and 1 are red and columns 2 to 4 blue, so the corner pixels checked later differ
    // in colour.
    Fill(first, 5, 3, [](int x, int) { return x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
    Fill(second, 2, 2, [](int, int) { return qRgb(0, 255, 0); });
    image->AppendFrame(&first);
    image->AppendFrame(&second);
    return image;
}

// The GIF file an image would be saved as. Comparing these bytes covers frames, palettes and
// pixels at once, provided that equal images are encoded equally.
QByteArray GifBytes(TGIFImage& image)
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    image.SaveToStream(stream);
    return stream.data();
}

TEST_F(QtClipboard, GifCopyPutsTheFileAndTheFirstFrameOnTheClipboard)
{
    auto image = Animation();
    Clipboard()->Assign(image.get());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("image/gif"), GifBytes(*image));
    const QImage shown = QGuiApplication::clipboard()->image();
    ASSERT_EQ(shown.size(), QSize(5, 3));
    EXPECT_EQ(shown.pixel(0, 0) | 0xFF000000U, qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(4, 2) | 0xFF000000U, qRgb(0, 0, 255));

    // Pasting the GIF format gives the whole animation back; pasting the bitmap one frame.
    TGIFImage fromGif;
    // Empty data makes the loader fetch the format from the clipboard; data that is given takes
    // precedence, as the next test shows.
    fromGif.LoadFromClipboardFormat(GIFClipboardFormat(), {}, {});
    EXPECT_EQ(fromGif.Images()->ItemCount(), 2);
    EXPECT_EQ(GifBytes(fromGif), GifBytes(*image));
    TGIFImage fromBitmap;
    fromBitmap.LoadFromClipboardFormat(CF_BITMAP, {}, {});
    ASSERT_EQ(fromBitmap.Images()->ItemCount(), 1);
    EXPECT_EQ(fromBitmap.Width(), 5);
    TGIFSubImage* frame = fromBitmap.Images()->Frame(0);
    // ColorAt keeps red in the lowest byte, the reverse of qRgb: the red left half reads 0x0000FF
    // and the blue right half 0xFF0000. The mask drops the top byte.
    EXPECT_EQ(frame->ColorMap()->ColorAt(frame->PixelIndex(0, 0)) & 0xFFFFFF, 0x0000FF);
    EXPECT_EQ(frame->ColorMap()->ColorAt(frame->PixelIndex(4, 2)) & 0xFFFFFF, 0xFF0000);
}

TEST_F(QtClipboard, GifDataGivenIsReadInsteadOfTheClipboard)
{
    auto image = Animation();
    TGIFImage pasted;
    // SetUp has emptied the clipboard, so the two frames can only come from the bytes passed in.
    pasted.LoadFromClipboardFormat(GIFClipboardFormat(), {nullptr, GifBytes(*image)}, {});
    EXPECT_EQ(pasted.Images()->ItemCount(), 2);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Loading must not publish anything either. Qt may report an empty clipboard as null or as
    // data without formats, and both are accepted.
    EXPECT_TRUE(!data || data->formats().isEmpty());
}

TEST_F(QtClipboard, GifFailuresLeaveClipboardAndImageAsTheyWere)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // An empty image puts nothing on the clipboard.
    TGIFImage empty;
    // These three are filled in by SaveToClipboardFormat and used again for the last check of this
    // test.
    uint16_t format = 0;
    TClipboardData data;
    QList<QRgb> palette;
    empty.SaveToClipboardFormat(format, data, palette);
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");

    auto image = Animation();
    struct Case {
        const char* Name;
        uint16_t Format;
        TClipboardData Data;
        const char* Error;
    };
    // The second case passes no data and so falls back on the clipboard, which holds only text.
    // The third stops one byte after the GIF signature; its null Error means that any message will
    // do, since the wording is the decoder's.
    const Case cases[] = {
        {"text format", 1, {nullptr, QByteArray("x")}, "Unsupported clipboard format"},
        {"nothing of the GIF format", GIFClipboardFormat(), {}, "Unsupported clipboard format"},
        {"damaged GIF", GIFClipboardFormat(), {nullptr, QByteArray("GIF89a\x05")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString message = Message([&] { image->LoadFromClipboardFormat(c.Format, c.Data, {}); });
        EXPECT_FALSE(message.isEmpty());
        if (c.Error) {
            EXPECT_EQ(message, c.Error);
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    // None of the failed loads may have cleared the image, so both frames are still there.
    EXPECT_EQ(image->Images()->ItemCount(), 2);

    // Without a clipboard the GIF cannot be stored.
    TClipboard* installed = SetClipboard(nullptr);
    // The message is kept and compared only after the clipboard is back in place.
    const QString message = Message([&] { image->SaveToClipboardFormat(format, data, palette); });
    SetClipboard(installed);
    EXPECT_EQ(message, "Failed to store GIF on clipboard");
}

}  // namespace
}  // namespace brs
