// The bridge between TDibGraphic and the GBM layer (gbm.h) for the BMP, PCX, DCX and TGA format classes:
// GbmLoad and GbmSave hand the bitmap's own rows to a handler chosen by a dummy file name. Also what those
// four classes share: their error classes, the caps a header must stay within before anything is
// allocated, and the stream they read from.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "gbm.h"

#include <QBuffer>

namespace brs {

// Failures of the bridge, of the DCX page table and of the TGA class; each message is the text as it stands.
// The image's pixels and the bytes of a stream copied into memory (a stream read from the middle, a DCX
// page) are checked against ImageReadLimits() before anything is allocated.
class EGbmError : public EImageFormatError { using EImageFormatError::EImageFormatError; };
class EDcxError : public EImageFormatError { using EImageFormatError::EImageFormatError; };
class ETgaError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

// Loads one image into Graphic from a stream that holds the image from its first byte (the handlers seek
// to absolute offsets): progress 0, handler by DummyName, header, palette, NewImage, pixels straight into
// the bitmap's rows, progress 100. A 1-bit image whose palette entry 1 is black gets the palette black,
// white and inverted pixels. Raises EGbmError with the texts "gbm_guess_filetype failed.",
// "gbm_read_header failed.", "Internal error: Invalid image format" or "gbm_read_data failed.". Before
// the bitmap is made the data the header claims is checked against the stream's bytes (EImageSizeError
// "Image data missing: ..."). Returns whether the data ended before the image did (the handler filled the rest).
bool GbmLoad(QIODevice& Stream, TDibGraphic& Graphic, const QString& DummyName, TProgressReporter& Progress,
             const QString& Options = QString());
// Writes Graphic at the stream's position. EGbmError "gbm_guess_filetype failed.", "Internal error:
// Invalid image format" or "gbm_write failed."; EVavuvuroError "Graphic is empty" for an empty graphic.
void GbmSave(QIODevice& Stream, const TDibGraphic& Graphic, const QString& DummyName, TProgressReporter& Progress);

// The image's bytes as a stream that starts with them, positioned at 0: Stream itself when its position is
// 0, otherwise a memory copy of the rest of Stream (EGbmError when it is larger than MaxBytes).
class TGbmSource {
public:
    explicit TGbmSource(QIODevice& Stream);
    QIODevice& Device() { return *FDevice; }

private:
    QByteArray FCopy;
    QBuffer FBuffer;
    QIODevice* FDevice;
};

// Writes Length bytes; EWriteError "Stream write error" when the stream takes fewer.
void GbmWriteExactly(QIODevice& Stream, const void* Buffer, int64_t Length);

// Loads into a scratch graphic and moves the image into Graphic only when Load succeeds, so a failed load
// leaves Graphic as it was.
template <class F>
void LoadKeepingOnFailure(TDibGraphic& Graphic, F&& Load)
{
    TDibGraphic image;
    Load(image);
    Graphic.TakeImage(image);
}

}  // namespace brs
