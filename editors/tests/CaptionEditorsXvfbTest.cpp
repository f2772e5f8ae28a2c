// The caption and watermark editors on a real X server: the caption dialog, the watermark dialog, both list
// dialogs with three rows and the list's preview window, laid out so that every text shows whole and no
// controls overlap; the pictures are saved (to BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these
// under xvfb-run; under another platform they skip.
#include "XvfbLayout.h"
#include "ModalAnswer.h"
#include "PngBytes.h"
#include "editors/captions/dialogImageCaption.h"
#include "editors/captions/dialogImageCaptions.h"
#include "editors/captions/dialogImageWatermark.h"
#include "editors/captions/dialogImageWatermarks.h"

#include <QBuffer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

void FillCaption(TImageCaption& Caption, const QString& Text, TOffSetLocation Position)
{
    Caption.CaptionText()->SetText(Text);
    Caption.CaptionsPosition = Position;
    Caption.CaptionsColor = TColor(0x800000);
    Caption.CaptionsBorder = bsRounded;
    Caption.CaptionsBorderWidth = 2;
    Caption.CaptionsFont()->SetSize(14);
}

void FillWatermark(TImageWatermark& Mark, const QString& Name, QColor Color, TOffSetLocation Position)
{
    Mark.Resource()->SetResourceName(Name);
    Mark.Resource()->SetExtension(".png");
    Mark.Resource()->SetData(PngBytes(48, 32, Color));
    Mark.CaptionsPosition = Position;
}

TEST(Screenshots, CaptionAndWatermarkEditors)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);

    TdlgImageCaption caption;
    FillCaption(*caption.GetCaption(), QString::fromUtf8("%ImageName \u00A9 2026"), olLowerRight);
    caption.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caption));
    CheckLayout(&caption, QStringLiteral("caption-dialog"));
    Save(&caption, folder, QStringLiteral("caption-dialog"));
    caption.close();

    TdlgImageWatermark watermark;
    FillWatermark(*watermark.GetWatermark(), "logo", Qt::white, olUpperLeft);
    watermark.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&watermark));
    CheckLayout(&watermark, QStringLiteral("watermark-dialog"));
    Save(&watermark, folder, QStringLiteral("watermark-dialog"));
    watermark.close();

    TdlgImageCaptions captions;
    const TOffSetLocation places[] = {olUpperLeft, olCentered, olLowerRight};
    const char* texts[] = {"%FileName", "A caption whose text is longer than thirty characters", "\u00A9 Velkin"};
    for (int i = 0; i < 3; ++i) FillCaption(*captions.Captions()->Add(), QString::fromUtf8(texts[i]), places[i]);
    captions.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&captions));
    ASSERT_EQ(captions.fraCaptions1->lvItems->topLevelItemCount(), 3);
    CheckLayout(&captions, QStringLiteral("captions-dialog"));
    Save(&captions, folder, QStringLiteral("captions-dialog"));
    // The list's preview window, saved while it is shown.
    bool previewed = false;
    WhenModal([&](QWidget* W) {
        CheckLayout(W, QStringLiteral("captions-preview"));
        Save(W, folder, QStringLiteral("captions-preview"));
        previewed = W->windowTitle() == QLatin1String("Captions Example...");
        W->close();
    });
    captions.fraCaptions1->PreviewClick();
    EXPECT_TRUE(previewed);
    captions.close();

    TdlgImageWatermarks watermarks;
    const QColor colours[] = {Qt::white, Qt::yellow, Qt::cyan};
    for (int i = 0; i < 3; ++i)
        FillWatermark(*watermarks.Watermarks()->Add(), QStringLiteral("mark %1").arg(i + 1), colours[i], places[i]);
    watermarks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&watermarks));
    ASSERT_EQ(watermarks.fraWatermarks1->lvItems->topLevelItemCount(), 3);
    CheckLayout(&watermarks, QStringLiteral("watermarks-dialog"));
    Save(&watermarks, folder, QStringLiteral("watermarks-dialog"));
}

}  // namespace
}  // namespace brs::editors
