// The EXIF data and XMP packet of a PNG file, taken out chunk by chunk: every other chunk (the pixels
// among them) and the bytes after the end chunk stay byte for byte as they were.
//
// A PNG's EXIF and XMP chunks (eXIf, and text chunks of the XMP packet or a raw EXIF or XMP profile) taken out
// chunk by chunk, every chunk CRC-checked and every other one kept byte for byte; an orientation other than 1
// stays in an eXIf chunk of its own; the file replaced in one rename.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace brs {

// Whether the bytes begin with the PNG signature.
bool IsPngSignature(const QByteArray& Bytes);

// The chunks that carry EXIF data or the XMP packet: eXIf (and the older exIf, zxIf spellings), and the
// text chunks (tEXt, zTXt, iTXt) whose keyword is "XML:com.adobe.xmp" or names a raw profile of EXIF or
// XMP data ("Raw profile type exif", "... APP1", "... xmp", or "exif" alone), compared ignoring case.
bool IsPngExifChunk(const QByteArray& Type, const QByteArray& Data);

// Png without those chunks into Out; Removed counts them. An orientation other than 1 in the EXIF data stays,
// in an eXIf chunk that holds nothing else, where the first eXIf chunk was: it describes the pixels. False, with Out empty and the reason, when the
// bytes are no PNG file or a chunk is cut short or fails its CRC (a damaged file is not rewritten).
bool StripPngExifChunks(const QByteArray& Png, QByteArray& Out, int& Removed, QString* Reason = nullptr);

// StripPngExifChunks on the file, replaced in one rename when something was taken out (left untouched
// otherwise). Removed counts the chunks taken out. False with the reason when the file cannot be read,
// is damaged or cannot be written.
bool RemovePngExifChunks(const QString& FileName, int& Removed, QString* Reason = nullptr);

// ---- Metadata chunks read and written ----------------------------------------------------------------------

// The metadata a PNG file carries in chunks of its own.
struct TPngMetadata {
    QByteArray Exif;          // the first eXIf chunk: a TIFF structure (empty without one)
    qint64 ExifPosition = -1; // where that structure begins in the file
    QByteArray Xmp;           // the packet of the first "XML:com.adobe.xmp" iTXt chunk (inflated when compressed)
    QByteArray Profile;       // the colour profile of the iCCP chunk, inflated
};

// The metadata chunks of the PNG at the stream's start, read up to its end chunk (chunks not named above
// are skipped unread). A chunk that fails its CRC check or does not inflate within its cap is left out.
// False with the reason when the bytes are no PNG file or a chunk runs past the end: what was read before
// stays in Out.
bool ReadPngMetadata(QIODevice& Stream, TPngMetadata& Out, QString* Reason = nullptr);

// Png with its chunks that carry EXIF data or the XMP packet (IsPngExifChunk) replaced: Exif (a TIFF
// structure) as an eXIf chunk and Xmp as an uncompressed iTXt chunk "XML:com.adobe.xmp", both before the
// first image data chunk (an empty one is not written). Every other chunk stays byte for byte. ExifAt gets
// where the EXIF data lies in Out (-1 without it). False, with Out empty and the reason, when the bytes are
// no whole PNG file.
bool PutPngMetadata(const QByteArray& Png, const QByteArray& Exif, const QByteArray& Xmp, QByteArray& Out,
                    QString* Reason = nullptr, qsizetype* ExifAt = nullptr);

}  // namespace brs
