// The effect value dialog on a real X server with a sample picture, as the data model sets it up for
// brightness, sepia, auto levels and the automatic colour correction: laid out so that every text shows whole
// and no controls overlap, the after picture and its chart computed; the pictures are saved (to
// BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these under xvfb-run; under another platform they
// skip.
#include "XvfbLayout.h"
#include "editors/dialogEffect.h"
#include "editors/ufHistogram.h"
#include "model/uWallSched_ImageItem.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// A landscape-like sample: a sky gradient above a green field with a red roof.
std::unique_ptr<TDibGraphic> Sample()
{
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(800, 600, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            TRgb colour = y < 330 ? MakeRgb(uint8_t(90 + y / 5), uint8_t(140 + y / 6), 235)
                                  : MakeRgb(uint8_t(40 + x / 20), uint8_t(120 + (x * y) % 50), 40);
            if (x > 300 && x < 520 && y > 250 && y < 330 && y - 250 > std::abs(x - 410) - 30) colour = MakeRgb(180, 40, 30);
            picture->SetRGB(x, y, colour);
        }
    return picture;
}

struct TShot {
    const char* Name;
    TEffect Effect;
    const char* Caption;
    int Min, Max, Value;
    bool Channels;
    int Red, Green, Blue;
};

TEST(Screenshots, EffectDialogs)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    const auto sample = Sample();
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->Graphic()->Assign(sample.get());
    const TShot shots[] = {
        {"effect-brightness", efBrightness, "Brightness", -100, 100, 30, false, 30, 30, 30},
        {"effect-sepia", efSephia, "Sepia Duotone", 0, 200, 100, true, 120, 100, 70},
        {"effect-auto-levels", efAutoLevels, "Auto Levels", -100, 100, 0, true, 0, 0, 0},
        {"effect-auto-color-correction", efAutoColorCorrection, "Auto Color Correction", 0, 100, 40, false, 40, 40, 40},
    };
    for (const TShot& s : shots) {
        std::unique_ptr<TdlgEffect> dialog(NewForm<TdlgEffect>());
        dialog->Effect = s.Effect;
        dialog->SetEffectName(QLatin1String(s.Caption));
        dialog->SetMinValue(s.Min);
        dialog->SetMaxValue(s.Max);
        dialog->SetIncrement(1);
        dialog->SetValue(s.Value);
        dialog->SetRedValue(s.Red);
        dialog->SetGreenValue(s.Green);
        dialog->SetBlueValue(s.Blue);
        dialog->SetChannelsVisible(s.Channels);
        dialog->SetCorrectionColor(TColor(-1));
        dialog->SetSourceImage(item.get());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << s.Name;
        // The after picture is computed once the timer has fired.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->timUpdate->isActive(); }, 5000)) << s.Name;
        EXPECT_FALSE(dialog->imgAfter->pixmap().isNull()) << s.Name;
        EXPECT_FALSE(dialog->fraHistogram1->crtHistogram->Series().empty()) << s.Name;
        CheckLayout(dialog.get(), QLatin1String(s.Name));
        Save(dialog.get(), folder, QLatin1String(s.Name));
    }
}

}  // namespace
}  // namespace brs::editors
