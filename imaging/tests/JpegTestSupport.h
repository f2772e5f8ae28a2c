// Helpers of the JPEG tests: generated pictures, encoding and decoding through the glue, segment lists
// of a file, and running peer tools (ImageMagick, jpegtran, exiftool) when they are installed.
#pragma once

#include "imaging/formats/EnCLib.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace brs::testing {

// Pixels of a decoded or generated picture: rows top-down, 1 (grey) or 3 (blue, green, red) bytes a pixel.
struct TPixels {
    int Width = 0;
    int Height = 0;
    int Channels = 3;
    std::vector<uint8_t> Data;
    uint8_t* Row(int y) { return Data.data() + size_t(y) * size_t(Width) * size_t(Channels); }
    const uint8_t* Row(int y) const { return Data.data() + size_t(y) * size_t(Width) * size_t(Channels); }
};

// Smooth gradients with a soft diagonal pattern: compresses well and shows any misplaced block.
inline TPixels MakePicture(int width, int height, int channels)
{
    TPixels p{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.Row(y) + size_t(x) * channels;
            double wave = 40 * std::sin((x + 2 * y) / 23.0);
            for (int c = 0; c < channels; ++c) {
                double v = 30 + 190.0 * (c == 0 ? x : c == 1 ? y : x + y) / (c == 2 ? width + height : c == 0 ? width : height);
                px[c] = uint8_t(std::clamp(v + wave, 0.0, 255.0));
            }
        }
    return p;
}

// Extra segments written right after the codec's own header.
struct TSegment {
    int Marker;
    QByteArray Data;
};

struct TEncodeOptions {
    int Quality = 90;
    bool Progressive = false;
    bool WriteJfif = true;
    int HSamp = 2, VSamp = 2;  // luminance sampling of colour files
    std::vector<TSegment> Segments;
};

// Encodes Height rows given by row(y) through the glue; adjust changes the codec's settings before the
// compression starts; segments follow the codec's own header.
inline QByteArray EncodeRows(const TJpegCompressSetup& s, const std::function<uint8_t*(int)>& row,
                             const std::function<void(jpeg_compress_struct&)>& adjust = {},
                             const std::vector<TSegment>& segments = {})
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    TJpegCompress c;
    c.SetDest(out);
    c.Setup(s);
    if (adjust)
        c.Run([&] { adjust(*c.Info()); });
    c.StartCompress();
    for (const TSegment& seg : segments)
        c.Run([&] {
            jpeg_write_marker(c.Info(), seg.Marker, reinterpret_cast<const JOCTET*>(seg.Data.constData()),
                              unsigned(seg.Data.size()));
        });
    for (int y = 0; y < s.Height; ++y) {
        JSAMPROW r = row(y);
        c.WriteScanlines(&r, 1);
    }
    c.FinishCompress();
    return bytes;
}

inline QByteArray Encode(TPixels& p, const TEncodeOptions& o = {})
{
    TJpegCompressSetup s;
    s.Width = p.Width;
    s.Height = p.Height;
    s.InputComponents = p.Channels;
    s.InputColorSpace = p.Channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    s.Quality = o.Quality;
    s.Progressive = o.Progressive;
    auto adjust = [&](jpeg_compress_struct& c) {
        c.write_JFIF_header = o.WriteJfif;
        if (p.Channels == 3) {
            c.comp_info[0].h_samp_factor = o.HSamp;
            c.comp_info[0].v_samp_factor = o.VSamp;
        }
    };
    return EncodeRows(s, [&](int y) { return p.Row(y); }, adjust, o.Segments);
}

// A file of one colour with Components samples a pixel, stored in the given colour space (input in
// Input's space): 4-component files as CMYK or converted to YCCK, 2-component ones as unknown.
inline QByteArray MakeFlatFile(int w, int h, std::vector<uint8_t> pixel, J_COLOR_SPACE input, J_COLOR_SPACE stored)
{
    TJpegCompressSetup s;
    s.Width = w;
    s.Height = h;
    s.InputComponents = int(pixel.size());
    s.InputColorSpace = input;
    s.Quality = 95;
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    return EncodeRows(s, [&](int) { return row.data(); }, [&](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, stored); });
}

