// The image record's medium information and the operations on its file and side files.
//
// The image record's medium check and file facts (MediumLoaded, UpdateFileInfoBase, UpdateFileInfo) and its file
// operations with the side files: move, copy, rename, delete (to the trash), read-only; the sound comment in its
// ".WAV" side file (AddWavToFile, ExtractWav, StoreWavToFile, HasWave, RemoveWav, PlayEmbeddedWav); the wallpaper
// command.
#include "uWallSched_Geometry.h"
#include "uImageSave.h"
#include "uWallSched_ImageItem.h"
#include "uWallSched_Medium.h"
#include "uWallSched_Settings.h"
#include "uWallSched_Wallpaper.h"
#include "uWaveFiles.h"

#include "imaging/formats/bmp/EnBmpGr.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "foundation/system/uFileOperation.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

namespace fs = std::filesystem;

// The file name up to (not including) the extension of its last part, folder spelling kept.
QString WithoutExtension(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? FileName.left(FileName.size() - (name.size() - dot)) : FileName;
}

QString ExtensionOf(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// The names of the folder's entries (folders left out) that begin with Prefix, sorted. The folder is read
// once, without a look at each entry: an image among thousands costs one pass over the names.
QStringList NamesStartingWith(const QDir& Folder, const QString& Prefix)
{
    QStringList names;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(QFile::encodeName(Folder.path()).toStdString()), error), end;
         !error && it != end; it.increment(error)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (!name.startsWith(Prefix)) continue;
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        names << name;
    }
    names.sort();
    return names;
}

// The files of a folder named Base plus one of the extensions, the extensions compared ignoring case, in the
// order of the extensions and by name within each.
QStringList FilesWithExtensions(const QString& Base, const QStringList& Extensions)
{
    const QFileInfo base(Base);
    const QDir folder = base.dir();
    const QString stem = base.fileName() + QLatin1Char('.');
    QStringList found;
    if (!folder.exists()) return found;
    const QStringList names = NamesStartingWith(folder, stem);
    for (const QString& extension : Extensions)
        for (const QString& name : names)
            if (name.mid(stem.size() - 1).compare(extension, Qt::CaseInsensitive) == 0) found << folder.filePath(name);
    return found;
}

QStringList FilesWithExtension(const QString& Base, const QString& Extension)
{
    return FilesWithExtensions(Base, {Extension});
}

// Where a side file goes beside Target: a side file of the same extension already there keeps its spelling
// (and is replaced), else the source's spelling is used.
QString SideTarget(const QString& Side, const QString& Target)
{
    const QString extension = ExtensionOf(Side);
    const QString exact = WithoutExtension(Target) + extension;
    if (QFileInfo::exists(exact)) return exact;
    const QStringList there = FilesWithExtension(WithoutExtension(Target), extension);
    return there.isEmpty() ? exact : there.first();
}

// Moves or copies each side file of Source beside Target; a side file that does not go along (not a plain
// file, too large for the target's disk) is logged and, with Left, said there.
template <class Transfer>
void TransferSideFiles(const QString& Source, const QString& Target, Transfer transfer, QStringList* Left = nullptr)
{
    for (const QString& side : TImageItem::SideFilesOf(Source)) {
        const QString target = SideTarget(side, Target);
        if (target == side) continue;
        if (transfer(side, target)) continue;
        qCWarning(lcModel) << "side file not transferred:" << side << "to" << target;
        if (Left) *Left << QStringLiteral("The side file \"%1\" was not carried over to \"%2\"").arg(side, target);
    }
}

bool SetWritable(const QString& FileName, bool ReadOnly)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(FileName);
    if (::stat(path.constData(), &st) != 0) return false;
    const mode_t mode = ReadOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return ::chmod(path.constData(), mode & 07777) == 0;
}

}  // namespace

QStringList TImageItem::SideFilesOf(const QString& FileName)
{
    QStringList sides;
    if (FileName.isEmpty()) return sides;
    for (const QString& side : FilesWithExtensions(WithoutExtension(FileName), PhantomExtentions))
        if (side != FileName && !sides.contains(side)) sides << side;
    return sides;
}

bool TImageItem::MediumLoaded()
{
    if (const auto& stand = ImageItemHooks().MediumLoaded) return stand(*this);
    if (FileName.isEmpty() || FMediumType == mtFixed) return true;
    TMediumType type = FMediumType;
    TVolumeInformation info;
    if (!VolumeInformation(FileName, type, info)) return false;
    if (info.FileSystemName.isEmpty() && info.VolumeSerialNumber == 0) return false;
    if (info.VolumeName.trimmed().compare(FMediumName, Qt::CaseInsensitive) != 0) return false;
    return FMediumSerial == 0 || info.VolumeSerialNumber == FMediumSerial;
}

void TImageItem::UpdateFileInfoBase()
{
    TMediumType type = FMediumType;
    TVolumeInformation info;
    if (!VolumeInformation(FileName, type, info)) type = FileMediumType(FileName);
    SetMediumType(type);
    SetMediumName(QString());
    SetMediumSerial(0);
    if (type != mtFixed) {
        SetMediumName(GetVolumeName(FileName));
        SetMediumSerial(GetVolumeSerial(FileName));
    }
}

