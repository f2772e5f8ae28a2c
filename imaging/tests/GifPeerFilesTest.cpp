// GIF files of ImageMagick and gifsicle decode to the colours giflib's gif2rgb gives, frame by frame; every
// file we write from them (LZW and run-length) passes giftext, gifsicle --info and identify and decodes
// to our pixels. The tests fail when a peer tool is missing.
#include "GifTestSupport.h"
#include "JpegTestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

using testing::RunTool;
using testing::SaveGif;
using testing::TLoadedGif;
using testing::Tool;
using testing::TToolResult;

// Each test decodes GIF files with our code and with outside tools and compares the colours. A
// file in Dir is loaded or written first, then a frame is cut out by gifsicle and expanded by
// gif2rgb, and the frame's rectangle of that dump is compared with our palette indices turned into
// red, green and blue. The first test also saves what it loaded with both compression kinds and
// sends the results round the same way. The tool check in SetUp comes first, and Dir belongs to
// one test, so tests can share file names.
class GifPeerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
        // by name and not as a row of failed comparisons.
        for (const char* tool : {"convert", "identify", "gifsicle", "giftext", "gif2rgb"})
            ASSERT_FALSE(Tool(tool).isEmpty()) << tool << " is not installed (scripts/packages.txt)";
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // The exit code is checked without stopping: an ASSERT cannot stand in a function that returns
    // a value, and callers still need the output.
    TToolResult Run(const QString& tool, const QStringList& args)
    {
        const TToolResult r = RunTool(Tool(tool), args);
        EXPECT_EQ(r.ExitCode, 0) << tool.toStdString() << " " << args.join(' ').toStdString() << ": "
                                 << r.Err.toStdString();
        return r;
    }
    // The colours gif2rgb gives for frame i of the file alone (cut out by gifsicle), inside the frame's
    // rectangle.
    QByteArray PeerFrameRgb(const QString& file, int i, const TGIFSubImage& frame, int screenWidth)
    {
        // The names depend on the frame number alone, so a later call for the same number
        // overwrites these files. The dump is read before the call returns.
        const QString one = Path(QStringLiteral("frame%1.gif").arg(i));
        const QString rgb = Path(QStringLiteral("frame%1.rgb").arg(i));
        // gifsicle counts frames from zero, as our frame list does.
        Run("gifsicle", {file, QStringLiteral("#%1").arg(i), "-o", one});
        Run("gif2rgb", {"-1", "-o", rgb, one});
        const QByteArray screen = testing::ReadFile(rgb);
        QByteArray cut;
        // A row starts at ((Top + y) * screen width + Left) * 3. For a frame at left 4, top 3 on a
        // screen 16 wide, row 0 starts at (3 * 16 + 4) * 3 = 156. mid() cuts short at the end of
        // the dump, so a dump that is too small shows as a mismatch.
        for (int y = 0; y < frame.Height; ++y)
            cut += screen.mid(((frame.Top + y) * qsizetype(screenWidth) + frame.Left) * 3, frame.Width * 3);
        return cut;
    }
    // Looks up the stored indices in top-down order, three map bytes for each. Every index must
    // lie inside the map.
    static QByteArray OurFrameRgb(const TGIFSubImage& frame)
    {
        const TGIFColorMap* map = frame.UsedColorMap();
        QByteArray rgb;
        for (uint8_t i : frame.PixelData())
            rgb.append(reinterpret_cast<const char*>(map->Data() + 3 * i), 3);
        return rgb;
    }
    // Every frame of our decoding equals gif2rgb's.
    void ExpectFramesAsPeer(const QString& file, const TGIFImage& image)
    {
        // Mismatches do not stop the loop, so one run names all the frames that differ.
        for (int i = 0; i < image.Images()->ItemCount(); ++i) {
            const TGIFSubImage& frame = *image.Images()->Frame(i);
            EXPECT_EQ(OurFrameRgb(frame), PeerFrameRgb(file, i, frame, image.Width()))
                << file.toStdString() << " frame " << i;
        }
    }
    QTemporaryDir Dir;
};

// Files the peers make: name and the command that makes it (the file name last).
struct TPeerFile {
    const char* Name;
    const char* Tool;
    // The output path is added at run time, because it lies in the fixture's temporary directory.
    QStringList Args;
};

// Between them the commands cover an odd-sized picture, interlaced rows, a transparent colour with
// a comment, and several frames with their own sizes and offsets.
const TPeerFile CPeerFiles[] = {
    {"global.gif", "convert", {"-size", "37x23", "gradient:red-blue", "-colors", "200"}},
    {"interlaced.gif", "convert", {"-size", "40x31", "gradient:yellow-navy", "-swirl", "90", "-colors", "64",
                                   "-interlace", "GIF"}},
    {"transparent.gif", "convert", {"-size", "20x20", "xc:white", "-fill", "red", "-draw", "circle 10,10 10,3",
                                    "-transparent", "white", "-comment", "a comment"}},
    {"anim.gif", "convert", {"-dispose", "Background", "-delay", "10", "-size", "16x12", "xc:red", "(", "-size",
                             "8x6", "xc:blue", "-repage", "+4+3", ")", "(", "-size", "5x5", "gradient:green-white",
                             "-repage", "+1+1", ")", "-loop", "3"}},
};

