// TPSDGraphic: the merged image of a Photoshop file (big-endian throughout): header, colour-mode data,
// image resources and layer information (skipped), then the channels, raw or PackBits-coded row by row.
#include "GraphicCompression.h"
#include "GraphicEx.h"
#include "GraphicEx_stream.h"

#include <algorithm>
#include <numeric>

namespace brs {

namespace {

// Recognises Photoshop files, extracts their properties and decodes the merged image into the
// bitmap. CanLoadStream only peeks, whereas ReadProperties walks the header and the three
// length-prefixed sections up to the compression word and fills FProperties. ReadImage relies on
// those properties for scheme, size and packing, yet parses the stream again from the header, so
// ReadProperties has to succeed first and the stream must be back at the start of the image.
// One-plane pictures are converted row by row; the others are gathered plane by plane in memory
// before conversion, as the file stores whole channels one after another.
constexpr int CHeaderSize = 26;

struct TPsdHeader {
    char Signature[4];
    uint16_t Version, Channels;
    uint32_t Rows, Columns;
    uint16_t Depth, Mode;
};

// Fields are read one at a time because the file has six bytes between version and channel count
// that the struct lacks. The reads add up to CHeaderSize (4+2+6+2+4+4+2+2 = 26) and leave the
// reader at the length of the colour-mode data.
TPsdHeader ReadHeader(TExReader& In)
{
    TPsdHeader h{};
    In.Read(h.Signature, 4);
    h.Version = In.U16(true);
    In.Skip(6);
    h.Channels = In.U16(true);
    h.Rows = In.U32(true);
    h.Columns = In.U32(true);
    h.Depth = In.U16(true);
    h.Mode = In.U16(true);
    return h;
}

enum TPsdMode : uint16_t { pmBitmap = 0, pmGray = 1, pmIndexed = 2, pmRGB = 3, pmCMYK = 4, pmMultichannel = 7,
                           pmDuotone = 8, pmLab = 9 };

// The planes a scheme converts from.
int PlanesOf(TPixelScheme Scheme)
{
    switch (Scheme) {
    case scIndexed:
    case scGray: return 1;
    case scRGB:
    case scCIELab: return 3;
    case scRGBA:
    case scCMYK: return 4;
    default: return 0;
    }
}

}  // namespace

bool TPSDGraphic::CanLoadStream(QIODevice& Stream)
{
    const int64_t start = Stream.pos();
    if (Stream.size() - start <= CHeaderSize) return false;
    const QByteArray head = Stream.peek(6);
    return head.size() == 6 && head.left(4).toUpper() == "8BPS" && head[4] == 0 && head[5] == 1;
}

bool TPSDGraphic::ReadProperties(QIODevice& Stream, int ImageIndex)
{
    TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
    TExReader in(Stream, "PSD");
    if (in.Left() < CHeaderSize) return false;
    const TPsdHeader h = ReadHeader(in);
    if (std::memcmp(h.Signature, "8BPS", 4) != 0) return false;
    TImageProperties& p = FProperties;
    p.Flags = {ipBigEndian};
    // Clamped before narrowing, so that a depth of 256 becomes 255 and is refused later instead of
    // wrapping to 0.
    p.SampleBits = uint8_t(std::min<uint16_t>(h.Depth, 255));
    p.ChannelCount = uint8_t(std::min<uint16_t>(h.Channels, 255));
    // Channels beyond the fourth are not counted as samples: a file of six channels gives 4.
    p.SampleCount = uint8_t(h.Channels < 5 ? h.Channels : 4);
    p.PixelBits = uint8_t(p.SampleBits * p.SampleCount);
    p.ImageWidth = h.Columns;
    p.ImageHeight = h.Rows;
    switch (h.Mode) {
    case pmBitmap:
        p.Scheme = scGray;
        p.Flags.Include(ipMinIsWhite);
        break;
    case pmGray:
    case pmDuotone: p.Scheme = scGray; break;
    case pmIndexed: p.Scheme = scIndexed; break;
    // A multichannel file of one or two channels is read as gray.
    case pmMultichannel: p.Scheme = h.Channels <= 2 ? scGray : h.Channels == 3 ? scRGB : scRGBA; break;
    // An RGB file of fewer than three channels also lands on scRGBA; ReadImage then refuses it, as
    // that scheme needs four planes.
    case pmRGB: p.Scheme = h.Channels == 3 ? scRGB : scRGBA; break;
    case pmCMYK: p.Scheme = scCMYK; break;
    case pmLab: p.Scheme = scCIELab; break;
    default: p.Scheme = scUnknown; break;
    }
    for (int section = 0; section < 3; ++section) {  // colour-mode data, image resources, layer information
        // Lengths are tested here so that a short file gives false; Skip alone would throw.
        if (in.Left() < 4) return false;
        const uint32_t length = in.U32(true);
        if (length > in.Left()) return false;
        in.Skip(length);
    }
    if (in.Left() < 2) return false;
    const uint16_t compression = in.U16(true);
    p.Packing = compression == 0 ? pkNone : compression == 1 ? pkPackBits : pkUnknown;
    return true;
}

void TPSDGraphic::ReadImage(QIODevice& Stream)
{
    TExReader in(Stream, "PSD");
    const TImageProperties& p = FProperties;
    StageStarting(QStringLiteral("Preparing..."));
    const TPsdHeader h = ReadHeader(in);
    if (h.Version != 1)
        TExReader::Fail(QStringLiteral("Photoshop files of version %1 are not supported").arg(h.Version));
    if (p.Scheme == scUnknown)
        TExReader::Fail(QStringLiteral("Photoshop colour mode %1 is not supported").arg(h.Mode));
    const bool single = p.Scheme == scGray || p.Scheme == scIndexed;
    // Indexed images hold 8-bit indices only: a 16-bit "indexed" file has no palette to match.
    const bool depthFits = p.Scheme == scIndexed ? h.Depth == 8 : h.Depth == 8 || h.Depth == 16 || (h.Depth == 1 && single);
    if (!depthFits)
        TExReader::Fail(QStringLiteral("Photoshop files of %1 bits per channel in colour mode %2 are not supported")
                            .arg(h.Depth)
                            .arg(h.Mode));
    const int planes = PlanesOf(p.Scheme);
    // This also keeps the row table in bounds: it has height * Channels entries, and the code
    // below uses the first height * planes of them.
    if (h.Channels < planes)
        TExReader::Fail(QStringLiteral("Photoshop colour mode %1 needs %2 channels, the file has %3")
                            .arg(h.Mode)
                            .arg(planes)
                            .arg(h.Channels));
    if (p.Packing == pkUnknown) TExReader::Fail(QStringLiteral("Photoshop files of this compression are not supported"));

    // The colour manager: gray and indexed images convert their first channel only; CMYK and Lab become
    // three samples of blue, green, red.
    TColorManager& cm = Converter();
    cm.SourceFlags = {cmSwapBytes};
    cm.TargetFlags = {};
    cm.SetSourceSampleBits(p.SampleBits);
    // Samples of 16 bits are reduced to 8 in the bitmap; 1 and 8 bits stay as they are.
    cm.SetTargetSampleBits(p.SampleBits == 16 ? 8 : p.SampleBits);
    const uint8_t samples = single ? 1 : p.SampleCount;
    cm.SetSourceSampleCount(samples);
    cm.SetTargetSampleCount(p.Scheme == scCMYK || p.Scheme == scCIELab ? 3 : samples);
    cm.SetSourceScheme(p.Scheme);
    switch (p.Scheme) {
    case scRGB:
    case scCMYK: cm.SetTargetScheme(scBGR); break;
    case scRGBA: cm.SetTargetScheme(scBGRA); break;
    case scCIELab:
        cm.SetTargetScheme(scBGR);
        cm.SourceFlags.Include(cmLabL255).Include(cmLabOffsetAB);
        break;
    default: cm.SetTargetScheme(p.Scheme); break;
    }
    const uint32_t width = p.ImageWidth, height = p.ImageHeight;
    // Every row of every plane, raw or in PackBits runs of at most 128 bytes from two. Sizes beyond the
    // pixel limit are refused by PrepareBitmap, before any product of them is formed.
    if (width >= 1 && height >= 1 && WithinImageReadLimits(width, height))
        CheckClaimedData(width, height,
                         (single ? (int64_t(width) * p.SampleBits + 7) / 8 : int64_t(width) * (p.SampleBits > 8 ? 2 : 1)) *
                             height * (single ? 1 : planes),
                         in.Left(), p.Packing == pkNone ? 1 : 64);
    PrepareBitmap(width, height);

    const uint32_t modeLength = in.U32(true);
    if (p.Scheme == scIndexed) {
        const std::vector<uint8_t> data = in.Bytes(modeLength);
        // The palette is stored as three planes, not triples: 768 bytes give 256 entries, with the
        // planes starting at 0, 256 and 512.
        const int entries = int(modeLength / 3);
        if (entries == 0) TExReader::Fail(QStringLiteral("The indexed Photoshop image has no palette"));
        const uint8_t* planesAt[3] = {data.data(), data.data() + entries, data.data() + 2 * entries};
        SetColorTable(cm.MakeRawPalette(planesAt, plPlanar8Triple, entries, false));
    } else {
        // Duotone files come this way too: their colour data is skipped and the picture is shown
        // as plain gray.
        if (p.Scheme == scGray) SetColorTable(cm.MakeGrayPalette(p.Flags.Contains(ipMinIsWhite)));
        in.Skip(modeLength);
    }
    in.Skip(in.U32(true));      // image resources
    // Widened before the addition, since a length of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits.
    // The compression word is already known from ReadProperties.
    in.Skip(int64_t(in.U32(true)) + 2);  // layer and mask information, compression word

    const int bytes = p.SampleBits > 8 ? 2 : 1;
    // Rows of one-bit pixels are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2
    // bytes.
    const int64_t rowBytes = single ? (int64_t(width) * p.SampleBits + 7) / 8 : int64_t(width) * bytes;
    // PackBits: the packed size of every row of every channel, channel by channel.
    std::vector<uint16_t> counts;
    if (p.Packing == pkPackBits) {
        // The table covers all channels of the file, even those not decoded, so it must be read
        // whole to reach the first packed row.
        const int64_t n = int64_t(height) * h.Channels;
        const std::vector<uint8_t> raw = in.Bytes(n * 2);
        counts.resize(size_t(n));
        for (size_t i = 0; i < counts.size(); ++i) counts[i] = qFromBigEndian<uint16_t>(raw.data() + 2 * i);
        // Only the planes in use have to be present. The sum is checked before the plane buffer is
        // allocated.
        const int64_t used = std::accumulate(counts.begin(), counts.begin() + int64_t(height) * planes, int64_t(0));
        in.Need(used);
    } else {
        in.Need(rowBytes * height * planes);
    }
    if (rowBytes * height * (single ? 1 : planes) > ImageReadLimits().MaxBytes)
        TExReader::Fail(QStringLiteral("Image too large: %1 x %2 pixels").arg(width).arg(height));
    StageEnding();

    TPackbitsRLEDecoder decoder;
    std::vector<uint8_t> packed;
    // Row y of channel c into Dest (rowBytes bytes).
    const auto readRow = [&](int64_t c, int64_t y, uint8_t* Dest) {
        // Neither branch seeks, so rows must be requested in file order: channel 0 from top to
        // bottom, then channel 1, and so on.
        if (p.Packing == pkNone) {
            in.Read(Dest, rowBytes);
            return;
        }
        // With a height of 100, row 5 of channel 2 is entry 205.
        const uint16_t count = counts[size_t(c * height + y)];
        packed.resize(count);
        in.Read(packed.data(), count);
        // Clearing first leaves zeros where the runs end early; the one-plane path reuses its row
        // buffer and would otherwise show pixels of the row above.
        std::fill_n(Dest, rowBytes, 0);
        const uint8_t* source = packed.data();
        decoder.Unpack(source, Dest, count, int(rowBytes));
    };

    if (single) {
        StageStarting(QStringLiteral("Transfering..."));
        std::vector<uint8_t> row(size_t(rowBytes) + 1);
        for (uint32_t y = 0; y < height; ++y) {
            // Channel 0 comes first in the file, so further channels, such as alpha beside gray,
            // are simply left unread.
            readRow(0, y, row.data());
            const uint8_t* sources[1] = {row.data()};
            cm.ConvertPixels(sources, ScanLine(int(y)), int(width), 0xFF);
            RowDone(int(y), int(height));
        }
        StageEnding();
        return;
    }

    StageStarting(QStringLiteral("Loading data..."));
    const int64_t planeBytes = rowBytes * height;
    std::vector<uint8_t> buffer(size_t(planeBytes * planes));
    for (int c = 0; c < planes; ++c)
        for (uint32_t y = 0; y < height; ++y) readRow(c, y, buffer.data() + c * planeBytes + y * rowBytes);
    StageEnding();
    StageStarting(QStringLiteral("Transfering..."));
    if (p.Scheme == scCMYK)  // Photoshop stores inks inverted: 0 is full ink
        for (uint8_t& b : buffer) b = uint8_t(255 - b);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* sources[4];
        // Each pointer addresses the same row in its own plane; PlanesOf returns at most 4, so the
        // array is large enough.
        for (int c = 0; c < planes; ++c) sources[c] = buffer.data() + c * planeBytes + y * rowBytes;
        cm.ConvertPixels(std::span(sources, size_t(planes)), ScanLine(int(y)), int(width), 0xFF);
        RowDone(int(y), int(height));
    }
    StageEnding();
}

}  // namespace brs
