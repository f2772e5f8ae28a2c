// TEPSGraphic: the DOS EPS header and its TIFF or WMF preview.
#include "EnEpsGr.h"

#include "imaging/formats/tiff/EnTifGr.h"
#include "EnWmfGr.h"

#include <QBuffer>
#include <QtEndian>

namespace brs {

// Loading checks the fixed-size header, picks one preview from its offset and length fields,
// copies those bytes into memory and lets a temporary TIFF or metafile graphic decode them. The
// decoded image is then taken over by this graphic.
BRS_PUBLISHED(TEPSGraphic)

namespace {

constexpr char CEpsMagic[] = "\xC5\xD0\xD3\xC6";
constexpr int CHeaderSize = 28;

[[noreturn]] void NoPreview() { throw EImageFormatError(QStringLiteral("EPS file does not have a preview")); }

// The preview's bytes, Offset counted from Start; checked against the data before anything is read.
QByteArray ReadPreview(QIODevice& Stream, int64_t Start, uint32_t Offset, uint32_t Length)
{
    // A sequential stream has no known size, so -1 skips the range check and the short-read test
    // below catches missing data.
    const int64_t size = Stream.isSequential() ? -1 : Stream.size() - Start;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (size >= 0 && int64_t(Offset) + Length > size) NoPreview();
    if (int64_t(Length) > ImageReadLimits().MaxBytes)
        throw EImageFormatError(QStringLiteral("EPS preview too large: %1 bytes").arg(Length));
    if (!Stream.seek(Start + Offset)) NoPreview();
    const QByteArray bytes = Stream.read(Length);
    if (bytes.size() != qsizetype(Length)) NoPreview();
    return bytes;
}

}  // namespace

void TEPSGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    const int64_t start = Stream.pos();
    const QByteArray header = Stream.read(CHeaderSize);
    if (header.size() != CHeaderSize || !header.startsWith(QByteArray(CEpsMagic, 4))) NoPreview();
    // The last field read, at 24, ends at byte 28, exactly the header size checked above.
    const auto field = [&](int offset) { return qFromLittleEndian<uint32_t>(header.constData() + offset); };
    const uint32_t wmfLength = field(16), tiffLength = field(24);
    if (tiffLength == 0 && wmfLength == 0) NoPreview();
    const bool tiff = tiffLength != 0;
    QByteArray bytes = tiff ? ReadPreview(Stream, start, field(20), tiffLength)
                            : ReadPreview(Stream, start, field(12), wmfLength);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    std::unique_ptr<TDibGraphic> preview;
    if (tiff)
        preview = std::make_unique<TTiffGraphic>();
    else
        preview = std::make_unique<TMetaFileGraphic>();  // over white
    preview->OnProgress = OnProgress;
    preview->SingleLoadFromStream(in, 1);
    // Taken over only after decoding succeeds, so an exception earlier leaves the current image in
    // place.
    TakeImage(*preview);
}

bool TEPSGraphic::IsValidStream(QIODevice& Stream)
{
    return Stream.peek(4) == QByteArray(CEpsMagic, 4);
}

}  // namespace brs
