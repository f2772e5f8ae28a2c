// The EXIF data and XMP packet of a PNG file, taken out chunk by chunk: every other chunk (the pixels
// among them) and the bytes after the end chunk stay byte for byte as they were.
//
// A PNG's EXIF and XMP chunks (eXIf, and text chunks of the XMP packet or a raw EXIF or XMP profile) taken out
// chunk by chunk, every chunk CRC-checked and every other one kept byte for byte; an orientation other than 1
// stays in an eXIf chunk of its own; the file replaced in one rename.
#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace brs
