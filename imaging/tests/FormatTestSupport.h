// Helpers of the TIFF and PNG tests: saving and loading a graphic through a memory stream, pictures
// made by peer tools from our own pixels, and our pixels compared with what a peer decodes.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "ImagingTestUtil.h"
#include "JpegTestSupport.h"
#include "TransformTestUtil.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs::testing {

// A new graphic of class G holding page Page of a file in memory.
template <class G>
std::unique_ptr<G> LoadPage(const QByteArray& bytes, int page = 1)
{
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    auto g = std::make_unique<G>();
    g->SingleLoadFromStream(in, page);
    return g;
}

// A copy of an image as a graphic of class G (with its palette and resolution).
template <class G>
std::unique_ptr<G> CopyAs(const TDibGraphic& source)
{
    auto g = std::make_unique<G>();
    g->Assign(const_cast<TDibGraphic*>(&source));
    return g;
}

// Saves the graphic and loads the file back into it: each reports 0 first, 100 last and every other
// percentage at most once, rising (all 101 of them when Every is true).
template <class G>
void ExpectProgressOfSaveAndLoad(G& g, bool Every = false)
{
    std::vector<int> seen;
    g.OnProgress = TVavuvuroProgressEvent::FromFunction(
        [&](TPersistent* sender, uint8_t percent) {
            EXPECT_EQ(sender, &g);
            seen.push_back(percent);
        },
        nullptr);
    const auto check = [&](const char* what) {
        ASSERT_FALSE(seen.empty()) << what;
        EXPECT_EQ(seen.front(), 0) << what;
        EXPECT_EQ(seen.back(), 100) << what;
        if (Every) {
            EXPECT_EQ(seen.size(), 101u) << what;
        }
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i], seen[i - 1]) << what;
        seen.clear();
    };
    QByteArray file = SaveToBytes(g);
    check("save");
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    g.SingleLoadFromStream(in, 1);
    check("load");
    g.OnProgress = nullptr;
}

// The image's colours as red, green, blue bytes, rows top-down (as ImageMagick's "rgb:" reads them).
inline QByteArray RgbBytes(const TDibGraphic& g)
{
    QByteArray bytes;
    bytes.reserve(g.Width() * g.Height() * 3);
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            bytes.append(char(c.Red)).append(char(c.Green)).append(char(c.Blue));
        }
    return bytes;
}

// Largest difference of one channel between our colours and red-green-blue bytes; -1 when the sizes
// differ.
inline int MaxChannelDifference(const TDibGraphic& g, const QByteArray& rgb)
{
    const QByteArray ours = RgbBytes(g);
    if (ours.size() != rgb.size())
        return -1;
    int worst = 0;
    for (int i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(rgb[i]))));
    return worst;
}

// Runs ImageMagick's convert; the test fails when it is not installed (scripts/setup.sh installs it).
class PeerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Tool("convert").isEmpty()) << "ImageMagick is not installed";
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // convert <args...>; fails the test when convert fails.
    void Convert(const QStringList& args)
    {
        const TToolResult r = RunTool(Tool("convert"), args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    // Writes our image's colours as a raw file and lets convert turn it into Target with Options.
    void ConvertFrom(const TDibGraphic& g, const QStringList& options, const QString& target)
    {
        WriteFile(Path("source.rgb"), RgbBytes(g));
        Convert(QStringList{"-size", QStringLiteral("%1x%2").arg(g.Width()).arg(g.Height()), "-depth", "8",
                            "rgb:" + Path("source.rgb")} +
                options + QStringList{target});
    }
    // ImageMagick's own reading of a file as 8-bit red, green, blue bytes.
    QByteArray PeerRgb(const QString& file)
    {
        const TToolResult r = RunTool(Tool("convert"), {file, "-depth", "8", "rgb:-"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return r.Out;
    }
    QTemporaryDir Dir;
};

}  // namespace brs::testing
