// The streams of the library Classes: TStream with Read, Write, ReadBuffer, WriteBuffer, Seek, CopyFrom,
// Position and Size; TMemoryStream (bytes in memory, LoadFromFile, SaveToFile, LoadFromStream,
// SaveToStream); TFileStream with the fm... modes. A file opened for writing is never truncated:
// fmCreate writes a temporary file beside the target that replaces it when the script frees the stream,
// so a script that fails before that leaves the old file whole (a stream it never freed is dropped
// with the scripter, its file unwritten). Share modes are accepted; the system has no
// share locks to enforce them. Buffers are strings (one Windows-1252 byte per character) or numbers
// (their little-endian bytes).
#include "RtlStreams.h"
#include "ScriptOps.h"

#include "foundation/base/Win1252.h"
#include "foundation/system/omPublic_File.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brs::script {

namespace {

// Gives scripts byte streams kept in memory or backed by a file, and moves bytes between them and
// script variables. The base class builds positioning, copying and the raising ReadBuffer and
// WriteBuffer on the virtual Read, Write, Seek and Size that a concrete stream supplies. A script
// call enters through the lambdas near the end, where BufferBytes turns a Variant into bytes and
// BufferValue turns bytes back into a Variant. File streams reach their device through one
// pointer, which is null once a created file has been committed, and reads and writes then move
// nothing.
constexpr int64_t MaxMemoryStream = MaxScriptBytes;
constexpr int CopyChunk = 1 << 16;

[[noreturn]] void OpenError(const QString& name, const QString& reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, reason));
}


}  // namespace

// ---- TScriptStream -----------------------------------------------------------------------------------

int64_t TScriptStream::Position() { return Seek(0, soCurrent); }

void TScriptStream::SetPosition(int64_t value) { Seek(value, soBeginning); }

// Turns a short count from Read into an exception. The bytes that did come are in data by then and
// the position has moved past them. A count of 0 never reaches Read; a negative one raises, since
// the streams here return 0 for it.
void TScriptStream::ReadBuffer(char* data, int64_t count)
{
    if (count != 0 && Read(data, count) != count) throw EReadError(QStringLiteral("Stream read error"));
}

void TScriptStream::WriteBuffer(const char* data, int64_t count)
{
    if (count != 0 && Write(data, count) != count) throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TScriptStream::CopyFrom(TScriptStream& source, int64_t count)
{
    // The count has to be resolved before the buffer is sized from it. An empty source leaves it
    // at 0 and the loop does not run; 70000 bytes take two rounds, 65536 and 4464.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    QByteArray chunk(static_cast<qsizetype>(std::min<int64_t>(count, CopyChunk)), Qt::Uninitialized);
    for (int64_t left = count; left > 0;) {
        const int64_t n = std::min<int64_t>(left, chunk.size());
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.constData(), n);
        left -= n;
    }
    return count;
}

QByteArray TScriptStream::ReadToEnd()
{
    const int64_t left = std::max<int64_t>(0, Size() - Position());
    if (left > MaxMemoryStream) throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    QByteArray bytes(static_cast<qsizetype>(left), Qt::Uninitialized);
    // Read may deliver less than asked, as from a file opened for writing only, so the array is
    // cut to what came and keeps no uninitialized bytes.
    bytes.resize(static_cast<qsizetype>(Read(bytes.data(), left)));
    return bytes;
}

QByteArray TScriptStream::WholeContent()
{
    const int64_t at = Position();
    SetPosition(0);
    QByteArray bytes = ReadToEnd();
    SetPosition(at);
    return bytes;
}

// ---- TScriptMemoryStream -----------------------------------------------------------------------------

