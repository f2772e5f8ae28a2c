// The GIF code next to its peers on a generated photo-like picture (4000 x 3000 by default):
//  - decoding and LZW-encoding one 8-bit frame in memory, next to giflib's DGifSlurp and EGifSpew on the
//    same frame (goal: ours within 1.2 times giflib's time);
//  - ReduceBitmapColors (optimized palette, Floyd-Steinberg) next to ImageMagick's
//    convert -colors 256 -dither FloydSteinberg of the same picture (goal: ours not slower; the peer's
//    time includes reading the PPM and writing its result, so a plain PPM-to-PPM run is shown beside it);
//  - loading and freeing files of countless small blocks (600,000 empty comments, 400,000 one-pixel frames)
//    next to giflib (goal: time in proportion to the blocks).
// Prints the fastest of --repeats runs of each (processor time in process, wall time for the peer). Usage: brs_bench_gif [--repeats n] [--width w] [--height h]
#include "imaging/formats/gif/GIFImage.h"
#include "PeerTools.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using namespace brs;

namespace {

// Processor time of the calling thread, so that a busy machine does not blur the in-process figures.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double Fastest(int Repeats, const std::function<void()>& Body)
{
    double best = 1e30;
    for (int i = 0; i < Repeats; ++i) {
        const double start = ThreadSeconds();
        Body();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

// A 24-bit bitmap of the photo.
std::unique_ptr<TBitmap> PhotoBitmap(const TDibGraphic& photo)
{
    auto result = std::make_unique<TBitmap>();
    TBitmap& b = *result;
    b.SetPixelFormat(pf24bit);
    b.SetSize(photo.Width(), photo.Height());
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x) {
            const TRgb c = photo.GetRGB(x, y);
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
        }
    return result;
}

struct TMemory {
    QByteArray Bytes;
    qsizetype Position = 0;
};

int ReadMemory(GifFileType* f, GifByteType* buffer, int size)
{
    auto* m = static_cast<TMemory*>(f->UserData);
    const int n = int(std::min<qsizetype>(size, m->Bytes.size() - m->Position));
    std::memcpy(buffer, m->Bytes.constData() + m->Position, size_t(n));
    m->Position += n;
    return n;
}

int WriteMemory(GifFileType* f, const GifByteType* buffer, int size)
{
    static_cast<TMemory*>(f->UserData)->Bytes.append(reinterpret_cast<const char*>(buffer), size);
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    bench::AddSizeOptions(parser, 3);
    parser.process(app);
    const bench::TBenchSize size = bench::SizeOptions(parser);
    QTemporaryDir dir;
    const QString ppm = dir.filePath("photo.ppm");
    if (!bench::WritePhotoPpm(ppm, size.Width, size.Height, 1))
        return 1;
    const std::unique_ptr<TBitmap> photoBitmap = PhotoBitmap(*bench::ReadPhotoPpm(ppm, size.Width, size.Height));
    TBitmap& photo = *photoBitmap;
    std::printf("picture %d x %d, best of %d\n", size.Width, size.Height, size.Repeats);

    // Colour reduction.
    std::unique_ptr<TBitmap> reduced;
    const double reduce = Fastest(size.Repeats, [&] {
        reduced = ReduceBitmapColors(photo, prOptimized, dkFloydSteinberg, 8);
    });
    const double magick = bench::TimePeer({"convert", ppm, "-dither", "FloydSteinberg", "-colors", "256",
                                           dir.filePath("magick.ppm")}, QDir(dir.path()), size.Repeats);
    const double magickCopy = bench::TimePeer({"convert", ppm, dir.filePath("copy.ppm")}, QDir(dir.path()), size.Repeats);
    std::printf("reduce to 256 colours, Floyd-Steinberg: ours %.3f s, ImageMagick %.3f s (its PPM in and out alone "
                "%.3f s), ratio %.2f\n", reduce, magick, magickCopy, magick > 0 ? reduce / magick : 0.0);

    // One 8-bit frame: our tree and giflib's.
    TGIFImage gif;
    gif.Header()->Width = uint16_t(size.Width);
    gif.Header()->Height = uint16_t(size.Height);
    auto* frame = new TGIFSubImage(&gif);
    frame->SetSize(size.Width, size.Height);
    frame->ColorMap()->LoadFromDIBColorTable(*reduced);
    for (int y = 0; y < size.Height; ++y)
        std::memcpy(frame->PixelData().data() + size_t(y) * size.Width, reduced->ScanLine(y), size_t(size.Width));
    gif.Images()->AppendItem(frame);
    QByteArray ours;
    const double encode = Fastest(size.Repeats, [&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        gif.SaveToStream(out);
        ours = out.data();
    });
    const double decode = Fastest(size.Repeats, [&] {
        QBuffer in(&ours);
        in.open(QIODevice::ReadOnly);
        TGIFImage back;
        back.LoadFromStream(in);
    });

    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    std::memcpy(map->Colors, frame->ColorMap()->Data(), size_t(frame->ColorMap()->Count()) * 3);
    TMemory theirs;
    const double gifEncode = Fastest(size.Repeats, [&] {
        theirs = TMemory();
        int error = 0;
        GifFileType* f = EGifOpen(&theirs, WriteMemory, &error);
        f->SWidth = size.Width;
        f->SHeight = size.Height;
        f->SColorResolution = 8;
        f->SBackGroundColor = 0;
        f->SColorMap = GifMakeMapObject(256, map->Colors);
        SavedImage image{};
        image.ImageDesc.Width = size.Width;
        image.ImageDesc.Height = size.Height;
        image.RasterBits = frame->PixelData().data();
        GifMakeSavedImage(f, &image);  // copies the pixels
        EGifSpew(f);                   // writes and closes
    });
    const double gifDecode = Fastest(size.Repeats, [&] {
        theirs.Position = 0;
        int error = 0;
        GifFileType* f = DGifOpen(&theirs, ReadMemory, &error);
        DGifSlurp(f);
        DGifCloseFile(f, &error);
    });
    GifFreeMapObject(map);
    std::printf("LZW encode: ours %.3f s (%lld bytes), giflib %.3f s (%lld bytes), ratio %.2f\n", encode,
                static_cast<long long>(ours.size()), gifEncode, static_cast<long long>(theirs.Bytes.size()),
                encode / gifEncode);
    std::printf("decode: ours %.3f s, giflib %.3f s, ratio %.2f\n", decode, gifDecode, decode / gifDecode);

    // Files of countless small blocks: loading and freeing the tree, next to giflib's DGifSlurp and close.
    const QByteArray head("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    const QByteArray pixel(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00", 15);
    QByteArray comments = head, frames = head;
    for (int i = 0; i < 600000; ++i)
        comments += QByteArray("!\xFE\x00", 3);
    comments += pixel + ";";
    for (int i = 0; i < 400000; ++i)
        frames += pixel;
    frames += ";";
    for (const auto& [name, file] : {std::pair{"600,000 empty comments", &comments}, std::pair{"400,000 frames", &frames}}) {
        const double load = Fastest(size.Repeats, [&] {
            QByteArray copy = *file;
            QBuffer in(&copy);
            in.open(QIODevice::ReadOnly);
            TGIFImage blocks;
            blocks.LoadFromStream(in);
        });
        TMemory many{*file, 0};
        const double peer = Fastest(size.Repeats, [&] {
            many.Position = 0;
            int error = 0;
            GifFileType* f = DGifOpen(&many, ReadMemory, &error);
            DGifSlurp(f);
            DGifCloseFile(f, &error);
        });
        std::printf("%s (%lld bytes), load and free: ours %.3f s, giflib %.3f s\n", name,
                    static_cast<long long>(file->size()), load, peer);
    }
    return 0;
}
