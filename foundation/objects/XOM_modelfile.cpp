// TXOMModel's streams and files: the plain and the zlib-compressed form, and saving and loading files with
// a backup of the previous file.
#include "XOM.h"

#include "foundation/system/omPublic_File.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <exception>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace brs {

namespace {

constexpr int CompressionLevel = 1;   // the fastest
// Loaded files up to this size are hashed: a larger one (an image model with its thumbnails) would slow
// every load, and code such a file carries is asked about every time instead.
constexpr qint64 MaxHashedFile = qint64(16) << 20;
constexpr qint64 InflateBlock = 10240;

QByteArray Deflate(const QByteArray& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
                             CompressionLevel);
    if (rc != Z_OK) throw EWriteError(QStringLiteral("Compression failed: %1").arg(QString::fromLatin1(zError(rc))));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

[[noreturn]] void DamagedCompressed(const char* what)
{
    throw EReadError(QStringLiteral("The compressed model data is damaged (%1)").arg(QString::fromLatin1(what)));
}

// The whole zlib stream of Stream (from its start) inflated, refusing more than Cap bytes of output.
QByteArray Inflate(QIODevice& Stream, qsizetype Cap)
{
    if (!Stream.isSequential() && !Stream.seek(0))
        throw EReadError(QStringLiteral("Stream read error: %1").arg(Stream.errorString()));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EReadError(QStringLiteral("Decompression could not start"));
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&zs, inflateEnd);

    QByteArray out;
    QByteArray in;
    std::vector<char> block(InflateBlock);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            in = Stream.read(InflateBlock);
            if (in.isEmpty()) DamagedCompressed("it ends too early");
            zs.next_in = reinterpret_cast<Bytef*>(in.data());
            zs.avail_in = static_cast<uInt>(in.size());
        }
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            DamagedCompressed(zs.msg ? zs.msg : zError(rc));
        const qsizetype produced = static_cast<qsizetype>(block.size() - zs.avail_out);
        if (produced > Cap - out.size())
            throw EReadError(QStringLiteral("The compressed model data expands beyond the %1 bytes a model may hold")
                                 .arg(Cap));
        out.append(block.data(), produced);
    }
    return out;
}

// Empties a device so it can be written afresh: buffers and files only.
void Truncate(QIODevice& Stream)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
        return;
    }
    if (auto* file = qobject_cast<QFileDevice*>(&Stream); file && file->resize(0) && file->seek(0)) return;
    throw EWriteError(QStringLiteral("The stream cannot be emptied for its compressed form"));
}

// Sets the Destroying flag of every registered collection for as long as it lives, then puts back each
// collection's own value. A collection freed meanwhile (one owned by an item that the read replaced) has
// left the registry with its entry, so it is found through the entry and skipped when that is gone.
class TDestroyingScope {
public:
    explicit TDestroyingScope(TModelClasses& Classes)
    {
        for (int i = 0; i < Classes.Count(); ++i) {
            TModelClass* entry = Classes.GetItems(i);
            if (TXOMClass* c = entry->RegisteredClass) FSaved.emplace_back(TOMObjectRef(entry), c->Destroying.exchange(true));
        }
    }
    ~TDestroyingScope()
    {
        for (auto& [entry, was] : FSaved)
            if (auto* e = static_cast<TModelClass*>(entry.Get()); e && e->RegisteredClass) e->RegisteredClass->Destroying = was;
    }
    TDestroyingScope(const TDestroyingScope&) = delete;
    TDestroyingScope& operator=(const TDestroyingScope&) = delete;

private:
    std::vector<std::pair<TOMObjectRef, bool>> FSaved;
};

// Keeps "<file>.~bu~" as a second name of the previous file while a save runs, and removes it at the end,
// whatever happened. The save itself replaces the file in one rename, so the previous file is never lost.
class TBackupScope {
public:
    explicit TBackupScope(const QString& FileName) : FBackup(FileName + QStringLiteral(".~bu~"))
    {
        if (!QFileInfo::exists(FileName)) return;
        QFile::remove(FBackup);
        if (::link(QFile::encodeName(FileName).constData(), QFile::encodeName(FBackup).constData()) != 0)
            QFile::copy(FileName, FBackup);
    }
    ~TBackupScope()
    {
        if (QFileInfo::exists(FBackup) || QFileInfo(FBackup).isSymLink()) QFile::remove(FBackup);
    }
    TBackupScope(const TBackupScope&) = delete;
    TBackupScope& operator=(const TBackupScope&) = delete;

private:
    QString FBackup;
};

}  // namespace

// ---- Streams ----

void TXOMModel::ToStream(QIODevice& Stream, bool Compressed)
{
    SaveToStream(Stream);
    if (!Compressed) return;
    if (!Stream.seek(0)) throw EWriteError(QStringLiteral("Stream read error: %1").arg(Stream.errorString()));
    const QByteArray whole = Stream.readAll();
    if (Stream.size() != whole.size())
        throw EWriteError(QStringLiteral("Stream read error: %1").arg(Stream.errorString()));
    const QByteArray packed = Deflate(whole);
    Truncate(Stream);
    if (Stream.write(packed) != packed.size())
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
}

void TXOMModel::FromStream(QIODevice& Stream, bool Compressed)
{
    struct Restore {
        bool& Flag;
        bool Was;
        ~Restore() { Flag = Was; }
    } restore{UseNotification, UseNotification};
    UseNotification = false;
    if (Compressed) {
        TModelStream plain;
        plain.buffer() = Inflate(Stream, MaxStreamSize);
        LoadFromStream(plain);
    } else {
        LoadFromStream(Stream);
    }
}

void TXOMModel::ReadPlainForm(const QByteArray& Data)
{
    const TDestroyingScope destroying(*FRegisteredClasses);
    TOMModel::ReadPlainForm(Data);
}

void TXOMModel::AfterFailedRead() { Reset(); }

TOMModel* TXOMModel::CreateScratchModel() const
{
    TOMModel* scratch = TOMModel::CreateScratchModel();
    if (auto* model = dynamic_cast<TXOMModel*>(scratch)) model->UseNotification = false;
    return scratch;
}

// ---- Files ----

void TXOMModel::Save(const QString& FileName, bool Compressed)
{
    // The whole content is made first: a model that cannot be written fails before any file is touched.
    TModelStream content;
    ToStream(content, Compressed);
    {
        const TBackupScope backup(FileName);
        WriteFileAtomically(FileName, [&content](QIODevice& file) {
            if (file.write(content.data()) != content.size())
                throw EWriteError(QStringLiteral("Stream write error: %1").arg(file.errorString()));
        });
    }
    SetModified(false);
}

void TXOMModel::Load(const QString& FileName, bool Compressed)
{
    if (!QFileInfo::exists(FileName)) return;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    try {
        FromStream(file, Compressed);
    } catch (const std::exception&) {
        const std::exception_ptr first = std::current_exception();
        try {
            FromStream(file, !Compressed);
        } catch (const std::exception&) {
            std::rethrow_exception(first);
        }
    }
    SetModified(false);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool hashed = file.size() <= MaxHashedFile && file.seek(0) && hash.addData(&file);
    LoadedFile = FileName;
    // Bytes that cannot be read again leave no hash: the content is then never taken as known.
    LoadedHash = hashed ? hash.result().toHex() : QByteArray();
}

}  // namespace brs
