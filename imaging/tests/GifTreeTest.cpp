// The GIF block tree, colour maps and pixel coding against files assembled by hand: what the reader
// accepts, warns about and refuses, what the writer writes, and the colour maps' operations.
#include "GifTestSupport.h"
#include "ImagingTestUtil.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs {
namespace {

using testing::PackCodes;
using testing::PixelBytes;
using testing::SaveGif;
using testing::TGifBytes;
using testing::TLoadedGif;
using test::Message;

// Checks what the GIF reader and writer do with exact bytes. Reading tests put a file together
// with TGifBytes and PackCodes, load it through TLoadedGif, and look at the error text, the
// collected warnings and the frames. Writing tests start from NewImage, save with SaveGif, and
// compare bytes at computed offsets or load the result again. The four colours here and the
// one-pixel file are shared by many tests, so a change to them moves the offsets and values those
// tests expect. The tests keep no state between them, and the large files are loaded in child
// processes.
const std::vector<uint32_t> CFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A 1 x 1 frame of index 1 at code size 2.
QByteArray OnePixelData() { return PackCodes({{4, 3}, {1, 3}, {5, 3}}); }

QByteArray OnePixelGif(const QByteArray& signature = "GIF")
{
    TGifBytes g;
    // 0x81 is the flag for a global map with size field 1, which means 2 << 1 = 4 entries.
    g.Raw(signature).Raw("89a").Word(1).Word(1).Byte(0x81).Byte(0).Byte(0).Colors(CFour, 4);
    return g.Descriptor(0, 0, 1, 1).Data(2, OnePixelData()).Trailer().Bytes;
}

// A new image with one frame of the given size, colours in the global map.
std::unique_ptr<TGIFImage> NewImage(int w, int h, int colors = 2)
{
    auto image = std::make_unique<TGIFImage>();
    image->Header()->Width = uint16_t(w);
    image->Header()->Height = uint16_t(h);
    // Colour i is the gray with i in all three channels, so a colour shows which index it had.
    // With zero colours the global map stays empty.
    for (int i = 0; i < colors; ++i)
        image->Header()->ColorMap()->AddColor(TColor(i * 0x010101));
    auto* frame = new TGIFSubImage(image.get());
    // SetSize gives pixels of index 0, which the run-length test relies on.
    frame->SetSize(w, h);
    image->Images()->AppendItem(frame);
    return image;
}

TEST(GifRead, SignatureAtTheStartOrFourBytesLaterInAnyCase)
{
    // The four-byte prefix moves the whole file, not just the signature.
    for (const QByteArray& prefix : {QByteArray(), QByteArray("abcd")}) {
        for (const QByteArray& sig : {QByteArray("GIF"), QByteArray("gif")}) {
            TLoadedGif gif;
            EXPECT_EQ(gif.Load(prefix + OnePixelGif(sig)), "") << prefix.constData() << sig.constData();
            ASSERT_EQ(gif.Image->Images()->ItemCount(), 1);
            EXPECT_EQ(PixelBytes(*gif.Frame(0)), QByteArray(1, 1));
            EXPECT_TRUE(gif.Warnings.isEmpty()) << gif.Warnings.join(", ").toStdString();
        }
    }
    TLoadedGif bad;
    // Six bytes in front put the signature at neither accepted place.
    EXPECT_EQ(bad.Load("abcdefGIF89a" + OnePixelGif().mid(6)), "Invalid GIF signature");
}

// Each case keeps its frame and loads without an error. The cut control extension is a mere
// warning and still counts as a frame, and a missing trailer gives no warning at all. An unknown
// block ends the reading, so the trailer is reported as well.
TEST(GifRead, ToleratedFaultsGiveWarnings)
{
    const QByteArray frame = TGifBytes().Descriptor(0, 0, 1, 1).Data(2, OnePixelData()).Bytes;
    const QByteArray head = TGifBytes().Header(1, 1, CFour).Bytes;
    struct TCase {
        const char* Name;
        QByteArray File;
        QStringList Warnings;
        int Frames;
    } cases[] = {
        {"no trailer", head + frame, {}, 1},
        {"zero bytes between blocks", head + QByteArray(3, '\0') + frame + QByteArray(2, '\0') + ";", {}, 1},
        {"unknown block", head + frame + "X", {"Unknown GIF block type", "Invalid Image trailer"}, 1},
        {"invalid introducer taken as separator", head + "!" + QByteArray("\xFE\x00", 2) + "X" + frame.mid(1) + ";",
         {"Invalid extension introducer"}, 1},
        {"zero-sized frame takes the screen", head + TGifBytes().Descriptor(0, 0, 0, 5).Data(2, OnePixelData()).Bytes,
         {"Image exceeds Logical Screen size"}, 1},
        {"short control extension", head + QByteArray("!\xF9\x04\x01", 4), {"Premature end of data"}, 1},
    };
    for (const TCase& c : cases) {
        TLoadedGif gif;
        EXPECT_EQ(gif.Load(c.File), "") << c.Name;
        EXPECT_EQ(gif.Warnings, c.Warnings) << c.Name;
        EXPECT_EQ(gif.Image->Images()->ItemCount(), c.Frames) << c.Name;
    }
}

TEST(GifRead, RefusedFilesRaiseAndLeaveTheImageAsItWas)
{
    // The file has 13 header bytes and 12 bytes of colours. Cutting at 9 therefore stops inside
    // the header, and cutting at 16 leaves one colour of four.
    const QByteArray head = TGifBytes().Header(1, 4, CFour).Bytes;
    const QByteArray frame = TGifBytes().Descriptor(0, 0, 1, 1).Data(2, OnePixelData()).Bytes;
    // In the loop case the sub-block has two bytes, its id and half of the 16-bit count. In the
    // circular case the first free code is 6. It comes straight after the clear code, before it
    // has an entry, and the next code would then make entry 6 with 6 as its own prefix.
    struct TCase {
        const char* Name;
        QByteArray File;
        QString Error;
    } cases[] = {
        {"cut header", head.left(9), "Premature end of data"},
        {"cut colour table", head.left(16), "Premature end of data"},
        {"unknown extension label", head + QByteArray("!\x42\x00", 3) + frame, "Unknown extension type"},
        {"application block size 5", head + QByteArray("!\xFF\x05", 3) + "ABCDE" + QByteArray(1, 0),
         "Unsupported Application Extension block size"},
        {"application block size 12", head + QByteArray("!\xFF\x0C", 3) + "NETSCAPE2.0x" + QByteArray(1, 0),
         "Unsupported Application Extension block size"},
        {"loop sub-block too short", head + QByteArray("!\xFF\x0B", 3) + "NETSCAPE2.0" + QByteArray("\x02\x01\x00\x00", 4),
         "Invalid GIF data"},
        {"code size 12", head + TGifBytes().Descriptor(0, 0, 1, 1).Data(12, "\x01").Bytes, "Unsupported LZW code size 12"},
        {"circular table entry",
         head + TGifBytes().Descriptor(0, 0, 1, 4).Data(2, PackCodes({{4, 3}, {6, 3}, {0, 3}, {6, 3}})).Bytes,
         "Circular decoder table entry"},
        {"cut descriptor", head + frame.left(6), "Premature end of data"},
    };
    for (const TCase& c : cases) {
        TLoadedGif gif;
        // A good file is loaded first, so that a failed load has something to spoil.
        ASSERT_EQ(gif.Load(OnePixelGif()), "");
        const QByteArray before = SaveGif(*gif.Image);
        QByteArray bytes = c.File;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        in.seek(0);
        // Called directly and not through Load, because the stream is needed afterwards to see
        // that its position was put back.
        EXPECT_EQ(Message([&] { gif.Image->LoadFromStream(in); }), c.Error) << c.Name;
        EXPECT_EQ(in.pos(), 0) << c.Name;
        // Comparing saved bytes covers header, colour map and frames in one check.
        EXPECT_EQ(SaveGif(*gif.Image), before) << c.Name;
    }
}

TEST(GifRead, PixelDataEdgeCases)
{
    // The control extension marks index 5 as transparent, which is the value the reader leaves in
    // pixels it got no data for.
    const QByteArray head = TGifBytes().Header(1, 10, {0, 1, 2, 3, 4, 5, 6, 7}).Control(1, 0, 5).Bytes;
    // The first free code is 10. Literal 0 adds no entry and 1 to 6 add entries 10 to 15, which
    // uses up the 4-bit codes, so the code pushed after these is 5 bits wide.
    const std::vector<std::pair<int, int>> eight = {{8, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}};
    struct TCase {
        const char* Name;
        // The frame is one pixel wide, so this is also its number of pixels.
        int Height;
        QByteArray Data;  // at code size 3 (clear 8, end 9)
        QByteArray Pixels;
        QStringList Warnings;
    } cases[] = {
        {"empty data", 3, QByteArray(), QByteArray("\5\5\5", 3), {"Decoder bit buffer under-run"}},
        {"clear and end", 3, PackCodes({{8, 4}, {9, 4}}), QByteArray("\5\5\5", 3), {}},
        {"ends on a byte without end code", 6, PackCodes({{8, 4}, {0, 4}, {1, 4}, {2, 4}}),
         QByteArray("\0\1\2\5\5\5", 6), {"Decoder bit buffer under-run"}},
        {"bits run out inside a code", 10, PackCodes([&] { auto c = eight; c.push_back({7, 5}); return c; }()),
         QByteArray("\0\1\2\3\4\5\6\7\5\5", 10), {}},
        {"more codes than pixels", 6, PackCodes([&] { auto c = eight; c.push_back({9, 5}); return c; }()),
         QByteArray("\0\1\2\3\4\5", 6), {}},
    };
    // Data that ends exactly on a byte, four codes of 4 bits, gives a warning. With 37 bits in 5
    // bytes, the 3 left over are too few for a code and end the picture quietly.
    for (const TCase& c : cases) {
        TLoadedGif gif;
        EXPECT_EQ(gif.Load(head + TGifBytes().Descriptor(0, 0, 1, c.Height).Data(3, c.Data).Trailer().Bytes), "")
            << c.Name;
        ASSERT_EQ(gif.Image->Images()->ItemCount(), 1) << c.Name;
        EXPECT_EQ(PixelBytes(*gif.Frame(0)), c.Pixels) << c.Name;
        EXPECT_EQ(gif.Warnings, c.Warnings) << c.Name;
    }
}

// Codes after a frame's last pixel, running on into the next sub-block, are skipped with the rest of the
// frame's data: the frame after it is read.
TEST(GifRead, ExtraCodesAcrossASubBlockKeepTheFramesAfterThem)
{
    // Clear, two pixels (9 bits, the first sub-block), then more codes and the end code in a second one.
    const QByteArray codes = PackCodes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}, {1, 3}, {5, 3}});
    TGifBytes g;
    // The two Byte(2) calls are the code size and the length of the first sub-block. Its 16 bits
    // hold five codes and one bit of the sixth, so a code lies across the border.
    g.Header(2, 1, CFour).Descriptor(0, 0, 2, 1).Byte(2).Byte(2).Raw(codes.left(2));
    g.Byte(int(codes.size() - 2)).Raw(codes.mid(2)).Byte(0);
    // This frame is found only if the reader stopped right after the first frame's terminator.
    g.Descriptor(0, 0, 2, 1).Data(2, PackCodes({{4, 3}, {2, 3}, {3, 3}, {5, 3}})).Trailer();
    TLoadedGif gif;
    ASSERT_EQ(gif.Load(g.Bytes), "");
    EXPECT_TRUE(gif.Warnings.isEmpty()) << gif.Warnings.join(", ").toStdString();
    ASSERT_EQ(gif.Image->Images()->ItemCount(), 2);
    EXPECT_EQ(PixelBytes(*gif.Frame(0)), QByteArray("\0\1", 2));
    EXPECT_EQ(PixelBytes(*gif.Frame(1)), QByteArray("\2\3", 2));
}

