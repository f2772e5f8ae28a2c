// Bytes of a file handed to a decoder that is not ours (Qt's image plugins, libpng behind Qt's PNG
// reader): what the bytes declare is checked against the bytes present and against the read limits
// before that decoder takes any memory for it. Every road that gives file bytes to Qt's image reader
// goes through here.
#pragma once

#include "imaging/core/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace brs {

// A PNG (Data from its signature on): every chunk's declared length lies inside Data (libpng takes
// memory for a chunk's declared length before it reads the chunk), IHDR comes first with a size within
// the read limits, and the image data the header claims fits what its IDAT chunks can unpack to.
// Raises EImageSizeError saying which chunk claims what; bytes after IEND are not looked at.
void CheckPngChunks(const QByteArray& Data);

// Checks what Data declares before Reader (Qt's reader over exactly these bytes) decodes it: a PNG's
// chunks as above, the image size Reader reports against MaxPixels and, at 4 bytes a pixel, against
// MaxBytes and the load open on this thread; Reader's allocation limit is set to MaxBytes. Raises
// EImageSizeError.
void CheckForeignImage(const QByteArray& Data, QImageReader& Reader);

// Data decoded by Qt's reader for Format (empty: the reader's own guess) after CheckForeignImage.
// Raises EImageSizeError for a declared size over the limits, EImageFormatError with the reader's text
// when it cannot decode. A file larger than MaxBytes is refused before it is read.
QImage ReadForeignImage(const QByteArray& Data, const QByteArray& Format);
QImage ReadForeignImage(QIODevice& Stream, const QByteArray& Format);

}  // namespace brs
