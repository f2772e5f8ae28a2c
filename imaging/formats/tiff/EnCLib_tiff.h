// libtiff on one of our streams: client procedures over the stream, libtiff's messages kept per handle
// (never printed) so that a failure can be raised with libtiff's own words, typed field setters that
// raise ETiffError, libtiff's largest allocation held to ImageReadLimits().MaxBytes, and the installation
// of the private-tag extender before the first open.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "EnTifGr.h"
#include "foundation/base/SysUtils.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <tiffio.h>

namespace brs {

// Raises ETiffError with the text.
[[noreturn]] void RaiseTiffError(const QString& text);

// How a TIFF is opened on a stream: read, write a new file, append a directory to an existing file.
enum TTiffOpenMode : int { tomRead = 0, tomWrite = 1, tomAppend = 2 };

// One libtiff handle over a stream, from open to close. The stream belongs to the caller and stays
// open; offsets seen by libtiff count from the stream's position at the time of the open, so a TIFF
// embedded at any position of a stream reads and writes as a file of its own.
class TTiffStream {
public:
    // Opens the TIFF; a failure raises ETiffError "TIFFOpen" with libtiff's message.
    TTiffStream(QIODevice& stream, TTiffOpenMode mode);
    ~TTiffStream();  // closes (writing the directory in the write modes); the stream stays open
    TTiffStream(const TTiffStream&) = delete;
    TTiffStream& operator=(const TTiffStream&) = delete;

    TIFF* Handle() const { return FTiff; }

    // Closes now and raises ETiffError when libtiff could not write what was pending.
    void Close();

    // libtiff's error messages since the last ClearMessages, joined; and its warnings (never shown).
    QString ErrorText() const { return FErrors.join(QStringLiteral("; ")); }
    const QStringList& Warnings() const { return FWarnings; }
    void ClearMessages() { FErrors.clear(); }

    // Raises ETiffError with the text, followed by libtiff's message when it gave one.
    [[noreturn]] void Raise(const QString& text) const;

    // Number of directories (pages) of the file.
    int DirectoryCount();

    // Procedures and state libtiff calls back; public for the C callbacks only.
    struct Client {
        QIODevice* Stream;
        qint64 Base;
        TTiffOpenMode Mode;
        qint64 Pending;  // a position past the stream's end that nothing was written to yet; -1: none
    };

private:
    static int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap);
    static int OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap);

    Client FClient;
    TIFF* FTiff = nullptr;
    QStringList FErrors;
    QStringList FWarnings;
};

// Whether the TIFF at the stream's position (kept) has a sound chain of directories: each link leads
// to a whole directory inside the data, none twice, and the last link is 0. libtiff walks this chain
// without such checks when it appends a directory.
bool TiffDirectoryChainIsSound(QIODevice& stream);

// Typed field setters; a value that libtiff refuses raises ETiffError with the tag number and
// libtiff's message.
void TIFFSetIntField(TTiffStream& tiff, uint32_t tag, int32_t value);
void TIFFSetFloatField(TTiffStream& tiff, uint32_t tag, float value);
// Text tags carry 8-bit text in the system code page.
void TIFFSetStringField(TTiffStream& tiff, uint32_t tag, const QString& value);
void TIFFSetColormap(TTiffStream& tiff, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
// Sets a pseudo-tag (the JPEG quality 65537) with one integer; the result is not checked.
void TIFFSetPseudoTag(TTiffStream& tiff, uint32_t tag, int value);

// The private text tags (CFirstPrivateTiffTag, CPrivateTiffTagCount) are known to every TIFF handle
// opened here through a tag extender installed once per process.

// The text of a text tag of the current directory; empty when the tag is absent.
QString TIFFGetStringField(TTiffStream& tiff, uint32_t tag);

}  // namespace brs