// Files of countless empty blocks load and are freed in time and memory in proportion to their blocks, and
// beyond the memory one load may take they are refused. Each runs in a child process that an alarm stops;
// the child reports the growth of its peak memory.
TEST(GifRead, HostileFilesEndInBoundedTimeAndMemory)
{
    const QByteArray head = TGifBytes().Header(1, 1, CFour).Bytes;
    const QByteArray frame = TGifBytes().Descriptor(0, 0, 1, 1).Data(2, OnePixelData()).Bytes;
    QByteArray comments = head;
    for (int i = 0; i < 600000; ++i)
        comments += QByteArray("!\xFE\x00", 3);
    comments += frame + ";";
    QByteArray frames = head;
    // A frame takes 15 bytes, so the file is about 6 million bytes long, while each frame needs
    // objects of its own in memory.
    for (int i = 0; i < 400000; ++i)
        frames += frame;
    frames += ";";
    const int64_t small = int64_t(32) << 20;
    struct TCase {
        const char* Name;
        const QByteArray* File;
        int64_t MaxBytes;  // 0: the default limits
        QString Error;
        // A refused file must leave the new image without frames, hence 0 in the last two cases.
        int Frames;
        int64_t MaxGrowth;  // bytes of peak memory the child may gain
    } cases[] = {
        {"600,000 empty comments", &comments, 0, "", 1, int64_t(1) << 30},
        {"400,000 frames", &frames, 0, "", 400000, int64_t(1) << 30},
        {"comments beyond the read limit", &comments, small, "Too many frames and extensions", 0, int64_t(256) << 20},
        {"frames beyond the read limit", &frames, small, "Too many frames and extensions", 0, int64_t(256) << 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int out[2];
        // The pipe is made before the fork so that both processes hold it.
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            ::alarm(test::ChildAlarmSeconds(60));
            // Taken after the fork, so the test files already in memory are not counted as growth.
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            // Set in the child alone, so the smaller limit ends with it and does not reach later
            // cases or tests. The pixel limit is kept as it was.
            if (c.MaxBytes > 0)
                SetImageReadLimits({ImageReadLimits().MaxPixels, c.MaxBytes});
            // The result travels as the exit code, since test failures recorded in the child would
            // be lost to the parent.
            int code = 3;
            {
                // The block destroys the image before the second measurement, so freeing the
                // blocks also has to finish before the alarm.
                TLoadedGif gif;
                const QString error = gif.Load(*c.File);
                if (error == c.Error)
                    code = gif.Image->Images()->ItemCount() == c.Frames ? 0 : 2;
                else
                    code = 1;
            }
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            // ru_maxrss is in kilobytes on Linux. It is a peak, so memory freed by now still
            // counts.
            const int64_t growth = (int64_t(after.ru_maxrss) - before.ru_maxrss) * 1024;
            (void)!::write(out[1], &growth, sizeof growth);
            ::_exit(code);
        }
        ::close(out[1]);
        int64_t growth = -1;
        // The parent closed its writing end first. If the child dies without reporting, read
        // returns 0 and does not wait for ever.
        const bool reported = ::read(out[0], &growth, sizeof growth) == sizeof growth;
        ::close(out[0]);
        int status = 0;
        // Waits even when nothing was reported, so that no child is left over and the signal can
        // be named below.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child stopped by the alarm ends by a signal and has no exit code.
        ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other error, 2: other frame count";
        ASSERT_TRUE(reported);
        EXPECT_LT(growth, c.MaxGrowth);
    }
}

