#include "omPublic_File.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brs {

namespace {

[[noreturn]] void RaiseCreateError(const QString& FileName, const QString& reason)
{
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, reason));
}

void CopyOriginalInto(const QString& FileName, QFile& temp)
{
    QFile original(FileName);
    if (!original.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, original.errorString()));
    QByteArray chunk;
    while (!(chunk = original.read(1 << 20)).isEmpty())
        if (temp.write(chunk) != chunk.size()) RaiseCreateError(FileName, temp.errorString());
    if (original.error() != QFile::NoError) throw EReadError(original.errorString());
    temp.seek(0);
}

// The file a name stands for: a symbolic link is followed, so that saving through it updates the file it
// points to instead of replacing the link with a file of its own.
QString ResolvedTarget(const QString& FileName)
{
    const QFileInfo link(FileName);
    if (!link.isSymLink()) return FileName;
    const QString canonical = link.canonicalFilePath();
    return canonical.isEmpty() ? link.symLinkTarget() : canonical;  // a dangling link: its target is made
}

// The temporary file of an atomic write. Every CWritebackStep bytes written, the file's dirty pages are
// handed to the system's writeback at once (started, not waited for), so the disk writes while the writer
// still produces the rest and the fsync of Commit waits for little more than the last stretch; on a busy
// disk that wait costs as much as encoding a large JPEG. Durability still rests on that fsync alone.
class TWritebackTempFile : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;

protected:
    // A short write (a file-size limit or a full disk reached part-way) is taken up again where it stopped:
    // the call that then fails sets the error that names the cause, which a short count alone does not.
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 written = 0;
        while (written < len) {
            const qint64 step = QTemporaryFile::writeData(data + written, len - written);
            if (step <= 0) return written > 0 && step == 0 ? written : -1;
            written += step;
        }
        if (written > 0 && (FUnstarted += written) >= CWritebackStep) {
            FUnstarted = 0;
            // Only a hint (what still waits in this object's small buffer follows later): a failure here is
            // met again, and reported, by the fsync of Commit.
            ::sync_file_range(handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        return written;
    }

private:
    static constexpr qint64 CWritebackStep = 256 * 1024;
    qint64 FUnstarted = 0;
};

// Flushes what the file still buffers; a short write is taken up again, as in writeData above.
bool FlushWhole(QFileDevice& File)
{
    for (qint64 left = -1; !File.flush();) {
        if (File.bytesToWrite() == left) return false;
        left = File.bytesToWrite();
    }
    return true;
}

}  // namespace

TAtomicFile::TAtomicFile(const QString& LinkOrFile)
    : FFileName(ResolvedTarget(LinkOrFile)),
      FTemp(std::make_unique<TWritebackTempFile>(QFileInfo(FFileName).absolutePath() + QStringLiteral("/.") +
                                             QFileInfo(FFileName).fileName() + QStringLiteral(".XXXXXX")))
{
    if (!FTemp->open()) RaiseCreateError(FFileName, FTemp->errorString());
}

TAtomicFile::~TAtomicFile() = default;

QFile& TAtomicFile::Device() { return *FTemp; }

void TAtomicFile::Commit()
{
    QTemporaryFile& temp = *FTemp;
    if (!temp.isOpen()) RaiseCreateError(FFileName, QStringLiteral("The file was already replaced"));
    if (!FlushWhole(temp) || temp.error() != QFile::NoError || ::fsync(temp.handle()) != 0)
        RaiseCreateError(FFileName, temp.errorString());
    const QFileInfo info(FFileName);
    const QFile::Permissions keep = info.exists() ? info.permissions()
                                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    temp.setPermissions(keep);
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
        RaiseCreateError(FFileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
}

void WriteFileAtomically(const QString& LinkOrFile, const std::function<void(QIODevice&)>& Write, bool StartWithOriginal)
{
    TAtomicFile file(LinkOrFile);
    if (StartWithOriginal) CopyOriginalInto(file.FileName(), file.Device());
    Write(file.Device());
    file.Commit();
}

}  // namespace brs
