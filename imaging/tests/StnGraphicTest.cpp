// The fractal file type shows its placeholder whatever the file holds, and reads streams as anymaps.
#include "imaging/formats/ppm/EnSTNGr.h"

#include "FormatTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(StnGraphic, AnyFileShowsThePlaceholder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fern.stn");
    for (const QByteArray& content : {QByteArray("P6 1 1 255\n\1\2\3"), QByteArray("no fractal here")}) {
        testing::WriteFile(path, content);
        TStnGraphic g;
        g.LoadFromFile(path);
        EXPECT_EQ(g.Width(), 140);
        EXPECT_EQ(g.Height(), 140);
        EXPECT_EQ(g.ImageFormat(), ifColor256);
        EXPECT_NE(g.GetRGB(5, 5), g.GetRGB(5, 135));  // sky above, water below: a picture, not a blank
    }
    TStnGraphic g;
    g.LoadFromFile(dir.filePath("missing.stn"));  // the file is never opened
    EXPECT_EQ(g.Width(), 140);
}

TEST(StnGraphic, StreamsAreReadAsAnymaps)
{
    auto g = testing::LoadPage<TStnGraphic>(QByteArray("P6 1 1 255\n\x01\x02\x03", 14));
    EXPECT_EQ(g->GetRGB(0, 0), MakeRgb(1, 2, 3));
}

}  // namespace
}  // namespace brs