TEST(GifWrite, VersionFollowsTheFrames)
{
    auto image = NewImage(1, 1);
    image->Header()->ColorMap()->SetSorted(true);
    QByteArray file = SaveGif(*image);
    EXPECT_EQ(file.left(6), "GIF87a");
    // 0x80 says that a global map follows and 0x08 that it is sorted.
    EXPECT_EQ(uint8_t(file[10]) & 0x88, 0x88);
    // The constructor enters the extension in the frame's ControlExtension, which is why the
    // pointer need not be kept here. It still has to be added to the list on the next line.
    new TGIFGraphicControlExtension(image->Images()->Frame(0));
    image->Images()->Frame(0)->Extensions()->AppendItem(image->Images()->Frame(0)->ControlExtension);
    EXPECT_EQ(SaveGif(*image).left(6), "GIF89a");

    TGIFImage empty;
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.CompressionKind, 0);
    // An image without frames has no version to write, so saving it raises.
    EXPECT_EQ(Message([&] { SaveGif(empty); }), "Unsupported GIF version");
}

TEST(GifWrite, ColourTablesArePaddedToAPowerOfTwo)
{
    auto image = NewImage(1, 1, 3);
    QByteArray file = SaveGif(*image);
    // Three colours are written as four entries. The value 1 for that size stands in the colour
    // resolution bits as well as in the size field.
    EXPECT_EQ(uint8_t(file[10]), 0x80 | 1 << 4 | 1);
    EXPECT_EQ(file.mid(13, 12), QByteArray::fromHex("000000010101020202000000"));
    EXPECT_EQ(file[25], ',');

    TGIFSubImage* frame = image->Images()->Frame(0);
    // 200 local colours need 256 entries. The global table is then written with 256 as well,
    // although it holds three colours.
    for (int i = 0; i < 200; ++i)
        frame->ColorMap()->AddColor(TColor(i));
    file = SaveGif(*image);
    EXPECT_EQ(uint8_t(file[10]), 0x80 | 7 << 4 | 7);
    EXPECT_EQ(file[13 + 256 * 3], ',');
    // The packed byte comes after the separator and four 16-bit numbers, at offset 9. 0x87 is the
    // local map flag with size field 7.
    EXPECT_EQ(uint8_t(file[13 + 256 * 3 + 9]), 0x87);  // local table of 256 entries follows
    EXPECT_EQ(file[13 + 256 * 3 + 10 + 256 * 3], 8);   // code size
}