// Writes a 4-component file through the codec, stored as CMYK or converted to YCCK.
inline QByteArray MakeFourComponentFile(J_COLOR_SPACE stored, const uint8_t cmyk[4], int w, int h)
{
    return MakeFlatFile(w, h, {cmyk, cmyk + 4}, JCS_CMYK, stored);
}

// Saving and loading a graphic through a memory stream.
template <class G>
QByteArray SaveToBytes(G& g)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    g.SaveToStream(out);
    return bytes;
}

template <class G>
void LoadFromBytes(G& g, QByteArray bytes)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    g.LoadFromStream(in);
}

class TVectorSink : public TJpegRowSink {
public:
    explicit TVectorSink(TPixels& p) : FPixels(p) {}
    uint8_t* RowAddress(int y) override { return FPixels.Row(y); }
    void RowsDone(int y) override { Done = y; }
    int Done = 0;

private:
    TPixels& FPixels;
};

struct TDecoded {
    TPixels Pixels;
    J_COLOR_SPACE ColorSpace = JCS_UNKNOWN;
    long Warnings = 0;
    bool DataEnded = false;
};

inline TDecoded Decode(const QByteArray& jpeg)
{
    QByteArray copy = jpeg;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TJpegDecompress d;
    d.SetSource(in);
    d.ReadHeader();
    TDecoded r;
    r.ColorSpace = d.Info()->jpeg_color_space;
    TJpegRowKind kind = JpegChooseOutput(d);
    d.StartDecompress();
    r.Pixels.Width = int(d.Info()->output_width);
    r.Pixels.Height = int(d.Info()->output_height);
    r.Pixels.Channels = kind == TJpegRowKind::Gray ? 1 : 3;
    r.Pixels.Data.assign(size_t(r.Pixels.Width) * r.Pixels.Height * r.Pixels.Channels, 0);
    TVectorSink sink(r.Pixels);
    JpegReadRows(d, kind, sink);
    d.FinishDecompress();
    r.Warnings = d.Warnings();
    r.DataEnded = d.DataEnded();
    return r;
}

// Mean absolute difference of two pictures of the same size, or -1 when the sizes differ.
inline double MeanError(const TPixels& a, const TPixels& b)
{
    if (a.Width != b.Width || a.Height != b.Height || a.Channels != b.Channels)
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.Data.size(); ++i)
        sum += std::abs(int(a.Data[i]) - int(b.Data[i]));
    return a.Data.empty() ? 0 : sum / double(a.Data.size());
}

// Markers of a file up to the first start-of-scan, in order (SOI excluded), with their data.
inline std::vector<TSegment> ListSegments(const QByteArray& f)
{
    std::vector<TSegment> list;
    int i = 2;
    while (i + 4 <= f.size() && uint8_t(f[i]) == 0xFF) {
        int marker = uint8_t(f[i + 1]);
        int len = (uint8_t(f[i + 2]) << 8) | uint8_t(f[i + 3]);
        list.push_back({marker, f.mid(i + 4, len - 2)});
        if (marker == 0xDA)
            break;
        i += 2 + len;
    }
    return list;
}

// The path of an installed tool, or empty.
inline QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

struct TToolResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

inline TToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An APP1 EXIF segment (little- or big-endian) whose EXIF sub-directory holds the pixel dimensions as
// SHORTs and an orientation tag in IFD0.
inline QByteArray MakeExif(uint16_t width, uint16_t height, bool motorola = false)
{
    QByteArray d("Exif\0\0", 6);
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.append(char(motorola ? v >> (8 * (bytes - 1 - i)) : v >> (8 * i)));
    };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        if (type == 3 && motorola)
            put(value << 16, 4);  // a SHORT sits in the first two bytes of the value field
        else
            put(value, 4);
    };
    d.append(motorola ? "MM" : "II");
    put(0x2A, 2);
    put(8, 4);
    // IFD0 at 8: 2 entries, next-IFD 0 -> 8 + 2 + 24 + 4 = 38
    put(2, 2);
    entry(0x0112, 3, 1, 6);   // orientation
    entry(0x8769, 4, 1, 38);  // EXIF sub-directory
    put(0, 4);
    // EXIF IFD at 38
    put(3, 2);
    entry(0x9000, 7, 4, 0x30333230);  // version "0230"
    entry(40962, 3, 1, width);
    entry(40963, 3, 1, height);
    put(0, 4);
    return d;
}

}  // namespace brs::testing
