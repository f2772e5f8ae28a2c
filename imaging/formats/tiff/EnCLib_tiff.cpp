#include "EnCLib_tiff.h"

#include "foundation/base/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <mutex>

#include <QSet>

namespace brs {

void RaiseTiffError(const QString& text)
{
    throw ETiffError(text);
}

namespace {

// ---- the private tags ------------------------------------------------------------------------------

struct TPrivateTagTable {
    std::array<std::array<char, 16>, CPrivateTiffTagCount> Names{};
    std::array<TIFFFieldInfo, CPrivateTiffTagCount> Fields{};
    TIFFExtendProc Parent = nullptr;
};

TPrivateTagTable& PrivateTags()
{
    static TPrivateTagTable table;
    return table;
}

// Called by libtiff whenever it sets up a directory: merges the private tags into the handle's field
// table (which libtiff rebuilds per directory and whose values it keeps per directory), then lets the
// extender installed before ours do its work.
void ExtendDirectory(TIFF* tif)
{
    TPrivateTagTable& t = PrivateTags();
    TIFFMergeFieldInfo(tif, t.Fields.data(), CPrivateTiffTagCount);
    if (t.Parent)
        t.Parent(tif);
}

// Installs the extender exactly once per process and silences libtiff's process-wide handlers, so
// nothing libtiff says is ever printed; messages reach us through each handle's own handlers.
void InstallTiffTagExtension()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TPrivateTagTable& t = PrivateTags();
        for (int i = 0; i < CPrivateTiffTagCount; ++i) {
            std::snprintf(t.Names[i].data(), t.Names[i].size(), "UserTag%d", i + 1);
            t.Fields[i] = TIFFFieldInfo{CFirstPrivateTiffTag + uint32_t(i), TIFF_VARIABLE, TIFF_VARIABLE,
                                        TIFF_ASCII, FIELD_CUSTOM, 1, 0, t.Names[i].data()};
        }
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        t.Parent = TIFFSetTagExtender(ExtendDirectory);
    });
}

// ---- client procedures -----------------------------------------------------------------------------

// A position past the end of the stream is only remembered (Client::Pending); the stream grows when
// something is written there, as a file does. So an offset read from a damaged file never makes a
// writable stream grow, and reading there finds nothing. A write may leave a gap of at most this many
// bytes (libtiff writes a directory's data just past its entries, a few kilobytes at most).
constexpr qint64 CMaxWriteGap = qint64(16) << 20;

TTiffStream::Client& ClientOf(thandle_t h) { return *static_cast<TTiffStream::Client*>(h); }

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size)
{
    TTiffStream::Client& c = ClientOf(h);
    if (c.Pending >= 0)
        return 0;
    const qint64 n = c.Stream->read(static_cast<char*>(buffer), size);
    return n < 0 ? 0 : tmsize_t(n);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size)
{
    TTiffStream::Client& c = ClientOf(h);
    QIODevice& s = *c.Stream;
    if (c.Pending >= 0) {
        const qint64 gap = c.Pending - s.size();
        if (gap > CMaxWriteGap || !s.seek(s.size()) || (gap > 0 && s.write(QByteArray(gap, '\0')) != gap))
            return 0;
        c.Pending = -1;
    }
    const qint64 n = s.write(static_cast<const char*>(buffer), size);
    return n < 0 ? 0 : tmsize_t(n);
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    TTiffStream::Client& c = ClientOf(h);
    QIODevice& s = *c.Stream;
    const qint64 delta = qint64(offset);
    qint64 target;
    switch (whence) {
    case SEEK_SET: target = c.Base + delta; break;
    case SEEK_CUR: target = (c.Pending >= 0 ? c.Pending : s.pos()) + delta; break;
    default: target = s.size() + delta; break;
    }
    if (target < c.Base)
        return toff_t(-1);
    if (target > s.size()) {
        if (c.Mode == tomRead || !s.isWritable())
            return toff_t(-1);  // libtiff reports it as a read error
        c.Pending = target;
    } else {
        if (!s.seek(target))
            return toff_t(-1);
        c.Pending = -1;
    }
    return toff_t(target - c.Base);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h)
{
    const auto* c = static_cast<TTiffStream::Client*>(h);
    return toff_t(std::max<qint64>(0, c->Stream->size() - c->Base));
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

QString FormatMessage(const char* module, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    const QString message = QString::fromLocal8Bit(text);
    return module && *module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") + message : message;
}

const char* ModeText(TTiffOpenMode mode)
{
    switch (mode) {
    case tomRead: return "rc";  // no strip chopping: RowsPerStrip reads as the file has it
    case tomWrite: return "w";
    case tomAppend: return "a";
    }
    return "r";
}

}  // namespace

// ---- TTiffStream -----------------------------------------------------------------------------------

int TTiffStream::OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    static_cast<TTiffStream*>(user)->FErrors << FormatMessage(module, fmt, ap);
    return 1;  // handled: libtiff's process-wide handler is not called
}

int TTiffStream::OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* self = static_cast<TTiffStream*>(user);
    if (self->FWarnings.size() < 100)
        self->FWarnings << FormatMessage(module, fmt, ap);
    return 1;
}