TEST(GifWrite, OnePixelFrameUsesCodeSizeTwo)
{
    auto image = NewImage(1, 1);
    image->Images()->Frame(0)->PixelData()[0] = 1;
    const QByteArray file = SaveGif(*image);
    // Header, two colours of 3 bytes, and the descriptor.
    const int data = 13 + 6 + 10;
    // Two colours need one bit, but the smallest code size in a GIF is 2. The second 2 is the
    // sub-block length: three codes of 3 bits fill two bytes.
    EXPECT_EQ(file.mid(data), QByteArray(1, 2) + QByteArray(1, 2) + OnePixelData() + QByteArray(1, 0) + ";");
}

TEST(GifWrite, InterlacedRowOrders)
{
    // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. With three rows the second
    // pass is empty, which gives 0, 2, 1.
    for (auto [height, order] : {std::pair{3, std::vector<int>{0, 2, 1}}, std::pair{1, std::vector<int>{0}}}) {
        auto image = NewImage(1, height, 4);
        TGIFSubImage* frame = image->Images()->Frame(0);
        frame->SetInterlaced(true);
        // The pixel value is the row number, so the codes show the order in which rows were
        // written.
        for (int y = 0; y < height; ++y)
            frame->PixelData()[size_t(y)] = uint8_t(y);
        const QByteArray file = SaveGif(*image);
        EXPECT_EQ(uint8_t(file[13 + 12 + 9]), 0x40);
        std::vector<std::pair<int, int>> codes = {{4, 3}};
        for (size_t i = 0; i < order.size(); ++i)
            codes.push_back({order[i], 3});
        // After three pixels entries 6 and 7 exist and the 3-bit codes are used up, so the end
        // code takes 4 bits. After one pixel it still takes 3.
        codes.push_back({5, order.size() >= 2 ? 4 : 3});
        const QByteArray data = PackCodes(codes);
        EXPECT_EQ(file.mid(13 + 12 + 10, 2 + data.size()), QByteArray(1, 2) + QByteArray(1, char(data.size())) + data)
            << height;
        TLoadedGif back;
        ASSERT_EQ(back.Load(file), "");
        // Reading puts the rows back in top-down order, so the pixels match although the file has
        // them in another order.
        EXPECT_EQ(PixelBytes(*back.Frame(0)), PixelBytes(*frame)) << height;
    }
}

