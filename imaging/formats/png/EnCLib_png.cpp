/*
 * Connects libpng to a QIODevice: libpng's callbacks get their session object back from the
 * pointer given at creation, then move bytes or record messages. A libpng error is stored, jumps
 * back to the guard that started the call, and is thrown from there as EPNGError. Reading takes
 * the signature off the stream first, and only then creates the libpng structures. Both
 * constructors free a half-built pair themselves, while the destructors free complete ones.
 */
#include "EnCLib_png.h"

#include "EnPngGr.h"

namespace brs {

namespace {

constexpr int CSignatureSize = 8;
constexpr int CMaxWarnings = 100;
// Five bytes each: the chunk name and a zero.
constexpr png_byte CIgnoredChunks[] = "cHRM\0eXIf\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0tEXt\0tIME\0zTXt";
// The literal's own terminating zero completes the last entry: 13 names give 65 bytes, and 65 / 5
// = 13.
constexpr int CIgnoredChunkCount = sizeof(CIgnoredChunks) / 5;

}  // namespace

// ---- TPngSession -----------------------------------------------------------------------------------

TPngSession& TPngSession::Of(png_structp png)
{
    // The pointer was stored as a TPngReader or TPngWriter, so this cast needs TPngSession to stay
    // at the start of both.
    return *static_cast<TPngSession*>(png_get_error_ptr(png));
}

void TPngSession::OnError(png_structp png, png_const_charp message)
{
    TPngSession& s = Of(png);
    if (s.FError.isEmpty())
        s.FError = QString::fromLatin1(message);
    // Lands in the setjmp of the running Guard, which then throws. The jump runs no destructors,
    // so no object that needs one may be alive here.
    png_longjmp(png, 1);
}

void TPngSession::OnWarning(png_structp png, png_const_charp message)
{
    TPngSession& s = Of(png);
    // Later warnings are dropped, so a file that causes thousands of them cannot grow the list.
    if (s.FWarnings.size() < CMaxWarnings)
        s.FWarnings << QString::fromLatin1(message);
}

void TPngSession::RaiseError() const
{
    throw EPNGError(FError.isEmpty() ? QStringLiteral("libpng error") : FError);
}

// ---- reading ---------------------------------------------------------------------------------------

bool HasPngSignature(QIODevice& stream)
{
    const QByteArray head = stream.peek(CSignatureSize);
    return head.size() == CSignatureSize &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(head.constData()), 0, CSignatureSize) == 0;
}

TPngReader::TPngReader(QIODevice& stream) : TPngSession(stream)
{
    png_byte signature[CSignatureSize];
    if (stream.read(reinterpret_cast<char*>(signature), CSignatureSize) != CSignatureSize ||
        png_sig_cmp(signature, 0, CSignatureSize) != 0)
        throw EPNGError(QStringLiteral("PNG file is not valid or corrupted"));
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &TPngSession::OnError, &TPngSession::OnWarning);
    if (!FPng)
        throw EPNGError(QStringLiteral("png_create_read_struct failed"));
    FInfo = png_create_info_struct(FPng);
    if (!FInfo) {
        // A throwing constructor never reaches the destructor, so the read structure is freed
        // here.
        png_destroy_read_struct(&FPng, nullptr, nullptr);
        throw EPNGError(QStringLiteral("png_create_info_struct failed"));
    }
    png_set_read_fn(FPng, this, &TPngReader::ReadData);
    // The signature has already been taken from the stream; without this call libpng would look
    // for it again.
    png_set_sig_bytes(FPng, CSignatureSize);
    // Ancillary chunks the image library has no use for (texts, profiles, palettes of suggestions ...)
    // are skipped unread, so their length fields never decide an allocation or a decompression; the
    // chunks that are read have small fixed sizes.
    png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // The call above covers only chunks libpng does not recognise; these it does, so they must be
    // named.
    png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, CIgnoredChunks, CIgnoredChunkCount);
}

TPngReader::~TPngReader()
{
    png_destroy_read_struct(&FPng, &FInfo, nullptr);
}

void TPngReader::ReadData(png_structp png, png_bytep data, size_t length)
{
    auto& self = *static_cast<TPngReader*>(png_get_io_ptr(png));
    const qint64 n = self.FStream->read(reinterpret_cast<char*>(data), qint64(length));
    if (n != qint64(length))
        png_error(png, n < 0 ? "Read Error" : "Read Error: the file ends too early");
}

// ---- writing ---------------------------------------------------------------------------------------

TPngWriter::TPngWriter(QIODevice& stream) : TPngSession(stream)
{
    FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &TPngSession::OnError, &TPngSession::OnWarning);
    if (!FPng)
        throw EPNGError(QStringLiteral("png_create_write_struct failed"));
    FInfo = png_create_info_struct(FPng);
    if (!FInfo) {
        png_destroy_write_struct(&FPng, nullptr);
        throw EPNGError(QStringLiteral("png_create_info_struct failed"));
    }
    png_set_write_fn(FPng, this, &TPngWriter::WriteData, &TPngWriter::FlushData);
}

TPngWriter::~TPngWriter()
{
    png_destroy_write_struct(&FPng, &FInfo);
}

void TPngWriter::WriteData(png_structp png, png_bytep data, size_t length)
{
    auto& self = *static_cast<TPngWriter*>(png_get_io_ptr(png));
    if (self.FStream->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "Write Error");
}

// Must still be passed: given a null flush function, libpng may use its default, which treats the
// io pointer as a FILE.
void TPngWriter::FlushData(png_structp) {}

}  // namespace brs
