// One transform object shared by worker threads: it never changes its own settings, so two threads
// applying it to two images get the same bytes as two serial runs.
#include "imaging/transforms/EnTransf.h"

#include "TransformTestUtil.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <thread>

namespace brs::testing {
namespace {

QByteArray BytesOf(const TDibGraphic& g)
{
    return QByteArray(reinterpret_cast<const char*>(g.Bits()), qsizetype(g.ScanLineSize()) * g.Height()) +
           QByteArray(reinterpret_cast<const char*>(g.Palette()), sizeof(TMaxLogPalette));
}

QByteArray Applied(TImageTransform& t, const TDibGraphic& source)
{
    TDibGraphic dest;
    t.ApplyOnDest(const_cast<TDibGraphic*>(&source), &dest);
    return BytesOf(dest);
}

struct TSharedCase {
    const char* Name;
    std::function<std::unique_ptr<TImageTransform>()> Make;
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
             return QByteArray(reinterpret_cast<const char*>(&s.TargetPalette), sizeof s.TargetPalette);
         }},
    };
    const auto a = MakeNoise(300, 260, ifTrueColor, 1);
    const auto b = MakeNoise(280, 300, ifTrueColor, 2);
    for (const TSharedCase& c : cases) {
        auto serial = c.Make();
        serial->MaxThreads = 1;
        const QByteArray expectA = Applied(*serial, *a), expectB = Applied(*serial, *b);
        auto shared = c.Make();  // automatic thread count: the rows of each image also use the pool
        const QByteArray settings = c.Settings(*shared);
        QByteArray gotA, gotB;
        for (int round = 0; round < 3; ++round) {
            std::thread first([&] { gotA = Applied(*shared, *a); });
            std::thread second([&] { gotB = Applied(*shared, *b); });
            first.join();
            second.join();
            EXPECT_EQ(gotA, expectA) << c.Name;
            EXPECT_EQ(gotB, expectB) << c.Name;
        }
        EXPECT_EQ(c.Settings(*shared), settings) << c.Name;
    }
}

}  // namespace
}  // namespace brs::testing
