// TPcxGraphic: PCX files through the GBM bridge, and their resolution fields.
#include "EnPcxGr.h"

#include <QtEndian>

namespace brs {

// Reads and writes PCX through GbmLoad and GbmSave, and handles the two resolution words at bytes
// 12 to 15 itself. A load picks them up before the pixels and sets them on the scratch image
// afterwards; a save patches them into the header once the handler has written the file.
// TDcxGraphic runs its pages through the same two methods.
BRS_PUBLISHED(TPcxGraphic)

namespace {

constexpr int64_t CResolutionOffset = 12;

}  // namespace

void TPcxGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TGbmSource source(Stream);
    QIODevice& s = source.Device();
    // Stays zero when the stream ends before these bytes, so the resolution is then 0.
    uchar dpi[4] = {};
    if (s.seek(CResolutionOffset))
        s.read(reinterpret_cast<char*>(dpi), 4);
    s.seek(0);
    TProgressReporter progress(this, OnProgress);
    // Cleared first, so that a load that throws does not keep the flag of an earlier one.
    FDataIncomplete = false;
    LoadKeepingOnFailure(*this, [&](TDibGraphic& image) {
        FDataIncomplete = GbmLoad(s, image, QStringLiteral("File.pcx"), progress);
        image.SetXDotsPerInch(qFromLittleEndian<uint16_t>(dpi));
        image.SetYDotsPerInch(qFromLittleEndian<uint16_t>(dpi + 2));
    });
    if (FDataIncomplete)
        qCWarning(lcImaging, "PCX data ends before the image: the missing pixels are filled with 255");
}

void TPcxGraphic::SaveToStream(QIODevice& Stream)
{
    // The file may begin in mid-stream, as a DCX page does, so the header field is found relative
    // to this position.
    const int64_t start = Stream.pos();
    TProgressReporter progress(this, OnProgress);
    GbmSave(Stream, *this, QStringLiteral("File.pcx"), progress);
    const int64_t end = Stream.pos();
    uchar dpi[4];
    // The field has 16 bits: 70000 is stored as 65535, where a plain cast would wrap it to 4464.
    qToLittleEndian<uint16_t>(uint16_t(std::clamp(XDotsPerInch(), 0, 65535)), dpi);
    qToLittleEndian<uint16_t>(uint16_t(std::clamp(YDotsPerInch(), 0, 65535)), dpi + 2);
    if (!Stream.seek(start + CResolutionOffset))
        throw EWriteError(QStringLiteral("Stream write error"));
    GbmWriteExactly(Stream, dpi, sizeof dpi);
    Stream.seek(end);
}

bool TPcxGraphic::IsValidStream(QIODevice& Stream)
{
    const QByteArray h = Stream.peek(128);
    const auto byte = [&](int i) { return uint8_t(h[i]); };
    return h.size() >= 4 && byte(0) == 10 && (byte(1) == 0 || (byte(1) >= 2 && byte(1) <= 5)) && byte(2) == 1 &&
           (byte(3) == 1 || byte(3) == 2 || byte(3) == 4 || byte(3) == 8);
}

}  // namespace brs