TTiffStream::TTiffStream(QIODevice& stream, TTiffOpenMode mode) : FClient{&stream, stream.pos(), mode, -1}
{
    InstallTiffTagExtension();
    if (mode == tomAppend && !stream.seek(FClient.Base))
        Raise(QStringLiteral("TIFFOpen"));
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, &TTiffStream::OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, &TTiffStream::OnWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(ImageReadLimits().MaxBytes));
    FTiff = TIFFClientOpenExt("", ModeText(mode), &FClient, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    if (!FTiff)
        Raise(QStringLiteral("TIFFOpen"));
}

TTiffStream::~TTiffStream()
{
    if (FTiff)
        TIFFClose(FTiff);
}

void TTiffStream::Close()
{
    if (!FTiff)
        return;
    ClearMessages();
    const bool writing = TIFFGetMode(FTiff) != O_RDONLY;
    const bool flushed = !writing || TIFFFlush(FTiff) != 0;
    TIFFClose(FTiff);
    FTiff = nullptr;
    if (!flushed || !FErrors.isEmpty())
        Raise(QStringLiteral("TIFFClose"));
}

void TTiffStream::Raise(const QString& text) const
{
    const QString detail = ErrorText();
    RaiseTiffError(detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
}

int TTiffStream::DirectoryCount()
{
    if (!TIFFSetDirectory(FTiff, 0))
        return 0;
    int count = 1;
    while (TIFFReadDirectory(FTiff))
        ++count;
    return count;
}

// ---- the chain of directories ---------------------------------------------------------------------

namespace {

// Reads an unsigned number of Size bytes at Offset in the file's byte order; false past the end.
bool ReadNumber(QIODevice& s, qint64 base, quint64 offset, int size, bool bigEndian, quint64& value)
{
    char bytes[8];
    if (offset > quint64(s.size() - base) || !s.seek(base + qint64(offset)) || s.read(bytes, size) != size)
        return false;
    value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint64(uint8_t(bytes[bigEndian ? i : size - 1 - i])) << (8 * (size - 1 - i));
    return true;
}

}  // namespace

bool TiffDirectoryChainIsSound(QIODevice& stream)
{
    constexpr int CMaxDirectories = 65536;
    const qint64 base = stream.pos();
    const QByteArray head = stream.peek(4);
    const bool bigEndian = head.startsWith("MM");
    quint64 version = 0, next = 0;
    const bool sound = [&] {
        if (!(head.startsWith("II") || bigEndian) || !ReadNumber(stream, base, 2, 2, bigEndian, version))
            return false;
        const bool big = version == 43;  // BigTIFF: 8-byte offsets and counts, 20-byte entries
        if (!big && version != 42)
            return false;
        const int offsetSize = big ? 8 : 4, countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
        if (!ReadNumber(stream, base, big ? 8 : 4, offsetSize, bigEndian, next))
            return false;
        QSet<quint64> visited;
        while (next != 0) {
            quint64 count = 0;
            if (visited.contains(next) || visited.size() >= CMaxDirectories ||
                !ReadNumber(stream, base, next, countSize, bigEndian, count) || count > 0xFFFFFF)
                return false;
            visited.insert(next);
            if (!ReadNumber(stream, base, next + countSize + count * entrySize, offsetSize, bigEndian, next))
                return false;
        }
        return !visited.isEmpty();
    }();
    stream.seek(base);
    return sound;
}

// ---- field setters ---------------------------------------------------------------------------------

namespace {

void CheckSet(TTiffStream& tiff, int result, const char* setter, uint32_t tag)
{
    if (result == 0)
        tiff.Raise(QStringLiteral("%1: Tag = %2").arg(QLatin1String(setter)).arg(tag));
}

}  // namespace

void TIFFSetIntField(TTiffStream& tiff, uint32_t tag, int32_t value)
{
    tiff.ClearMessages();
    CheckSet(tiff, TIFFSetField(tiff.Handle(), tag, value), "TIFFSetIntField", tag);
}

void TIFFSetFloatField(TTiffStream& tiff, uint32_t tag, float value)
{
    tiff.ClearMessages();
    CheckSet(tiff, TIFFSetField(tiff.Handle(), tag, double(value)), "TIFFSetFloatField", tag);
}

void TIFFSetStringField(TTiffStream& tiff, uint32_t tag, const QString& value)
{
    tiff.ClearMessages();
    const QByteArray bytes = AnsiBytesFromText(value);
    CheckSet(tiff, TIFFSetField(tiff.Handle(), tag, bytes.constData()), "TIFFSetField", tag);
}

QString TIFFGetStringField(TTiffStream& tiff, uint32_t tag)
{
    const char* text = nullptr;
    return TIFFGetField(tiff.Handle(), tag, &text) && text ? TextFromAnsiBytes(QByteArray(text)) : QString();
}

void TIFFSetColormap(TTiffStream& tiff, const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    tiff.ClearMessages();
    if (TIFFSetField(tiff.Handle(), TIFFTAG_COLORMAP, red, green, blue) == 0)
        tiff.Raise(QStringLiteral("TIFFSetColormap"));
}

void TIFFSetPseudoTag(TTiffStream& tiff, uint32_t tag, int value)
{
    TIFFSetField(tiff.Handle(), tag, value);
}

}  // namespace brs
