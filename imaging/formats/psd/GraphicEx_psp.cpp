// TPSPGraphic: a Paint Shop Pro file (little-endian): the general image attributes, the colour palette and
// the channels of the first raster layer, each uncompressed, run-length or LZ77-coded.
#include "GraphicCompression.h"
#include "GraphicEx.h"
#include "GraphicEx_stream.h"

#include <array>

namespace brs {

namespace {

constexpr int CFileHeaderSize = 36;
const char CSignature[] = "Paint Shop Pro Image File";
constexpr int CSignatureLength = 25;

enum TPspBlock : uint16_t { pbImageAttributes = 0, pbColorPalette = 2, pbLayerStart = 3, pbLayer = 4 };

struct TBlockHeader {
    char Identifier = 0;  // first byte of the identifier, "~" in every block
    uint16_t Type = 0;
    int64_t End = 0;      // where the block's data ends
};

// The block header at the reader's position (version 3 has a 32-bit initial-data length before the total).
TBlockHeader ReadBlockHeader(TExReader& In, uint32_t Major)
{
    char id[4];
    In.Read(id, 4);
    TBlockHeader h;
    h.Identifier = id[0];
    h.Type = In.U16(false);
    if (Major == 3) In.Skip(4);
    const uint32_t total = In.U32(false);
    h.End = In.Pos() + total;
    if (h.End > In.Size()) In.Truncated();
    return h;
}

int BlockHeaderSize(uint32_t Major) { return Major == 3 ? 14 : 10; }

bool SignatureMatches(const char* Signature)
{
    return QByteArray(Signature, CSignatureLength).compare(QByteArray(CSignature), Qt::CaseInsensitive) == 0;
}

// The general image attributes as the reader uses them.
struct TPspAttributes {
    uint32_t Width = 0, Height = 0;
    double Resolution = 0;
    uint8_t ResolutionUnit = 0;
    uint16_t Compression = 0, BitDepth = 0;
    uint8_t Grayscale = 0;
};

// File header, first block header and attributes; the reader ends at the end of the first block.
// Major is 0 when the signature or version do not fit.
TPspAttributes ReadAttributes(TExReader& In, uint32_t& Major)
{
    char signature[32];
    In.Read(signature, 32);
    Major = In.U16(false);
    In.Skip(2);
    if (!SignatureMatches(signature) || Major < 3) {
        Major = 0;
        return {};
    }
    const TBlockHeader block = ReadBlockHeader(In, Major);
    if (block.Type != pbImageAttributes) In.Fail(QStringLiteral("The PSP file does not begin with its image attributes"));
    if (Major >= 4) In.Skip(4);
    uint8_t a[42];
    In.Read(a, sizeof a);
    TPspAttributes r;
    r.Width = qFromLittleEndian<uint32_t>(a);
    r.Height = qFromLittleEndian<uint32_t>(a + 4);
    r.Resolution = qFromLittleEndian<double>(a + 8);
    r.ResolutionUnit = a[16];
    r.Compression = qFromLittleEndian<uint16_t>(a + 17);
    r.BitDepth = qFromLittleEndian<uint16_t>(a + 19);
    r.Grayscale = a[27];
    In.Seek(block.End);
    return r;
}

// Channel types whose data the reader keeps.
enum TChannelType : uint16_t { ctComposite = 0, ctRed = 1, ctGreen = 2, ctBlue = 3 };

}  // namespace

bool TPSPGraphic::CanLoadStream(QIODevice& Stream)
{
    if (Stream.size() - Stream.pos() <= CFileHeaderSize) return false;
    const QByteArray head = Stream.peek(CFileHeaderSize);
    return head.size() == CFileHeaderSize && SignatureMatches(head.constData()) &&
           qFromLittleEndian<uint16_t>(head.constData() + 32) >= 3;
}

bool TPSPGraphic::ReadProperties(QIODevice& Stream, int ImageIndex)
{
    TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
    TExReader in(Stream, "PSP");
    if (in.Left() < CFileHeaderSize + BlockHeaderSize(3)) return false;
    uint32_t major = 0;
    const TPspAttributes a = ReadAttributes(in, major);
    if (major == 0) return false;
    TImageProperties& p = FProperties;
    p.FormatVersion = major;
    if (a.BitDepth == 24) {
        p.SampleBits = 8;
        p.SampleCount = 3;
        p.Scheme = scRGB;
    } else {
        p.SampleBits = uint8_t(std::min<uint16_t>(a.BitDepth, 255));
        p.SampleCount = 1;
        p.Scheme = a.Grayscale ? scGray : scIndexed;
    }
    p.PixelBits = uint8_t(p.SampleBits * p.SampleCount);
    p.ImageWidth = a.Width;
    p.ImageHeight = a.Height;
    static const TImagePacking packings[] = {pkNone, pkRunLength, pkLZ77, pkJPEG};
    p.Packing = a.Compression < 4 ? packings[a.Compression] : pkUnknown;
    p.DotsPerInchX = float(a.ResolutionUnit == 2 ? a.Resolution * 2.54 : a.Resolution);
    p.DotsPerInchY = p.DotsPerInchX;
    return true;
}

void TPSPGraphic::ReadImage(QIODevice& Stream)
{
    TExReader in(Stream, "PSP");
    const TImageProperties& p = FProperties;
    StageStarting(QStringLiteral("Preparing..."));
    uint32_t major = 0;
    ReadAttributes(in, major);
    if (p.Packing == pkJPEG) in.Fail(QStringLiteral("JPEG-compressed PSP files are not supported"));
    if (p.Packing == pkUnknown) in.Fail(QStringLiteral("PSP files of this compression are not supported"));

    TColorManager& cm = Converter();
    cm.SourceFlags = {};
    cm.TargetFlags = {};
    const uint32_t width = p.ImageWidth, height = p.ImageHeight;
    int64_t rowSize = 0;
    switch (p.SampleBits) {
    case 1: rowSize = (int64_t(width) + 7) / 8; break;
    case 4: rowSize = int64_t(width) / 2 + 1; break;
    case 8: rowSize = width; break;
    default: in.Fail(QStringLiteral("Invalid color format in PSP file."));
    }
    cm.SetSourceSampleBits(p.SampleBits);
    cm.SetTargetSampleBits(p.SampleBits);
    cm.SetSourceSampleCount(p.SampleCount);
    cm.SetTargetSampleCount(p.SampleCount);
    cm.SetSourceScheme(p.Scheme);
    cm.SetTargetScheme(p.Scheme == scRGB ? scBGR : p.Scheme);
    const bool color = p.Scheme == scRGB;
    // Sizes beyond the pixel limit are refused by PrepareBitmap, before any product of them is formed.
    const bool sized = width >= 1 && height >= 1 && WithinImageReadLimits(width, height);
    const int64_t channelBytes = sized ? rowSize * height : 0;
    // The channels, raw, in runs of at most 127 bytes from two, or deflated (1032 bytes from one).
    if (sized)
        CheckClaimedData(width, height, channelBytes * (color ? 3 : 1), in.Left(),
                         p.Packing == pkNone ? 1 : p.Packing == pkRunLength ? 64 : 1032);
    // The memory of a load: the channels it keeps (red, green and blue, or the composite alone) and the
    // bitmap, 32 bits a pixel once a layer of more than three channels switches it; checked before either
    // is taken.
    const auto checkMemory = [&](int bitmapBits) {
        const int64_t bitmapBytes = (int64_t(width) * bitmapBits + 31) / 32 * 4 * height;
        if (channelBytes > INT32_MAX || channelBytes * (color ? 3 : 1) + bitmapBytes > ImageReadLimits().MaxBytes)
            in.Fail(QStringLiteral("Image too large: %1 x %2 pixels").arg(width).arg(height));
    };
    if (sized) checkMemory(color ? 24 : p.SampleBits);
    PrepareBitmap(width, height);
    StageEnding();

    std::array<std::vector<uint8_t>, 4> channels;  // composite, red, green, blue
    const auto used = [&](uint16_t type) { return color ? type >= ctRed && type <= ctBlue : type == ctComposite; };
    // One channel block: its data decoded into the buffer of its type. Channels the picture does not show
    // and a channel type read before are passed over, so that each buffer is taken and filled once however
    // many blocks a layer repeats.
    const auto readChannel = [&] {
        const TBlockHeader block = ReadBlockHeader(in, major);
        if (block.Identifier != '~') in.Truncated();
        if (major >= 4) in.Skip(4);
        const uint32_t packedLength = in.U32(false);
        const uint32_t unpackedLength = in.U32(false);
        in.Skip(2);  // bitmap type
        const uint16_t type = in.U16(false);
        if (packedLength > block.End - in.Pos() || packedLength > uint32_t(INT32_MAX)) in.Truncated();
        if (!used(type) || !channels[type].empty()) {
            in.Seek(block.End);
            return;
        }
        if (unpackedLength < channelBytes)
            in.Fail(QStringLiteral("A PSP channel holds fewer bytes (%1) than the image needs (%2)")
                        .arg(unpackedLength)
                        .arg(channelBytes));
        std::vector<uint8_t>& buffer = channels[type];
        buffer.assign(size_t(channelBytes), 0);
        if (p.Packing == pkNone) {
            if (packedLength < channelBytes) in.Truncated();
            in.Read(buffer.data(), channelBytes);
        } else {
            const std::vector<uint8_t> packed = in.Bytes(packedLength);
            const uint8_t* source = packed.data();
            uint8_t* dest = buffer.data();
            if (p.Packing == pkRunLength) {
                TPSPRLEDecoder().Unpack(source, dest, int(packedLength), int(channelBytes));
            } else {
                TLZ77Decoder decoder(Z_FINISH, false);
                decoder.BeginUnpack();
                decoder.Unpack(source, dest, int(packedLength), int(channelBytes));
                const int result = decoder.ZLibResult();
                decoder.EndUnpack();
                if ((result < 0 && result != Z_BUF_ERROR) || dest != buffer.data() + channelBytes)
                    throw EGraphicCompression(QStringLiteral("LZ77 decompression error."));
            }
        }
        in.Seek(block.End);
    };

    // The layer's bitmap and channel counts; false when the layer is skipped.
    const auto readLayerHeader = [&](uint16_t& Channels) {
        uint8_t info[115];
        if (major == 3) {
            in.Skip(256);
            in.Read(info, sizeof info);
        } else {
            const int64_t start = in.Pos();
            const uint32_t length = in.U32(false);
            in.Skip(in.U16(false));
            in.Read(info, sizeof info);
            in.Seek(start + length);
        }
        const uint8_t type = info[0];
        if (major == 3 ? type != 0 : type >= 2) return false;
        const int64_t start = in.Pos();
        const uint32_t length = major >= 4 ? in.U32(false) : 0;
        in.Skip(2);  // bitmap count
        Channels = in.U16(false);
        if (major >= 4) in.Seek(start + length);
        return true;
    };

    bool layerRead = false;
    while (!layerRead && in.Left() >= BlockHeaderSize(major)) {
        const TBlockHeader block = ReadBlockHeader(in, major);
        if (block.Identifier != '~') break;
        if (block.Type == pbColorPalette) {
            if (major >= 4) in.Skip(4);
            const uint32_t count = in.U32(false);
            if (int64_t(count) * 4 > block.End - in.Pos()) in.Truncated();
            const int entries = int(std::min<uint32_t>(count, 256));
            const std::vector<uint8_t> data = in.Bytes(int64_t(entries) * 4);
            const uint8_t* source[1] = {data.data()};
            SetColorTable(cm.MakeRawPalette(source, plInterleaved8Quad, entries, true));
        } else if (block.Type == pbLayerStart) {
            while (in.Left() >= BlockHeaderSize(major) && in.Pos() < block.End) {
                const TBlockHeader layer = ReadBlockHeader(in, major);
                if (layer.Type != pbLayer) break;
                StageStarting(QStringLiteral("Loading data..."));
                uint16_t channelCount = 0;
                if (!readLayerHeader(channelCount)) {
                    in.Seek(layer.End);
                    continue;
                }
                if (channelCount > 3) {
                    checkMemory(32);
                    cm.SetTargetScheme(scBGRA);
                    SetPixelFormat(pf32bit);
                }
                for (uint16_t c = 0; c < channelCount; ++c) readChannel();
                layerRead = true;
                break;
            }
        }
        in.Seek(block.End);
    }
    if (!layerRead) in.Fail(QStringLiteral("The PSP file holds no raster layer"));
    StageEnding();

    const int needed[3] = {ctRed, ctGreen, ctBlue};
    for (const int c : color ? std::span<const int>(needed) : std::span<const int>(needed, 0))
        if (channels[size_t(c)].empty()) in.Fail(QStringLiteral("A colour channel of the PSP layer is missing"));
    if (!color && channels[ctComposite].empty()) in.Fail(QStringLiteral("The PSP layer has no image channel"));

    StageStarting(QStringLiteral("Transfering..."));
    for (uint32_t y = 0; y < height; ++y) {
        const int64_t offset = int64_t(y) * rowSize;
        uint8_t* target = ScanLine(int(y));
        if (color) {
            const uint8_t* sources[3] = {channels[ctRed].data() + offset, channels[ctGreen].data() + offset,
                                         channels[ctBlue].data() + offset};
            cm.ConvertPixels(sources, target, int(width), 0xFF);
        } else {
            const uint8_t* sources[1] = {channels[ctComposite].data() + offset};
            cm.ConvertPixels(sources, target, int(width), 0xFF);
        }
        RowDone(int(y), int(height));
    }
    StageEnding();
}

}  // namespace brs