TEST_F(GifPeerFiles, PeerFilesDecodeAsGif2rgbAndOurFilesPassThePeers)
{
    // Two small pictures for gifsicle's own files.
    Run("convert", {"-size", "9x7", "gradient:red-blue", "-colors", "5", Path("a.gif")});
    Run("convert", {"-size", "9x7", "gradient:green-yellow", "-colors", "7", Path("b.gif")});
    std::vector<QString> files;
    for (const TPeerFile& p : CPeerFiles) {
        Run(p.Tool, p.Args + QStringList{Path(p.Name)});
        files.push_back(Path(p.Name));
    }
    // gifsicle applies an option to the inputs after it, so the four frames get four different
    // disposals.
    Run("gifsicle", {"--comment", "hello", "--interlace", "--loopcount=0", "--disposal=none", Path("a.gif"),
                     "--disposal=asis", Path("b.gif"), "--disposal=background", "-t", "0", Path("a.gif"),
                     "--disposal=previous", Path("b.gif"), "-o", Path("gifsicle.gif")});
    files.push_back(Path("gifsicle.gif"));
    // The crop stands after the first two inputs and so affects just the third: 5 x 4 pixels from
    // column 2, row 1.
    Run("gifsicle", {"--no-interlace", Path("a.gif"), Path("b.gif"), "--crop", "2,1+5x4", Path("a.gif"), "-o",
                     Path("local.gif")});
    files.push_back(Path("local.gif"));

    for (const QString& file : files) {
        TLoadedGif gif;
        ASSERT_EQ(gif.Load(testing::ReadFile(file)), "") << file.toStdString();
        EXPECT_TRUE(gif.Warnings.isEmpty()) << file.toStdString() << ": " << gif.Warnings.join(", ").toStdString();
        // Checked before saving, so that a reading error is not taken for a writing error below.
        ExpectFramesAsPeer(file, *gif.Image);
        for (int kind : {0, 1}) {
            gif.Image->CompressionKind = uint8_t(kind);
            const QString ours = Path(QStringLiteral("ours%1-").arg(kind) + QFileInfo(file).fileName());
            testing::WriteFile(ours, SaveGif(*gif.Image));
            Run("giftext", {ours});
            const TToolResult info = Run("gifsicle", {"--info", ours});
            // gifsicle writes "1 image" but "2 images", hence the two endings.
            EXPECT_TRUE(info.Out.contains(QByteArray::number(gif.Image->Images()->ItemCount()) +
                                          (gif.Image->Images()->ItemCount() == 1 ? " image" : " images")))
                << info.Out.toStdString();
            // identify prints one line per frame, so the line count is the frame count.
            const TToolResult identify = Run("identify", {ours});
            EXPECT_EQ(identify.Out.count('\n'), gif.Image->Images()->ItemCount()) << identify.Out.toStdString();
            ExpectFramesAsPeer(ours, *gif.Image);
        }
    }
}

TEST_F(GifPeerFiles, RandomPicturesWrittenWithBothEncodersDecodeAsOurs)
{
    for (int kind : {0, 1}) {
        for (int colors : {2, 5, 256}) {
            auto image = std::make_unique<TGIFImage>();
            image->Header()->Width = 203;
            image->Header()->Height = 117;
            image->CompressionKind = uint8_t(kind);
            auto* frame = new TGIFSubImage(image.get());
            frame->SetSize(203, 117);
            frame->SetInterlaced(colors == 5);
            // The colours come from the global generator and differ between runs. Duplicates do no
            // harm, as colours are compared and not indices.
            for (int i = 0; i < colors; ++i)
                frame->ColorMap()->AddColor(TColor(QRandomGenerator::global()->bounded(0x1000000)));
            // The indices have a fixed seed and repeat from run to run.
            QRandomGenerator random{uint32_t(colors + kind)};
            std::vector<uint8_t>& px = frame->PixelData();
            // Stretches of 1500 random pixels alternate with 1500 that change index every 333, so
            // both encoders meet noise as well as long runs.
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = i % 3000 < 1500 ? uint8_t(random.bounded(colors)) : uint8_t((i / 333) % colors);
            image->Images()->AppendItem(frame);
            const QString file = Path(QStringLiteral("random%1-%2.gif").arg(kind).arg(colors));
            testing::WriteFile(file, SaveGif(*image));
            Run("giftext", {file});
            Run("gifsicle", {"--info", file});
            Run("identify", {file});
            ExpectFramesAsPeer(file, *image);
        }
    }
}

}  // namespace
}  // namespace brs
