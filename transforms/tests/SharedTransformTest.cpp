// One transform object of the program's own shared by two threads: it never changes its own settings, so
// the two threads applying it to two images get the bytes of two serial runs. Every transform class here
// (the colour profile conversion has the same test beside its profiles, in ICSTransformTest).
#include "BlendModes.h"
#include "EnConvolution.h"
#include "QelEnTransf.h"

#include "imaging/tests/TransformTestUtil.h"

#include <functional>
#include <thread>

using namespace brs;
using namespace brs::testing;

namespace {

// Runs one transform object on two images from two threads at once and compares the raw bytes with
// those a separately made object gives, one image after the other. The case table pairs a factory
// with a run function, so one loop drives the plain transforms and the two-image blender alike.
// BytesOf copies the pixel rows out, so that a result outlives the graphic local to its run.
QByteArray BytesOf(const TDibGraphic& g)
{
    return QByteArray(reinterpret_cast<const char*>(g.Bits()), qsizetype(g.ScanLineSize()) * g.Height());
}

// Make must set up each object alike, since the expected and the shared bytes come from two
// objects. Run is called by both threads at once and may keep no state outside the transform.
struct TSharedCase {
    const char* Name;
    std::function<std::unique_ptr<TImageTransform>()> Make;
    // The transform's work on one image, as the effect processor calls it.
    std::function<QByteArray(TImageTransform&, const TDibGraphic&)> Run;
};

// dest is local to the call, so the threads share only the transform. Later rounds and cases reuse
// the source, which must therefore come back unchanged despite the const_cast.
QByteArray OnDest(TImageTransform& t, const TDibGraphic& source)
{
    TDibGraphic dest;
    t.ApplyOnDest(const_cast<TDibGraphic*>(&source), &dest);
    return BytesOf(dest);
}

template <class T>
std::function<std::unique_ptr<TImageTransform>()> Plain()
{
    return [] { return std::make_unique<T>(); };
}

std::vector<TSharedCase> Cases()
{
    return {
        {"convolution", [] {
             auto t = std::make_unique<TConvolutionTransformEx>();
             t->FilterSize = 1;  // 5 x 5
             // The weights repeat as -1, 1, 3, 0, 2; for i = 2, 14 % 5 - 1 = 3.
             for (int i = 0; i < 49; ++i) t->Kernel[size_t(i)] = int16_t((i * 7) % 5 - 1);
             t->Divisor = 9;
             t->Bias = 3;
             return t;
         }, OnDest},
        {"blur", Plain<TBlurTransform>(), OnDest},
        {"auto contrast", Plain<TAutoContrastTransform>(), OnDest},
        {"auto level", [] {
             auto t = std::make_unique<TAutoLevelTransform>();
             t->LowClip = 3;
             t->Level = 20;
             t->ColorValues()->SetLevel(alcGreen, 30);
             return t;
         }, OnDest},
        {"gaussian blur", [] {
             auto t = std::make_unique<TGaussianBlurTransform>();
             t->Radius = 3.5;
             return t;
         }, OnDest},
        {"noise", [] {
             auto t = std::make_unique<TNoiseTransform>();
             t->Seed = 77;
             return t;
         }, OnDest},
        {"mask", Plain<TMaskTransform>(), OnDest},
        {"mono", [] {
             auto t = std::make_unique<TConvertToMonoTransform>();
             t->Dither = 2;
             return t;
         }, OnDest},
        {"sepia", Plain<TSephiaTransform>(), OnDest},
        {"colour balance", [] {
             auto t = std::make_unique<TColorBalanceTransform>();
             t->ColorValues()->SetLevel(alcRed, 25);
             return t;
         }, OnDest},
        {"tone", [] {
             auto t = std::make_unique<TQelPellarkTransform>();
             t->Operation = 2;
             return t;
         }, OnDest},
        {"tone colour", [] {
             auto t = std::make_unique<TPellarkColorTransform>();
             t->Operation = 1;
             t->SetStrength(3);
             return t;
         }, OnDest},
        {"blender", Plain<TBlender>(), [](TImageTransform& t, const TDibGraphic& source) {
             // Rebuilt in each call, so the threads share no top picture. Its sides are swapped: a
             // 300 x 260 source gets a 260 x 300 top, and neither covers the other.
             auto top = MakeNoise(source.Height(), source.Width(), ifTrueColor, 9);
             TDibGraphic out;
             static_cast<TBlender&>(t).Blend(bmOverlay, const_cast<TDibGraphic*>(&source), top.get(), out, 180, 7,
                                             NoColor, NoColor);
             return BytesOf(out);
         }},
    };
}

}  // namespace

TEST(SharedTransform, TwoThreadsWithOneOfTheProgramsTransformsGiveTheSerialBytes)
{
    const auto a = MakeNoise(300, 260, ifTrueColor, 1);
    const auto b = MakeNoise(280, 300, ifTrueColor, 2);
    for (const TSharedCase& c : Cases()) {
        auto serial = c.Make();
        serial->MaxThreads = 1;
        const QByteArray expectA = c.Run(*serial, *a), expectB = c.Run(*serial, *b);
        // A fresh object, so that whatever a transform sets up on first use is set up with both
        // threads running.
        auto shared = c.Make();
        for (int round = 0; round < 3; ++round) {
            QByteArray gotA, gotB;
            // Each thread writes its own result, read only after both joins. An exception leaving
            // Run here would end the whole test program.
            std::thread first([&] { gotA = c.Run(*shared, *a); });
            std::thread second([&] { gotB = c.Run(*shared, *b); });
            first.join();
            second.join();
            EXPECT_EQ(gotA, expectA) << c.Name;
            EXPECT_EQ(gotB, expectB) << c.Name;
        }
    }
}