TEST(GifWrite, ALocalMapMakesTheFrameNonInterlaced)
{
    auto image = NewImage(2, 2);
    TGIFSubImage* frame = image->Images()->Frame(0);
    frame->SetInterlaced(true);
    // These two colours give the frame a local map, and the interlace flag set above is then not
    // found in the file.
    frame->ColorMap()->AddColor(clRed);
    frame->ColorMap()->AddColor(clBlue);
    TLoadedGif back;
    ASSERT_EQ(back.Load(SaveGif(*image)), "");
    EXPECT_FALSE(back.Frame(0)->Interlaced());
}

TEST(GifExtensions, CommentsTextLoopsAndUnknownApplications)
{
    TGifBytes g;
    g.Header(1, 1, CFour);
    // The loop sub-block holds id 1 and the count 7. The nine-byte sub-block after it has another
    // id and must be passed over without a warning.
    g.Raw("!\xFF").Byte(11).Raw("ANIMEXTS1.0").Byte(3).Byte(1).Word(7).Byte(9).Byte(7).Raw(QByteArray(8, 'z')).Byte(0);
    g.Raw("!\xFE").Byte(255).Raw(QByteArray(255, 'c')).Byte(45).Raw(QByteArray(45, 'd')).Byte(0);
    // The fixed part is 12 bytes, four 16-bit numbers and four single bytes; the text follows in
    // sub-blocks.
    g.Raw("!\x01").Byte(12).Word(1).Word(2).Word(3).Word(4).Byte(5).Byte(6).Byte(1).Byte(0).Byte(2).Raw("hi").Byte(0);
    g.Raw("!\xFF").Byte(10).Raw("ABCDEFGHIJ").Byte(2).Raw("xy").Byte(0);
    g.Descriptor(0, 0, 1, 1).Data(2, OnePixelData()).Trailer();
    TLoadedGif gif;
    ASSERT_EQ(gif.Load(g.Bytes), "");
    EXPECT_TRUE(gif.Warnings.isEmpty()) << gif.Warnings.join(",").toStdString();
    // Extensions stand before the descriptor in the file and belong to the frame that comes after
    // them.
    TGIFExtensionList* ext = gif.Frame(0)->Extensions();
    ASSERT_EQ(ext->ItemCount(), 4);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext->Extension(0));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->LoopCount, 7);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(loop->AppIdentifier.data()), 11), "ANIMEXTS1.0");
    auto* comment = dynamic_cast<TGIFCommentExtension*>(ext->Extension(1));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->CommentLines.List(), QStringList({QString(255, 'c'), QString(45, 'd')}));
    auto* text = dynamic_cast<TGIFTextExtension*>(ext->Extension(2));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->TextLines.List(), QStringList({"hi"}));
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(ext->Extension(3));
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->DataBlocks.size(), 1u);
    EXPECT_EQ(unknown->DataBlocks[0].Data, "xy");

    // Written back: the loop keeps its identifier, the unknown one gets block size 11.
    const QByteArray file = SaveGif(*gif.Image);
    // The nine-byte sub-block is gone: the terminator follows the count directly. The literal is
    // split because A is a hex digit and would join the escape.
    EXPECT_TRUE(file.contains(QByteArray("!\xFF\x0B" "ANIMEXTS1.0\x03\x01\x07\x00\x00", 19)));
    EXPECT_TRUE(file.contains(QByteArray("!\xFF\x0B" "ABCDEFGHIJ\x02\x02xy\x00", 18)));
    EXPECT_TRUE(file.contains(QByteArray(1, char(255)) + QByteArray(255, 'c') + QByteArray(1, 45)));
    EXPECT_EQ(file.left(6), "GIF89a");

    TGIFAppExtNSLoop fresh(gif.Frame(0));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(fresh.AppIdentifier.data()), 11), "NETSCAPE2.0");
}