void TImageItem::UpdateFileInfo(bool KeepMetadata)
{
    UpdateFileInfoBase();
    FileSize = FileSizeOf(SizeOfFile(FileName));
    FileStamp = FileStampGMT(FileName);
    if (KeepMetadata || FileName.isEmpty() || !QFileInfo::exists(FileName)) return;
    FPhotoDate = 0;
    GetPhotoDate();
    if (!Graphic() || Graphic()->IsEmpty()) {
        const QString dimensions = ImageItemHooks().ImageDimensions(*this);
        if (!dimensions.isEmpty()) ImageSize = dimensions;
    }
}

bool TImageItem::MoveFile(const QString& TargetFileName, bool Silent)
{
    if (!MediumLoaded() || !kvMoveFile(FileName, TargetFileName, Silent)) return false;
    // The image is gone from its old place: its side files are found by the old name still.
    TransferSideFiles(FileName, TargetFileName, [](const QString& s, const QString& t) { return kvMoveFile(s, t, true); });
    return true;
}

bool TImageItem::CopyFile(const QString& TargetFileName, bool Silent, bool ThroughShell)
{
    // The side files left behind are the copy's warnings, as a save's are.
    ForgetSaveWarnings();
    if (!MediumLoaded() || !kvCopyFile(FileName, TargetFileName, Silent || !ThroughShell)) return false;
    RecordImageWrite(TImageWriteKind::Copy, TargetFileName, FileName);
    TransferSideFiles(FileName, TargetFileName, [](const QString& s, const QString& t) { return kvCopyFile(s, t, true); },
                      &Seldom().SaveWarnings);
    return true;
}

bool TImageItem::RenameFile(const QString& NewFileName)
{
    if (!MediumLoaded()) return false;
    // A bare name stays in the image's folder, never in the working folder.
    const QString target = QFileInfo(NewFileName).isRelative() && !FileName.isEmpty()
        ? QFileInfo(FileName).dir().filePath(NewFileName)
        : NewFileName;
    if (target == FileName) return true;
    if (!QFileInfo::exists(FileName) || !kvRenameFile(FileName, target)) return false;
    TransferSideFiles(FileName, target, [](const QString& s, const QString& t) { return kvMoveFile(s, t, true); });
    return true;
}

bool TImageItem::DeleteFile(bool Confirm, bool ToRecycleBin)
{
    if (!MediumLoaded()) return false;
    struct TRemarkScope {
        QString& Remark;
        explicit TRemarkScope(QString& r) : Remark(r) { Remark = QStringLiteral("InDel"); }
        ~TRemarkScope() { Remark.clear(); }
    } remark(Remark);
    // A record names an image: a folder under its name is never deleted with its content (a link to one
    // goes as a link).
    const QFileInfo item(FileName);
    if (item.isDir() && !item.isSymLink()) {
        qCWarning(lcModel) << "Not deleted:" << FileName << "is a folder, not an image file";
        return false;
    }
    // The side files are found before the image goes.
    const QStringList sides = SideFilesOf(FileName);
    if (!kvDeleteFile(FileName, Confirm, ToRecycleBin)) return false;
    for (const QString& side : sides)
        if (!kvDeleteFile(side, false, ToRecycleBin)) qCWarning(lcModel) << "side file not deleted:" << side;
    return true;
}

void TImageItem::DeleteFromDisk(bool ToRecycleBin)
{
    if (MediumLoaded() && QFileInfo::exists(FileName)) DeleteFile(false, ToRecycleBin);
}

void TImageItem::StoreImage(const QString& TargetFileName)
{
    if (!TargetFileName.isEmpty() && QFileInfo::exists(FileName)) CopyFile(TargetFileName, false, true);
}

bool TImageItem::FileReadOnly(bool ReadOnly)
{
    if (!MediumLoaded() || FileName.isEmpty()) return false;
    const bool done = SetWritable(FileName, ReadOnly);
    for (const QString& side : SideFilesOf(FileName))
        if (!SetWritable(side, ReadOnly)) qCWarning(lcModel) << "side file attribute not changed:" << side;
    return done;
}

}  // namespace brs

