// libpng on one of our streams: read and write callbacks over the stream, libpng's errors turned into
// EPNGError with libpng's own text and its warnings collected (never shown), and a guard that runs
// libpng calls under libpng's error jump so no C++ frame is ever jumped over.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include "imaging/core/Graphics.h"
#include "foundation/base/SysUtils.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <png.h>

namespace brs {

// One libpng read or write structure pair over a stream, destroyed with the object.
class TPngSession {
public:
    TPngSession(const TPngSession&) = delete;
    TPngSession& operator=(const TPngSession&) = delete;

    png_structp Png() const { return FPng; }
    png_infop Info() const { return FInfo; }
    const QStringList& Warnings() const { return FWarnings; }

    // Runs f, which must hold nothing but libpng calls on plain data (no object with a destructor may
    // live inside it); a libpng error inside raises EPNGError with libpng's message.
    template <class F>
    void Guard(F&& f)
    {
        FError.clear();
        if (setjmp(png_jmpbuf(FPng)) != 0)
            RaiseError();
        f();
    }

protected:
    explicit TPngSession(QIODevice& stream) : FStream(&stream) {}
    ~TPngSession() = default;

    [[noreturn]] void RaiseError() const;
    static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp png, png_const_charp message);
    static TPngSession& Of(png_structp png);

    QIODevice* FStream;
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
    QString FError;
    QStringList FWarnings;
};

// Reading: the stream's next bytes are the PNG signature; the constructor checks it.
class TPngReader : public TPngSession {
public:
    // Reads and checks the 8 signature bytes (mismatch: EPNGError "PNG file is not valid or
    // corrupted", before any libpng structure exists), then creates the structures.
    explicit TPngReader(QIODevice& stream);
    ~TPngReader();

private:
    static void ReadData(png_structp png, png_bytep data, size_t length);
};

// Writing to the stream from its current position.
class TPngWriter : public TPngSession {
public:
    explicit TPngWriter(QIODevice& stream);
    ~TPngWriter();

private:
    static void WriteData(png_structp png, png_bytep data, size_t length);
    static void FlushData(png_structp png);
};

// True when the stream's next 8 bytes are the PNG signature; the position is kept.
bool HasPngSignature(QIODevice& stream);

}  // namespace brs