TEST(GifExtensions, AFrameOfOnlyACommentWritesNoDescriptor)
{
    auto image = NewImage(1, 1);
    // No size is set and no pixels are given, so the comment is the frame's whole content.
    auto* frame = new TGIFSubImage(image.get());
    auto* comment = new TGIFCommentExtension(frame);
    comment->CommentLines.Add(QString(300, 'q'));
    frame->Extensions()->AppendItem(comment);
    image->Images()->AppendItem(frame);
    const QByteArray file = SaveGif(*image);
    // The semicolon comes right after the comment's terminator, which leaves no room for a
    // descriptor.
    const QByteArray tail = QByteArray("!\xFE", 2) + QByteArray(1, char(255)) + QByteArray(255, 'q') +
                            QByteArray(1, 45) + QByteArray(45, 'q') + QByteArray(1, 0) + ";";
    EXPECT_TRUE(file.endsWith(tail));
    TLoadedGif back;
    ASSERT_EQ(back.Load(file), "");
    // The reader makes a frame for extensions that no descriptor follows, so the frame count
    // survives the round trip.
    ASSERT_EQ(back.Image->Images()->ItemCount(), 2);
    EXPECT_TRUE(back.Frame(1)->Empty());
}

TEST(GifExtensions, TransparentIndexOutsideTheMapWarns)
{
    TLoadedGif gif;
    ASSERT_EQ(gif.Load(OnePixelGif()), "");
    auto* control = new TGIFGraphicControlExtension(gif.Frame(0));
    control->SetTransparentIndex(3);
    EXPECT_EQ(control->TransparentIndex(), 3);
    // The map has four colours, so 3 is the last valid index. 4 is replaced by 0 with a warning,
    // not an exception.
    control->SetTransparentIndex(4);
    EXPECT_EQ(control->TransparentIndex(), 0);
    EXPECT_EQ(gif.Warnings, QStringList({"Invalid color index"}));
    control->SetTransparentColorFlag(true);
    EXPECT_TRUE(gif.Frame(0)->HasTransparentIndex);
    // The extension was not added to the frame's list, so the test deletes it. Its destructor
    // clears the frame's pointer and flag, or the frame would point to freed memory.
    delete control;
    EXPECT_FALSE(gif.Frame(0)->HasTransparentIndex);
    EXPECT_EQ(gif.Frame(0)->ControlExtension, nullptr);
}

TEST(GifRead, ItemsSaveToAndLoadFromNamedFiles)
{
    QTemporaryDir dir;
    auto image = NewImage(2, 1);
    image->Images()->Frame(0)->PixelData()[1] = 1;
    const QString file = dir.filePath("frame.bin");
    // Saves the frame's own block without a file header, so it is loaded below into an image that
    // already has a screen and colours.
    image->Images()->Frame(0)->SaveToNamedFile(file);
    auto back = NewImage(2, 1);
    back->Images()->Frame(0)->LoadFromNamedFile(file);
    EXPECT_EQ(PixelBytes(*back->Images()->Frame(0)), QByteArray("\0\1", 2));
    // Compared up to the opening quote, since the path after it changes from run to run.
    EXPECT_EQ(Message([&] { back->Images()->Frame(0)->LoadFromNamedFile(dir.filePath("missing")); }).left(18),
              "Cannot open file \"");
}

