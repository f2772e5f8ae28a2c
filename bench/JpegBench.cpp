// Decoding and encoding of the JPEG format class on generated 12-megapixel pictures, next to libjpeg-turbo
// called directly on the same bytes: both sides in memory (the file as a byte array, the picture as blue,
// green, red or grey rows), the same quality (90), the same codec settings (the library defaults: 4:2:0,
// no optimised Huffman tables, baseline), so the ratio is what the format class adds to the codec.
// Each figure is the median of the repeats, ours and the codec's runs taken in turns. Prints one line per
// picture; the ratio is ours / codec in time.
// Usage: brs_bench_jpeg [repeats]
#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <jpeglib.h>

using namespace brs;

namespace {

constexpr int CWidth = 4000, CHeight = 3000, CQuality = 90;

struct TBenchPicture {
    const char* Name;
    TImageFormat Format;
    double Detail;  // amount of fine texture: more detail, bigger files, slower coding
};

const TBenchPicture CPictures[] = {
    {"colour, smooth", ifTrueColor, 4},
    {"colour, textured", ifTrueColor, 24},
    {"grey, textured", ifGray256, 24},
};

// Gradients, waves and noise, so the files are about as dense as photographs.
void Paint(TJpegGraphic& g, const TBenchPicture& p)
{
    g.NewImage(CWidth, CHeight, p.Format, nullptr, 300, 300);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, p.Detail);
    const int channels = p.Format == ifTrueColor ? 3 : 1;
    for (int y = 0; y < CHeight; ++y) {
        uint8_t* row = g.ScanLine(y);
        for (int x = 0; x < CWidth; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = 128 + 80 * std::sin(x / (150.0 + 40 * c)) * std::cos(y / 190.0) + 30.0 * x / CWidth +
                           noise(random);
                row[x * channels + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
}

double Ms(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The codec alone: the file's bytes to rows of the picture's layout (blue, green, red or grey).
void CodecDecode(const QByteArray& file, std::vector<uint8_t>& pixels)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.constData()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// The codec alone: rows of the picture to a file's bytes at quality 90, the codec's default settings.
void CodecEncode(const TJpegGraphic& g, QByteArray& file)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    const bool grey = g.ImageFormat() == ifGray256;
    info.image_width = JDIMENSION(g.Width());
    info.image_height = JDIMENSION(g.Height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, CQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(g.ScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    file = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
    std::printf("In memory on both sides; load average %s\n", loadAverage.constData());
    std::printf("%-18s %6s | %9s %9s %6s | %9s %9s %6s\n", "picture", "MB", "decode ms", "codec ms", "ratio",
                "encode ms", "codec ms", "ratio");
    for (const TBenchPicture& p : CPictures) {
        TJpegGraphic g;
        Paint(g, p);
        g.SetSaveQuality(CQuality);
        QByteArray file, codecFile;
        std::vector<uint8_t> pixels;
        std::vector<double> encode, codecEncode, decode, codecDecode;
        for (int r = 0; r < repeats; ++r) {
            encode.push_back(Ms([&] {
                file.clear();
                QBuffer out(&file);
                out.open(QIODevice::WriteOnly);
                g.SaveToStream(out);
            }));
            codecEncode.push_back(Ms([&] { CodecEncode(g, codecFile); }));
            decode.push_back(Ms([&] {
                QBuffer in(&file);
                in.open(QIODevice::ReadOnly);
                TJpegGraphic back;
                back.LoadFromStream(in);
            }));
            codecDecode.push_back(Ms([&] { CodecDecode(file, pixels); }));
        }
        if (file != codecFile)
            std::printf("(%s: our file and the codec's differ in %s)\n", p.Name,
                        file.size() == codecFile.size() ? "content" : "size");
        const double d = Median(decode), cd = Median(codecDecode), e = Median(encode), ce = Median(codecEncode);
        std::printf("%-18s %6.2f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f\n", p.Name, file.size() / 1e6, d, cd, d / cd,
                    e, ce, e / ce);
    }
    std::printf("(%d x %d pixels, quality %d, median of %d runs taken in turns)\n", CWidth, CHeight, CQuality, repeats);
    return 0;
}
