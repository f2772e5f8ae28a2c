// The system clipboard behind TClipboard (the offscreen platform's clipboard lives in this process):
// images travel both ways as CF_BITMAP and CF_DIB, registered formats under their MIME types, and a
// failed copy leaves the clipboard as it was.
#include "imaging/gui/ClipbrdQt.h"

#include "imaging/EnDiGrph.h"
#include "imaging/tests/ImagingTestUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace brs {
namespace {

using brs::test::Message;

// The Qt clipboard installed for one test, and the one before put back after it.
class QtClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBefore = SetClipboard(nullptr);
        UseQtClipboard();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { SetClipboard(FBefore); }

private:
    TClipboard* FBefore = nullptr;
};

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
        const QImage onClipboard = QGuiApplication::clipboard()->image();
        ASSERT_EQ(onClipboard.size(), QSize(7, 5)) << int(format);
        EXPECT_EQ(onClipboard.pixel(1, 0) | 0xFF000000U, source->GetRGB(1, 0).AsInteger() | 0xFF000000U);
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
        TDibGraphic back;
        back.AddFrame(Pattern(ifTrueColor));
        back.Assign(Clipboard());
        EXPECT_EQ(back.FrameCount(), 0);
        EXPECT_TRUE(GraphicsIdentical(back, *source)) << int(format);
        EXPECT_EQ(back.ImageFormat() == ifBlackWhite, format == ifBlackWhite) << int(format);
        TDibGraphic fromDib;
        fromDib.AssignFromDIBHandle(Clipboard()->GetAsHandle(CF_DIB).Bytes);
        EXPECT_TRUE(GraphicsIdentical(fromDib, *source)) << int(format);
    }
}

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
    EXPECT_EQ(Message([&] { Clipboard()->Assign(&empty); }), "CopyBitmap: CreateBitmap failed");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    // Nothing on the clipboard to paste: the graphic keeps its image.
    auto g = Pattern(ifTrueColor);
    EXPECT_EQ(Message([&] { g->Assign(Clipboard()); }), "Unknown clipboard format, 2");
    EXPECT_EQ(g->Width(), 7);
    EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));
}

TEST_F(QtClipboard, RegisteredFormatsTravelUnderTheirMimeTypes)
{
    const uint16_t gif = RegisterClipboardFormat(QStringLiteral("GIF Image"), QStringLiteral("image/gif"));
    EXPECT_GE(gif, 0xC000);
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("gif image")), gif);
    EXPECT_EQ(ClipboardFormatName(gif), "GIF Image");
    const uint16_t own = RegisterClipboardFormat(QStringLiteral("Test Format"));
    EXPECT_EQ(ClipboardFormatMimeType(own), "application/x-brisval-test-format");

    // Written in one session, they reach the clipboard together.
    Clipboard()->Open();
    Clipboard()->Clear();
    Clipboard()->SetAsHandle(gif, {nullptr, QByteArray("GIF89a")});
    Clipboard()->SetAsHandle(own, {nullptr, QByteArray("own")});
    EXPECT_FALSE(Clipboard()->HasFormat(gif));
    Clipboard()->Close();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/gif"), "GIF89a");
    EXPECT_EQ(Clipboard()->GetAsHandle(own).Bytes, "own");
    EXPECT_TRUE(Clipboard()->GetAsHandle(CF_BITMAP).IsEmpty());
}

TEST(Clipboard, WithoutAnInstalledClipboardItCannotBeOpened)
{
    TClipboard* before = SetClipboard(nullptr);
    EXPECT_EQ(Message([] { Clipboard(); }), "Cannot open clipboard");
    SetClipboard(before);
}

}  // namespace
}  // namespace brs