TEST(GifRead, LoadAndSaveReportProgress)
{
    auto image = NewImage(2, 2);
    image->Images()->AppendItem(new TGIFSubImage(image.get()));
    image->Images()->Frame(1)->SetSize(1, 1);
    QStringList seen;
    image->OnProgress = TProgressEvent::FromFunction(
        [&](TPersistent* sender, TProgressStage stage, uint8_t percent, bool, const QRect&, const QString& msg) {
            EXPECT_EQ(sender, image.get());
            seen << QStringLiteral("%1 %2 %3").arg(int(stage)).arg(percent).arg(msg);
        },
        nullptr);
    const QByteArray file = SaveGif(*image);
    // One report at the start, one after each frame (1 of 2 is 50, 2 of 2 is 100) and one at the
    // end.
    EXPECT_EQ(seen, QStringList({"0 0 Saving...", "1 50 Saving...", "1 100 Saving...", "2 100 Saving..."}));
    seen.clear();
    QByteArray copy = file;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    image->LoadFromStream(in);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.first(), "0 0 Loading...");
    EXPECT_EQ(seen.last(), "2 100 Loading...");
    seen.clear();
    // 13 header bytes and 6 bytes for two colours make 19, so the cut leaves just the separator of
    // the first frame.
    QByteArray cut = file.left(20);
    QBuffer bad(&cut);
    bad.open(QIODevice::ReadOnly);
    EXPECT_EQ(Message([&] { image->LoadFromStream(bad); }), "Premature end of data");
    // The closing report also comes when loading fails, with 0 percent, so a progress display can
    // be ended.
    EXPECT_EQ(seen.last(), "2 0 Loading...");
    // The handler refers to the local list, which is destroyed before the image.
    image->OnProgress = nullptr;
}

// ---- Colour maps ---------------------------------------------------------------------------------

TEST(GifColorMap, CapacityFindAndOverflow)
{
    auto image = NewImage(1, 1, 0);
    TGIFColorMap* map = image->Images()->Frame(0)->ColorMap();
    // Capacity grows in steps of 32 after the first 16, up to the limit of 256: 33 needs 64 and 65
    // needs 96.
    const std::pair<int, int> capacities[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 96}, {250, 256}, {256, 256}};
    for (auto [n, capacity] : capacities) {
        // Clearing starts the capacity anew, so a value does not come from the case before.
        map->ClearColors();
        map->EnsureCapacity(n);
        EXPECT_EQ(map->Capacity(), capacity) << n;
    }
    map->ClearColors();
    // Blue is added twice, at 2 and 5, to show which of two equal colours is found.
    for (TColor c : {clRed, clLime, clBlue, clWhite, clBlack, clBlue})
        map->AddColor(c);
    // An unsorted map gives the last match and a sorted one the first.
    EXPECT_EQ(map->FindColor(clBlue), 5);
    map->SetSorted(true);
    EXPECT_EQ(map->FindColor(clBlue), 2);
    EXPECT_EQ(map->FindColor(clYellow), -1);
    // Later colours move down by one, and the map no longer counts as sorted.
    map->DeleteColor(0);
    EXPECT_EQ(map->ColorAt(0), clLime);
    EXPECT_FALSE(map->Sorted());
    map->ClearColors();
    for (int i = 0; i < 256; ++i)
        map->AddColor(TColor(i));
    // The refused colour leaves the map as it was, with 256 entries.
    EXPECT_EQ(Message([&] { map->AddColor(clRed); }), "Color table overflow");
    EXPECT_EQ(map->Count(), 256);
    EXPECT_EQ(map->BitDepth(), 8);
}

TEST(GifColorMap, ColorAtOutsideTheMap)
{
    TLoadedGif gif;
    ASSERT_EQ(gif.Load(OnePixelGif()), "");
    TGIFColorMap* map = gif.Image->Header()->ColorMap();
    EXPECT_EQ(map->Count(), 4);
    // A TColor has red in its lowest byte, while the test's colour list has it in the highest.
    EXPECT_EQ(map->ColorAt(7), TColor(0x0000FF));  // colour 0, red
    EXPECT_EQ(gif.Warnings, QStringList({"Invalid color index"}));
    TGIFColorMap* empty = gif.Frame(0)->ColorMap();
    // With no colour 0 to fall back on, the map raises where the filled one above warned.
    EXPECT_EQ(Message([&] { empty->ColorAt(0); }), "Color table is empty");
}