int64_t TScriptMemoryStream::Read(char* data, int64_t count)
{
    // std::clamp needs its bounds in order, hence the 0 under a negative count. With 10 bytes at
    // position 7 a count of 8 gives 3; a position past the end gives a negative rest and so 0.
    const int64_t n = std::clamp<int64_t>(FData.size() - FPosition, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(data, FData.constData() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

// Overwrites from the position and grows the buffer when the data runs past its end. Seek may have
// put the position beyond the end: with 4 bytes, position 10 and 2 bytes to write, SetSize(12)
// zeroes bytes 4 to 11 and the copy then fills 10 and 11.
int64_t TScriptMemoryStream::Write(const char* data, int64_t count)
{
    if (count <= 0) return 0;
    const int64_t end = FPosition + count;
    if (end > FData.size()) SetSize(end);
    std::memcpy(FData.data() + FPosition, data, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TScriptMemoryStream::Seek(int64_t offset, int origin)
{
    const int64_t base = origin == soCurrent ? FPosition : origin == soEnd ? FData.size() : 0;
    if (base + offset < 0) return -1;
    FPosition = base + offset;
    return FPosition;
}

void TScriptMemoryStream::SetSize(int64_t value)
{
    // Checked first, so a refused size leaves content, charge and position as they were.
    if (value < 0 || value > MaxMemoryStream) throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    const qsizetype old = FData.size();
    FCharge.Set(value);   // counted before it grows
    FData.resize(static_cast<qsizetype>(value));
    // resize leaves added bytes undefined; zeroing them keeps leftover memory from being read by a
    // script.
    if (value > old) std::memset(FData.data() + old, 0, static_cast<size_t>(value - old));
    FPosition = std::min(FPosition, value);
}

// Reads into a local array and takes it over last, so a file that cannot be opened or is too large
// leaves the old content and position in place.
void TScriptMemoryStream::LoadFromFile(const QString& fileName)
{
    QFile f;
    OpenRegularFileForReading(f, fileName);
    QByteArray bytes;
    if (!ReadAllBounded(f, MaxMemoryStream, bytes))
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    FCharge.Set(bytes.size());
    FData = std::move(bytes);
    FPosition = 0;
}

void TScriptMemoryStream::SaveToFile(const QString& fileName) const
{
    WriteFileAtomically(fileName, [this](QIODevice& d) {
        if (d.write(FData) != FData.size()) throw EWriteError(QStringLiteral("Stream write error"));
    });
}

// ---- TScriptFileStream -------------------------------------------------------------------------------

TScriptFileStream::TScriptFileStream(const QString& fileName, int mode) : FFileName(fileName)
{
    // Tested before the access bits, and against the full mask: the low two bits of fmCreate are
    // 0, so it would otherwise pass for fmOpenRead.
    if ((mode & fmCreate) == fmCreate) {
        // A folder or a file the user may not write is refused now, not when the stream is freed.
        const QFileInfo target(fileName);
        // exists() is asked first because a missing file counts as not writable, which would
        // refuse a new file.
        if (target.isDir() || (target.exists() && !target.isWritable()))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(fileName, QString::fromLocal8Bit(std::strerror(target.isDir() ? EISDIR : EACCES))));
        FReplacement = std::make_unique<TAtomicFile>(fileName);
        FFile = &FReplacement->Device();
        return;
    }
    // The low two bits hold the access and the share bits drop out: fmOpenReadWrite with
    // fmShareDenyNone is 0x42 and gives 2.
    const int access = mode & 3;
    if (access == 3) OpenError(fileName, QStringLiteral("Invalid access mode"));
    // Neither O_CREAT nor O_TRUNC is among the flags, so these modes ask for an existing file and
    // keep its content.
    const int flags = access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR;
    QString reason;
    const int fd = OpenRegularFile(fileName, flags, reason);
    if (fd < 0) OpenError(fileName, reason);
    const QIODevice::OpenMode open = access == fmOpenRead    ? QIODevice::ReadOnly
                                     : access == fmOpenWrite ? QIODevice::WriteOnly
                                                             : QIODevice::ReadWrite;
    FOwnFile = std::make_unique<QFile>();
    // After a successful open the QFile owns the descriptor and closes it. After a failed one it
    // still belongs to this constructor, which has to close it before throwing.
    if (!FOwnFile->open(fd, open | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        OpenError(fileName, FOwnFile->errorString());
    }
    FFile = FOwnFile.get();
}

// Defined here because the header just forward declares QFile and TAtomicFile, and destroying the
// unique_ptr members needs the complete types.
TScriptFileStream::~TScriptFileStream() = default;

// A failing commit can throw from here; out of a destructor, noexcept by default, the exception
// would end the process.
void TScriptFileStream::BeforeDestruction() { Commit(); }

void TScriptFileStream::Commit()
{
    if (!FReplacement) return;
    // Taking the file out of the member makes a second call do nothing, and releases the file on
    // return even when its Commit throws.
    const std::unique_ptr<TAtomicFile> file = std::move(FReplacement);
    // The device belongs to the file just moved out, so the pointer is cleared before it can
    // dangle.
    FFile = nullptr;
    file->Commit();
}

int64_t TScriptFileStream::Read(char* data, int64_t count)
{
    if (!FFile || !FFile->isReadable() || count <= 0) return 0;
    return std::max<int64_t>(0, FFile->read(data, count));
}

int64_t TScriptFileStream::Write(const char* data, int64_t count)
{
    if (!FFile || !FFile->isWritable() || count <= 0) return 0;
    return std::max<int64_t>(0, FFile->write(data, count));
}

// Keeps the position and returns -1 for a target before the start or one the device refuses.
// Position() is a Seek by 0, so it also gives -1 once the stream has been committed.
int64_t TScriptFileStream::Seek(int64_t offset, int origin)
{
    if (!FFile) return -1;
    const int64_t base = origin == soCurrent ? FFile->pos() : origin == soEnd ? FFile->size() : 0;
    if (base + offset < 0 || !FFile->seek(base + offset)) return -1;
    return FFile->pos();
}

int64_t TScriptFileStream::Size() { return FFile ? FFile->size() : 0; }

void TScriptFileStream::SetSize(int64_t value)
{
    if (!FFile || value < 0 || !FFile->isWritable() || !FFile->resize(value))
        throw EStreamError(QStringLiteral("Cannot set the size of \"%1\"").arg(FFileName));
    if (FFile->pos() > value) FFile->seek(value);
}

// ---- The script classes ----------------------------------------------------------------------------

namespace {

// The cast is unchecked, so it suits methods defined on TStream and its descendants. A stream
// passed as an argument goes through StreamArg instead.
TScriptStream& Self(TatCall& c) { return *static_cast<TScriptStream*>(c.Object()); }
TScriptMemoryStream& Memory(TatCall& c) { return *static_cast<TScriptMemoryStream*>(c.Object()); }

// The bytes a buffer argument stands for, at most count of them.
QByteArray BufferBytes(const Variant& v, int64_t count)
{
    QByteArray bytes;
    if (v.IsFloat()) {
        // A count of 4 stores a Single, because the first four bytes of a Double are no number on
        // their own.
        if (count == 4) {
            const float f = static_cast<float>(v.ToDouble());
            bytes = QByteArray(reinterpret_cast<const char*>(&f), 4);
        } else {
            const double d = v.ToDouble();
            bytes = QByteArray(reinterpret_cast<const char*>(&d), 8);
        }
    } else if (v.IsOrdinal()) {
        const int64_t i = v.ToInt64();
        // Shifting puts the low byte first whatever the machine's byte order: 258 with count 2
        // gives the bytes 02 01.
        for (int k = 0; k < 8; ++k) bytes.append(static_cast<char>((static_cast<uint64_t>(i) >> (8 * k)) & 0xFF));
    } else {
        bytes = StringToWin1252(v.ToString());
    }
    // Cuts to count but never pads: an integer with count 10 still gives 8 bytes, and a negative
    // count gives none.
    return bytes.left(static_cast<qsizetype>(std::max<int64_t>(count, 0)));
}

// The value read bytes give a buffer of the type it had: a number from its little-endian bytes (four
// bytes are a signed Integer or a Single), else a string of one character per byte.
Variant BufferValue(const Variant& old, const QByteArray& bytes)
{
    const auto n = bytes.size();
    if (old.IsFloat() && (n == 4 || n == 8)) {
        if (n == 4) {
            float f;
            std::memcpy(&f, bytes.constData(), 4);
            return Variant(static_cast<double>(f));
        }
        double d;
        std::memcpy(&d, bytes.constData(), 8);
        return Variant(d);
    }
    if (old.IsOrdinal() && n <= 8) {
        uint64_t u = 0;
        // Bytes that did not come count as 0, without sign extension: FF FF gives 65535, while
        // four bytes of FF pass through int32_t and give -1.
        for (qsizetype k = 0; k < n; ++k) u |= uint64_t(uint8_t(bytes[k])) << (8 * k);
        if (n == 4) return Variant(static_cast<int>(static_cast<int32_t>(u)));
        return Variant(static_cast<long long>(u));
    }
    return Win1252ToString(bytes);
}

QByteArray ReadBytes(TatCall& c, bool whole)
{
    TScriptStream& s = Self(c);
    const int64_t wanted = std::max<int64_t>(0, I64(c, 1));
    const int64_t available = std::max<int64_t>(0, s.Size() - s.Position());
    // Raised before reading, so the position and the script's variable stay as they were.
    if (whole && wanted > available) throw EReadError(QStringLiteral("Stream read error"));
    // Bounding the buffer by what is left keeps a huge count from allocating memory the stream
    // cannot fill.
    QByteArray bytes(static_cast<qsizetype>(std::min({wanted, available, MaxMemoryStream})), Qt::Uninitialized);
    bytes.resize(static_cast<qsizetype>(s.Read(bytes.data(), bytes.size())));
    // Catches what the size could not tell: a file opened for writing only has bytes available but
    // reads none.
    if (whole && bytes.size() != wanted) throw EReadError(QStringLiteral("Stream read error"));
    c.ArgRef(0) = BufferValue(c.Arg(0), bytes);
    return bytes;
}

void DefineStream(TatScriptClass& cls)
{
    cls.DefineMethod(QStringLiteral("Read"), 2, true, [](TatCall& c) { c.Result = static_cast<int>(ReadBytes(c, false).size()); })
        .ByRef({0});
    cls.DefineMethod(QStringLiteral("ReadBuffer"), 2, false, [](TatCall& c) { ReadBytes(c, true); }).ByRef({0});
    cls.DefineMethod(QStringLiteral("Write"), 2, true, [](TatCall& c) {
        const QByteArray bytes = BufferBytes(c.Arg(0), I64(c, 1));
        c.Result = static_cast<int>(Self(c).Write(bytes.constData(), bytes.size()));
    });
    cls.DefineMethod(QStringLiteral("WriteBuffer"), 2, false, [](TatCall& c) {
        const QByteArray bytes = BufferBytes(c.Arg(0), I64(c, 1));
        // The value can be shorter than the count asked for; that is refused before a byte is
        // written, and so is a negative count.
        if (bytes.size() != I64(c, 1)) throw EWriteError(QStringLiteral("Stream write error"));
        Self(c).WriteBuffer(bytes.constData(), bytes.size());
    });
    cls.DefineMethod(QStringLiteral("Seek"), 2, true, [](TatCall& c) {
        // An origin outside 0 to 2 is pulled to the nearest one: -1 counts from the beginning, 7
        // from the end.
        c.Result = Variant(static_cast<long long>(Self(c).Seek(I64(c, 0), std::clamp(I(c, 1), 0, 2))));
    });
    cls.DefineMethod(QStringLiteral("CopyFrom"), 2, true, [](TatCall& c) {
        c.Result = Variant(static_cast<long long>(Self(c).CopyFrom(StreamArg(c, 0), I64(c, 1))));
    });
    cls.DefineProp(QStringLiteral("Position"), 0, [](TatCall& c) { c.Result = Variant(static_cast<long long>(Self(c).Position())); },
                   [](TatCall& c) { Self(c).SetPosition(c.Value().ToInt64()); });
    cls.DefineProp(QStringLiteral("Size"), 0, [](TatCall& c) { c.Result = Variant(static_cast<long long>(Self(c).Size())); },
                   [](TatCall& c) { Self(c).SetSize(c.Value().ToInt64()); });
}

void DefineMemoryStream(TatScriptClass& cls, bool files)
{
    cls.DefineMethod(QStringLiteral("Create"), 0, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(new TScriptMemoryStream));
    }, true);
    cls.DefineMethod(QStringLiteral("Clear"), 0, false, [](TatCall& c) { Memory(c).SetSize(0); });
    cls.DefineMethod(QStringLiteral("SetSize"), 1, false, [](TatCall& c) { Memory(c).SetSize(I64(c, 0)); });
    cls.DefineMethod(QStringLiteral("LoadFromStream"), 1, false, [](TatCall& c) {
        TScriptStream& source = StreamArg(c, 0);
        TScriptMemoryStream& m = Memory(c);
        if (&source == &m) return;
        source.SetPosition(0);
        // The source is read in full before the old content goes, so a failed read leaves this
        // stream's content as it was.
        const QByteArray bytes = source.ReadToEnd();
        m.SetSize(0);
        m.WriteBuffer(bytes.constData(), bytes.size());
        m.SetPosition(0);
    });
    cls.DefineMethod(QStringLiteral("SaveToStream"), 1, false, [](TatCall& c) {
        TScriptMemoryStream& m = Memory(c);
        const int64_t at = m.Position();
        m.SetPosition(0);
        // The content is copied out and the position put back before the target is written, so a
        // stream saved to itself receives the copy at its own position.
        const QByteArray bytes = m.ReadToEnd();
        m.SetPosition(at);
        StreamArg(c, 0).WriteBuffer(bytes.constData(), bytes.size());
    });
    if (files) {
        cls.DefineMethod(QStringLiteral("LoadFromFile"), 1, false, [](TatCall& c) { Memory(c).LoadFromFile(S(c, 0)); });
        cls.DefineMethod(QStringLiteral("SaveToFile"), 1, false, [](TatCall& c) { Memory(c).SaveToFile(S(c, 0)); });
    }
}

void DefineFileStream(TatScriptClass& cls)
{
    // Create(FileName, Mode[, Rights]): the rights of a new file follow the process's umask.
    cls.DefineMethod(QStringLiteral("Create"), 3, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(new TScriptFileStream(S(c, 0), I(c, 1))));
    }, true).Optional(1);
    cls.DefineProp(QStringLiteral("FileName"), 0, [](TatCall& c) {
        c.Result = static_cast<TScriptFileStream*>(c.Object())->FileName();
    });
}

}  // namespace

TScriptStream& StreamArg(TatCall& c, int index)
{
    // dynamic_cast yields null for an object of another class as well as for a null pointer, so
    // one test covers both.
    auto* s = dynamic_cast<TScriptStream*>(c.Arg(index).ToObject());
    if (!s) throw EConvertError(QStringLiteral("Invalid class typecast: a stream is needed"));
    return *s;
}

void InstallStreams(TatLibrary& lib, const TatScriptClass& object, bool files)
{
    // TStream comes first because the other classes name it as their parent. Without files,
    // neither TFileStream nor the disk methods of TMemoryStream are defined, while the constants
    // are added either way.
    TatScriptClass& stream = lib.DefineClass(QStringLiteral("TStream"), &object, &TScriptStream::StaticClass());
    DefineStream(stream);
    TatScriptClass& memory = lib.DefineClass(QStringLiteral("TMemoryStream"), &stream, &TScriptMemoryStream::StaticClass());
    DefineMemoryStream(memory, files);
    memory.SetFreedWithScripter(true);
    if (files) {
        TatScriptClass& file = lib.DefineClass(QStringLiteral("TFileStream"), &stream, &TScriptFileStream::StaticClass());
        DefineFileStream(file);
        file.SetFreedWithScripter(true);
    }
    const struct {
        const char* Name;
        int Value;
    } constants[] = {
        {"fmCreate", fmCreate},
        {"fmOpenRead", fmOpenRead},
        {"fmOpenWrite", fmOpenWrite},
        {"fmOpenReadWrite", fmOpenReadWrite},
        {"fmShareCompat", fmShareCompat},
        {"fmShareExclusive", fmShareExclusive},
        {"fmShareDenyWrite", fmShareDenyWrite},
        {"fmShareDenyRead", fmShareDenyRead},
        {"fmShareDenyNone", fmShareDenyNone},
        {"soFromBeginning", soBeginning},
        {"soFromCurrent", soCurrent},
        {"soFromEnd", soEnd},
        {"soBeginning", soBeginning},
        {"soCurrent", soCurrent},
        {"soEnd", soEnd},
    };
    for (const auto& k : constants) lib.AddConstant(QString::fromLatin1(k.Name), k.Value);
}

BRS_PUBLISHED(TScriptStream)
BRS_PUBLISHED(TScriptMemoryStream)
BRS_PUBLISHED(TScriptFileStream)

}  // namespace brs::script
