// One transform object shared by worker threads: it never changes its own settings, so two threads
// applying it to two images get the same bytes as two serial runs. Every transform class of the image
// library; the program's own transforms have the same test in transforms/.
#include "imaging/transforms/EnTransf.h"

#include "TransformTestUtil.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <thread>

namespace brs::testing {
namespace {

// Runs each transform class on two noise images, first serially with one object and then from two
// threads that share a second object, and compares the outputs byte for byte. A table supplies,
// per class, a factory and optionally a function that turns the object's settings into bytes. The
// settings are captured before the threads start and compared again after the last round, so a
// transform that keeps working data in its own fields is caught either by wrong pixels or by
// changed settings. Both threads must be joined before their results are read.
QByteArray BytesOf(const TDibGraphic& g)
{
    // Takes whole scan lines, including any bytes after the last pixel, and the full palette
    // structure whatever its entry count, so these bytes have to be reproducible as well. The
    // qsizetype cast keeps the size product out of int arithmetic.
    return QByteArray(reinterpret_cast<const char*>(g.Bits()), qsizetype(g.ScanLineSize()) * g.Height()) +
           QByteArray(reinterpret_cast<const char*>(g.Palette()), sizeof(TMaxLogPalette));
}

// Each call writes to its own destination, which leaves the transform as the only object the two
// threads share. The cast is needed because ApplyOnDest takes a non-const source; the same source
// serves several runs, so the transform must leave it unchanged.
QByteArray Applied(TImageTransform& t, const TDibGraphic& source)
{
    TDibGraphic dest;
    t.ApplyOnDest(const_cast<TDibGraphic*>(&source), &dest);
    return BytesOf(dest);
}

struct TSharedCase {
    const char* Name;
    // Called twice per case, so it has to return a new object with identical settings each time.
    std::function<std::unique_ptr<TImageTransform>()> Make;
    // May be empty, as for the flips and the negative; such cases are judged by their output bytes
    // alone.
    std::function<QByteArray(const TImageTransform&)> Settings;
};

TEST(SharedTransform, TwoThreadsWithOneTransformGiveTheSerialBytesAndLeaveItsSettings)
{
    const std::vector<TSharedCase> cases = {
        {"sharpen", [] { return std::make_unique<TSharpenTransform>(); },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TSharpenTransform&>(t);
             return QByteArray(reinterpret_cast<const char*>(s.Kernel), sizeof s.Kernel) + char(s.KernelDivisor);
         }},
        {"convolution",
         [] {
             auto t = std::make_unique<TConvolutionTransform>();
             const int8_t blur[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
             std::memcpy(t->Kernel, blur, sizeof blur);
             // The kernel entries add up to 16 while the divisor is left at 0. If a run stored a
             // divisor it had worked out in this field, the settings comparison would show it.
             t->KernelDivisor = 0;
             return t;
         },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TConvolutionTransform&>(t);
             return QByteArray(reinterpret_cast<const char*>(s.Kernel), sizeof s.Kernel) + char(s.KernelDivisor);
         }},
        {"format",
         [] {
             auto t = std::make_unique<TImageFormatTransform>();
             t->TargetFormat = ifColor256;
             t->ErrorDiffusion = false;
             return t;
         },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TImageFormatTransform&>(t);
             // Captures the whole palette structure: a palette worked out for one image and stored
             // here would change these bytes, and could colour the other thread's image.
             return QByteArray(reinterpret_cast<const char*>(&s.TargetPalette), sizeof s.TargetPalette);
         }},
        {"format, diffused",
         [] {
             auto t = std::make_unique<TImageFormatTransform>();
             // ErrorDiffusion keeps its default here, while the case above switches it off, and
             // the target has 16 colours instead of 256.
             t->TargetFormat = ifColor16;
             return t;
         },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TImageFormatTransform&>(t);
             return QByteArray(reinterpret_cast<const char*>(&s.TargetPalette), sizeof s.TargetPalette);
         }},
        {"anti-alias",
         [] {
             auto t = std::make_unique<TAntiAliasTransform>();
             t->TargetWidth = 100;
             return t;
         },
         [](const TImageTransform& t) { return QByteArray::number(static_cast<const TAntiAliasTransform&>(t).TargetWidth); }},
        {"flip horizontal", [] { return std::make_unique<TFlipHorizontalTransform>(); }, nullptr},
        {"flip vertical", [] { return std::make_unique<TFlipVerticalTransform>(); }, nullptr},
        {"rotate",
         [] {
             auto t = std::make_unique<TRotateTransform>();
             t->RotateAngle = 33;
             return t;
         },
         [](const TImageTransform& t) { return QByteArray::number(static_cast<const TRotateTransform&>(t).RotateAngle); }},
        {"crop",
         [] {
             auto t = std::make_unique<TCropTransform>();
             // The rectangle fits inside both test images, whose smallest sides are 280 across and
             // 260 down.
             t->CropTop = 10, t->CropLeft = 20, t->CropBottom = 200, t->CropRight = 250;
             return t;
         },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TCropTransform&>(t);
             return QByteArray::number(s.CropTop) + ' ' + QByteArray::number(s.CropLeft) + ' ' +
                    QByteArray::number(s.CropBottom) + ' ' + QByteArray::number(s.CropRight);
         }},
        {"resize",
         [] {
             auto t = std::make_unique<TResizeTransform>();
             t->Resample = true;
             // The target size stays at the class defaults; the settings function reads it back so
             // that a size adjusted during a run would be noticed.
             t->FilterIndex = 3;
             return t;
         },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TResizeTransform&>(t);
             return QByteArray::number(s.TargetWidth) + ' ' + QByteArray::number(s.TargetHeight);
         }},
        {"negative", [] { return std::make_unique<TNegativeTransform>(); }, nullptr},
        {"brightness",
         [] {
             auto t = std::make_unique<TBrightnessTransform>();
             t->SetPercent(-30);
             return t;
         },
         [](const TImageTransform& t) { return QByteArray::number(static_cast<const TBrightnessTransform&>(t).GetPercent()); }},
        {"contrast",
         [] {
             auto t = std::make_unique<TContrastTransform>();
             t->SetFactor(40);
             return t;
         },
         [](const TImageTransform& t) { return QByteArray::number(static_cast<const TContrastTransform&>(t).GetFactor()); }},
        {"gamma",
         [] {
             auto t = std::make_unique<TGammaTransform>();
             t->SetGamma(2.2);
             return t;
         },
         [](const TImageTransform& t) { return QByteArray::number(static_cast<const TGammaTransform&>(t).GetGamma()); }},
        {"grey", [] { return std::make_unique<TConvertToGrayTransform>(); },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TConvertToGrayTransform&>(t);
             // The separating spaces keep different weights from running together into the same
             // text, as 1 and 23 would with 12 and 3.
             return QByteArray::number(s.RedWeight) + ' ' + QByteArray::number(s.GreenWeight) + ' ' +
                    QByteArray::number(s.BlueWeight);
         }},
        {"emboss", [] { return std::make_unique<TEmbossTransform>(); },
         [](const TImageTransform& t) {
             const auto& s = static_cast<const TEmbossTransform&>(t);
             return QByteArray(reinterpret_cast<const char*>(s.Kernel), sizeof s.Kernel) + char(s.KernelDivisor);
         }},
    };
    const auto a = MakeNoise(300, 260, ifTrueColor, 1);
    // Differs from the first image in both dimensions, so state kept for one image, such as a row
    // length or a table sized by width, would not suit the other.
    const auto b = MakeNoise(280, 300, ifTrueColor, 2);
    for (const TSharedCase& c : cases) {
        // The reference comes from a separate object on one thread, which handles the two images
        // one after the other; the shared object therefore starts its first round unused.
        auto serial = c.Make();
        serial->MaxThreads = 1;
        const QByteArray expectA = Applied(*serial, *a), expectB = Applied(*serial, *b);
        auto shared = c.Make();  // automatic thread count: the rows of each image also use the pool
        // Must be taken before the first run, or a change made by that run would become part of
        // the reference.
        const QByteArray settings = c.Settings ? c.Settings(*shared) : QByteArray();
        QByteArray gotA, gotB;
        // Repeating gives the threads more chances to overlap, and shows whether an earlier round
        // left something behind in the shared object.
        for (int round = 0; round < 3; ++round) {
            std::thread first([&] { gotA = Applied(*shared, *a); });
            std::thread second([&] { gotB = Applied(*shared, *b); });
            // Each thread writes its own result variable, and joining both makes the two safe to
            // read here and to assign again in the next round.
            first.join();
            second.join();
            EXPECT_EQ(gotA, expectA) << c.Name;
            EXPECT_EQ(gotB, expectB) << c.Name;
        }
        if (c.Settings) {
            EXPECT_EQ(c.Settings(*shared), settings) << c.Name;
        }
    }
}

}  // namespace
}  // namespace brs::testing