TEST(GifColorMap, SortByUse)
{
    auto image = NewImage(4, 4, 16);
    TGIFSubImage* frame = image->Images()->Frame(0);
    // Index 9 is used five times, 3 and 12 four times each, 0 twice and 5 once. The tie keeps the
    // old order, so 3 comes before 12.
    const uint8_t pixels[16] = {9, 9, 9, 9, 9, 3, 3, 3, 3, 12, 12, 12, 0, 0, 5, 12};
    std::memcpy(frame->PixelData().data(), pixels, 16);
    auto* control = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->AppendItem(control);
    control->SetTransparentIndex(5);
    control->SetTransparentColorFlag(true);
    TGIFColorMap* map = image->Header()->ColorMap();
    EXPECT_TRUE(map->SortByUse());
    EXPECT_TRUE(map->Sorted());
    // The eleven colours that no pixel uses are removed.
    EXPECT_EQ(map->Count(), 5);
    EXPECT_EQ(map->ColorAt(0), TColor(9 * 0x010101));
    EXPECT_EQ(map->ColorAt(1), TColor(3 * 0x010101));
    EXPECT_EQ(map->ColorAt(2), TColor(12 * 0x010101));
    // Pixels are renumbered with the colours, so the picture looks as before.
    EXPECT_EQ(frame->PixelData()[0], 0);
    EXPECT_EQ(frame->PixelData()[5], 1);
    EXPECT_EQ(frame->PixelData()[15], 2);
    // The transparent index follows its colour to the new place. Left at 5, it would lie outside
    // the shortened map.
    EXPECT_EQ(map->ColorAt(control->TransparentIndex()), TColor(5 * 0x010101));

    // Already in order of use: only the flag is set.
    auto ordered = NewImage(3, 1, 2);
    std::memcpy(ordered->Images()->Frame(0)->PixelData().data(), "\0\0\1", 3);
    TGIFColorMap* two = ordered->Header()->ColorMap();
    EXPECT_TRUE(two->SortByUse());
    EXPECT_EQ(two->Count(), 2);
    EXPECT_EQ(two->ColorAt(1), TColor(0x010101));
    // An empty map has nothing to sort and says so with false.
    EXPECT_FALSE(TGIFImage().Header()->ColorMap()->SortByUse());
}

// ---- Encoders ----------------------------------------------------------------------------------------

TEST(GifEncoders, RandomAndFlatPicturesRoundTripWithBothEncoders)
{
    for (int kind : {0, 1}) {
        for (int colors : {2, 16, 256}) {
            auto image = NewImage(301, 97, colors);
            image->CompressionKind = uint8_t(kind);
            std::vector<uint8_t>& px = image->Images()->Frame(0)->PixelData();
            // A fixed seed, so a failure comes back on the next run.
            QRandomGenerator random{uint32_t(colors)};
            // The first half is noise and the second holds runs of 700 equal pixels, which test a
            // fast-filling code table and long strings.
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = i < px.size() / 2 ? uint8_t(random.bounded(colors)) : uint8_t((i / 700) % colors);
            TLoadedGif back;
            ASSERT_EQ(back.Load(SaveGif(*image)), "") << kind << " " << colors;
            EXPECT_EQ(PixelBytes(*back.Frame(0)), PixelBytes(*image->Images()->Frame(0))) << kind << " " << colors;
            EXPECT_TRUE(back.Warnings.isEmpty()) << kind << " " << colors;
        }
    }
}

TEST(GifEncoders, PixelsOutsideTheTableRaise)
{
    auto image = NewImage(2, 1, 2);
    // Index 2 would fit the code size of 2 bits, so it has to be compared with the number of
    // colours to be refused.
    image->Images()->Frame(0)->PixelData()[1] = 2;
    for (int kind : {0, 1}) {
        image->CompressionKind = uint8_t(kind);
        EXPECT_EQ(Message([&] { SaveGif(*image); }), "Color not in color table");
    }
}

TEST(GifEncoders, OneColourRunLengthIsAClearALiteralAndGrowingRuns)
{
    // Ten pixels of index 0 are exactly 1 + 2 + 3 + 4, so the last run comes out full.
    auto image = NewImage(10, 1, 4);
    image->CompressionKind = 1;
    const QByteArray file = SaveGif(*image);
    // clear, 0, then runs of 2, 3 and 4 (codes 6, 7, 8 as the table grows), end
    const QByteArray data = PackCodes({{4, 3}, {0, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}});
    EXPECT_EQ(file.mid(13 + 12 + 10), QByteArray(1, 2) + QByteArray(1, char(data.size())) + data + QByteArray(1, 0) + ";");
}

}  // namespace
}  // namespace brs