namespace brs {

bool TImageItem::SetAsWindowsWallpaper(int Width, int Height, bool KeepRatio, bool Crop)
{
    const QString target = WallpaperFileName();
    try {
        // A temporary record of the same file with a copy of the picture, or the file read afresh.
        const auto item = std::make_unique<TImageItem>(nullptr);
        TImageItem& wallpaper = *item;
        wallpaper.FileName = FileName;
        if (!Graphic()->IsEmpty()) {
            auto copy = std::make_unique<TDibGraphic>();
            copy->Assign(Graphic());
            wallpaper.ReplaceGraphic(std::move(copy));
        } else {
            wallpaper.Load(0, 1);
            if (wallpaper.IsLoadPlaceholder()) {
                qCWarning(lcModel) << "wallpaper not written:" << FileName << wallpaper.LoadMessage();
                return false;
            }
        }
        // Written as a bitmap: the picture goes into the bitmap class, whose own format is BMP.
        auto bitmap = std::make_unique<TBitmapGraphic>();
        bitmap->Assign(wallpaper.Graphic());
        wallpaper.ReplaceGraphic(std::move(bitmap));
        if (Crop) CropGraphicToRatio(wallpaper.Graphic(), true, Width, Height);
        TResizeSettings size(nullptr);
        size.Width = Width;
        size.Height = Height;
        size.MaintainRatio = KeepRatio;
        size.Proportional = false;
        ResizeGraphic(wallpaper.Graphic(), size);
        wallpaper.FileName = target;
        if (!wallpaper.Save(90, 0, QString(), true, true, true, tcLZW)) return false;
    } catch (const Exception& e) {
        qCWarning(lcModel) << "wallpaper not written:" << e.Message();
        return false;
    }
    return WallpaperSetter().Apply(target);
}

// ---- The sound comment ---------------------------------------------------------------------------------

QString TImageItem::SoundFileName() const
{
    if (FileName.isEmpty()) return QString();
    const QString base = WithoutExtension(FileName);
    const QString exact = base + QStringLiteral(".WAV");
    if (QFileInfo::exists(exact)) return exact;
    const QStringList there = FilesWithExtension(base, QStringLiteral(".WAV"));
    return there.isEmpty() ? exact : there.first();
}

void TImageItem::AddWavToFile(QIODevice* Stream)
{
    if (!MediumLoaded() || !Stream || Stream->size() == 0 || !QFileInfo::exists(FileName)) return;
    // The flag tells that a comment was stored, also when the store below fails.
    EmbedsWav = true;
    if (!Stream->seek(0)) throw EReadError(QStringLiteral("Stream read error"));
    const QByteArray wave = Stream->readAll();
    WriteFileAtomically(SoundFileName(), [&wave](QIODevice& out) {
        if (out.write(wave) != wave.size()) throw EWriteError(QStringLiteral("Stream write error"));
    });
}

bool TImageItem::ExtractWav(QIODevice* Stream)
{
    if (!Stream || !MediumLoaded()) return false;
    const QString name = SoundFileName();
    // Opened without waiting (a FIFO would block the open), then checked on the open file: only a regular
    // file within the cap of sound data is a comment.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            qCWarning(lcModel) << "sound comment could not be read:" << name << std::strerror(errno);
        return false;
    }
    QFile sound;
    if (!sound.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EReadError(QStringLiteral("Cannot read the sound comment \"%1\": %2").arg(name, sound.errorString()));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EReadError(QStringLiteral("The sound comment \"%1\" is not a regular file.").arg(name));
    if (st.st_size > MaxSoundDataBytes)
        throw EReadError(QStringLiteral("The sound comment \"%1\" is too large: %2 bytes, at most %3 are played.")
                             .arg(name).arg(int64_t(st.st_size)).arg(MaxSoundDataBytes));
    QByteArray block;
    while (!(block = sound.read(1 << 20)).isEmpty())
        if (Stream->write(block) != block.size()) throw EWriteError(QStringLiteral("Stream write error"));
    if (sound.error() != QFile::NoError)
        throw EReadError(QStringLiteral("Cannot read the sound comment \"%1\": %2").arg(name, sound.errorString()));
    return Stream->size() > 0;
}

void TImageItem::StoreWavToFile(const QString& TargetFileName)
{
    QBuffer wave;
    wave.open(QIODevice::ReadWrite);
    ExtractWav(&wave);
    const QByteArray bytes = wave.data();
    WriteFileAtomically(TargetFileName, [&bytes](QIODevice& out) {
        if (out.write(bytes) != bytes.size()) throw EWriteError(QStringLiteral("Stream write error"));
    });
}

bool TImageItem::HasWave() { return MediumLoaded() && !FileName.isEmpty() && QFileInfo::exists(SoundFileName()); }

void TImageItem::RemoveWav()
{
    if (!HasWave()) return;
    const QString sound = SoundFileName();
    if (!kvDeleteFile(sound, false, false)) qCWarning(lcModel) << "sound comment not deleted:" << sound;
}

void TImageItem::PlayEmbeddedWav()
{
    QBuffer wave;
    wave.open(QIODevice::ReadWrite);
    if (!ExtractWav(&wave)) return;
    if (!SoundPlayer()) {
        qCInfo(lcModel) << "no sound device: the sound comment of" << FileName << "is not played";
        return;
    }
    SoundPlayer()(wave.data());
}

void PlaySoundComment(TImageItem& Item)
{
    QString message;
    try {
        Item.PlayEmbeddedWav();
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::bad_alloc&) {
        message = TranslateText(QStringLiteral("Not enough memory to play the sound comment."));
    }
    qCWarning(lcModel) << "the sound comment of" << Item.FileName << "is not played:" << message;
    MessageDlg(message, mtError, {mbOK});
}

}  // namespace brs
