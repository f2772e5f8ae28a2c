// How files and folders enter the collection the viewer shows: files dropped or chosen in the picture
// dialog, files of another collection list, and folders read as new sub-collections (or into a catalogue
// collection). A folder collection mirrors its folder, so a file added to it is copied or moved there; a
// gallery only gets a new record. New records get their files' facts (medium, size, time) on the GUI thread;
// the readers make their thumbnails and bring their photo dates and dimensions.
//
// Files and folders into the shown collection: AddImageFile (copy, move or link; a folder collection gets the
// file, a gallery a record; new records queued on the readers instead of decoded on the GUI thread), AddFolder
// (into a catalogue collection that stands for a label: a new label under it, stored before the folder is read
// into it), ImportDroppedFiles (readers stopped, progress every 25 ms), FindOrAddImage, AddImageByFileName,
// AddImagesFromDisk, NewSubCollection, CreateFolder, "Add Folder as new Sub Collection", and UpdateThumbs with
// QueueCollectionForUpdate and QueueImageForUpdate.
#include "ufCollectionViewer.h"

#include "dialogImportFolder.h"
#include "uFolderListing.h"
#include "uShellLog.h"
#include "uViewerCommands.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/dialogProgress.h"
#include "imaging/core/EnDiGrph.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_Shell.h"
#include "model/uWallSched_Medium.h"
#include "model/uWallSched_Model.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <QHash>
#include <QSet>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// How often (ms) a long import lets events through and looks at Cancel, and how often it writes the file
// being added and the bar (a text of the dialog is laid out and painted at once, which costs far more).
constexpr int ProgressInterval = 25;
constexpr int ProgressTextInterval = 200;

bool CatalogWriteRight()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Catalog()->Write();
}

// The GUID of the gallery whose list holds the collection's tree; empty outside a gallery.
QString GalleryGUIDOf(TImageCollection* Collection)
{
    TImageCollection* top = Collection ? Collection->TopCollection() : nullptr;
    auto* gallery = top ? dynamic_cast<TXOMObject*>(top->Gallery()) : nullptr;
    return gallery ? gallery->GUID() : QString();
}

// A scratch record of a file: its name and medium read from the file.
TOwnedPtr<TImageItem> ScratchImage(const QString& FileName)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = FileName;
    image->UpdateFileInfo(true);
    return image;
}

// The listings of the folders an import of dropped files reads and fills (GUI thread; none outside an import):
// each folder is listed once per drop rather than once per file.
TFolderListing* ImportListing = nullptr;

class TImportListingScope {
public:
    TImportListingScope() : FOuter(ImportListing) { ImportListing = &FListing; }
    ~TImportListingScope() { ImportListing = FOuter; }
    TImportListingScope(const TImportListingScope&) = delete;
    TImportListingScope& operator=(const TImportListingScope&) = delete;

private:
    TFolderListing FListing;
    TFolderListing* FOuter;
};

// Copies the file with its side files into the folder collection's folder under its own name, when neither
// that name nor a side file of it is there: a plain copy that replaces nothing. False when the name is taken
// or the copy failed, for the way that asks.
bool CopiedWithoutQuestion(TImageItem* Scratch, const QString& Target)
{
    if (!ImportListing || !Scratch->MediumLoaded()) return false;
    const QFileInfo target(Target);
    const QString name = target.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (ImportListing->Taken(target.absolutePath(), name, dot > 0 ? name.left(dot) : name)) return false;
    return ImportListing->Transfer(Scratch->FileName, Target, false);
}

// The progress of an import of several files: a dialog with its Cancel, shown once the import has taken
// ShowAfterMs (at once for 0). It takes a Cancel every few milliseconds and shows the file being added a
// few times a second, not for each file.
class TImportProgress {
public:
    TImportProgress(QWidget* Owner, int Files, int ShowAfterMs) : FOwner(Owner), FFiles(Files), FShowAfter(ShowAfterMs)
    {
        FStarted.start();
    }
    // Before file Index; false when the user cancelled.
    bool Step(int Index, const QString& File)
    {
        if (!FDialog && FStarted.elapsed() >= FShowAfter) Show();
        if (!FDialog || (FShown.isValid() && FShown.elapsed() < ProgressInterval)) return true;
        FShown.start();
        if (!FWritten.isValid() || FWritten.elapsed() >= ProgressTextInterval) {
            FWritten.start();
            FDialog->pbProgress->setValue(Index);
            FDialog->SetProgressText(Format(TranslateText(QStringLiteral("Adding file %s...")), {File}));
        } else {
            QCoreApplication::processEvents();
        }
        return !FDialog->Cancel();
    }

private:
    void Show()
    {
        FDialog.reset(NewForm<TdlgProgress>(FOwner));
        FDialog->Animate1->hide();
        FDialog->pbProgress->show();
        FDialog->SetMax(FFiles);
        FDialog->SetPos(0);
        FDialog->show();
    }

    QWidget* FOwner;
    int FFiles;
    int FShowAfter;
    QElapsedTimer FStarted, FShown, FWritten;
    std::unique_ptr<TdlgProgress> FDialog;
};

// The files an import leaves out, said once per import: at most this many are named.
constexpr int LeftOutNamed = 20;

// The files of a folder (and of its sub-folders with Recursive) that a folder import leaves out because the
// program does not read their format: visible files of no picture format, apart from a picture's side files
// (a name whose base is that of a picture beside it: photo.xmp, photo.wav of photo.jpg). At most Limit.
QStringList UnreadableFilesOf(const QString& Folder, bool Recursive, int Limit)
{
    QStringList left;
    QStringList folders{Folder};
    QSet<QString> seen;
    while (!folders.isEmpty() && left.size() < Limit) {
        const QString folder = folders.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) continue;  // gone, or reached again through a link
        seen.insert(canonical);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QSet<QString> pictureBases;
        for (const QFileInfo& entry : entries)
            if (!entry.isDir() && IsSupportedImageFile(entry.fileName())) pictureBases.insert(entry.completeBaseName());
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                if (Recursive) folders << entry.filePath();
                continue;
            }
            if (IsSupportedImageFile(entry.fileName()) || pictureBases.contains(entry.completeBaseName())) continue;
            left << entry.filePath();
            if (left.size() >= Limit) break;
        }
    }
    return left;
}

// Whether the PNG file (at its start) holds whole chunks, each with its right CRC, up to its IEND chunk: a file
// cut inside its data or garbage after good first bytes is not whole.
bool PngWholeToItsEnd(QIODevice& File)
{
    if (File.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return false;
    constexpr qint64 Block = 1 << 16;
    for (;;) {
        const QByteArray head = File.read(8);
        if (head.size() != 8) return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > 0x7FFFFFFFu) return false;
        for (int i = 4; i < 8; ++i) {
            const char c = head[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
        }
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.constData() + 4), 4);
        for (qint64 left = length; left > 0;) {
            const QByteArray data = File.read(std::min(left, Block));
            if (data.isEmpty()) return false;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
            left -= data.size();
        }
        const QByteArray stored = File.read(4);
        if (stored.size() != 4 || qFromBigEndian<quint32>(stored.constData()) != quint32(crc)) return false;
        if (head.mid(4, 4) == "IEND") return true;
    }
}

// Whether the JPEG file (at its start) runs in whole segments and scans, marker after marker, to its end of
// image marker.
bool JpegWholeToItsEnd(QIODevice& File)
{
    const QByteArray bytes = File.readAll();
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    qsizetype p = 2;
    while (p < size) {
        if (b[p] != 0xFF) return false;
        while (p < size && b[p] == 0xFF) ++p;
        if (p >= size) return false;
        const uchar marker = b[p++];
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0x00 || p + 2 > size) return false;
        const int length = (b[p] << 8) | b[p + 1];
        if (length < 2 || p + length > size) return false;
        p += length;
        if (marker != 0xDA) continue;
        // The scan's entropy-coded data: up to the next marker that is neither a stuffed byte nor a restart.
        for (;;) {
            const void* found = std::memchr(b + p, 0xFF, size_t(size - p));
            if (!found) return false;
            p = static_cast<const uchar*>(found) - b;
            if (p + 1 >= size) return false;
            const uchar next = b[p + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                p += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return false;
}

// Whether a picture file an import adds is damaged (it shows the red cross of a failed load): empty, or not
// loading. A file that its format class knows at its start is taken as it is, unless it is a PNG or JPEG file
// that is not whole further in: a load tells for that one and for every file whose format class does not know
// it at its start (formats without a signature check). A RAW file is taken as it is. Any thread.
bool DamagedPicture(const QString& File)
{
    const QFileInfo info(File);
    if (!info.isFile()) return false;
    if (info.size() == 0) return true;
    std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(File);
    if (!graphic) return false;
    {
        QFile file(File);
        if (!file.open(QIODevice::ReadOnly)) return true;
        if (graphic->IsValidStream(file)) {
            if (!file.seek(0)) return true;
            const QByteArray head = file.peek(8);
            if (head.startsWith("\x89PNG")) {
                if (PngWholeToItsEnd(file)) return false;
            } else if (head.startsWith("\xFF\xD8")) {
                if (JpegWholeToItsEnd(file)) return false;
            } else {
                return false;
            }
        }
    }
    TOwnedPtr<TImageItem> scratch(NewObject<TImageItem>(nullptr));
    scratch->FileName = File;
    if (scratch->IsRaw()) return false;
    QString reason;
    if (TImageItem::LoadGraphic(graphic.get(), File, 1, &reason)) return false;
    qCInfo(lcShell) << "imported picture cannot be read:" << File << reason;
    return true;
}

// Runs Work on a thread of its own and returns once it has ended; meanwhile the GUI thread lets events through
// every 20 ms (the windows paint, the user's input is held back by the gate). An error Work raises is raised
// here.
void RunWhileEventsGoOn(const std::function<void()>& Work)
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;  // under lock
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            Work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard guard(lock);
        done = true;
        finished.notify_all();
    });
    {
        // The thread uses this frame: it is waited for on every way out, an error of an event handled meanwhile too.
        const auto join = qScopeGuard([&] { worker.join(); });
        TInputGate gate;
        std::unique_lock wait(lock);
        while (!finished.wait_for(wait, std::chrono::milliseconds(20), [&] { return done; })) {
            wait.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            wait.lock();
        }
    }
    if (error) std::rethrow_exception(error);
}

// The damaged pictures among the files, in their order. The files are looked at on worker threads (a load of
// a large folder's files takes a while); meanwhile the GUI thread lets events through and the import it ends
// waits, so that the files are named by it.
QStringList DamagedPictures(const QStringList& Files)
{
    QStringList pictures;
    for (const QString& file : Files)
        if (IsSupportedImageFile(file)) pictures << file;
    if (pictures.isEmpty()) return {};
    const int count = int(pictures.size());
    std::vector<char> damaged(size_t(count), 0);
    RunWhileEventsGoOn([&] {
        std::atomic<int> next{0};
        const int workers = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, std::min(4, count));
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers));
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                for (int i; (i = next.fetch_add(1)) < count;) {
                    try {
                        damaged[size_t(i)] = DamagedPicture(std::as_const(pictures).at(i)) ? 1 : 0;
                    } catch (...) {
                        damaged[size_t(i)] = 1;
                    }
                }
            });
        for (std::thread& t : threads) t.join();
    });
    QStringList named;
    for (int i = 0; i < count; ++i)
        if (damaged[size_t(i)]) named << pictures[i];
    return named;
}

// The picture files of a folder (and of its sub-folders with Recursive), as a folder import reads them.
QStringList PictureFilesOf(const QString& Folder, bool Recursive)
{
    QStringList files;
    QStringList folders{Folder};
    QSet<QString> seen;
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) continue;
        seen.insert(canonical);
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (entry.isDir()) {
                if (Recursive) folders << entry.filePath();
            } else if (IsSupportedImageFile(entry.fileName())) {
                files << entry.filePath();
            }
        }
    }
    return files;
}

// Adding files from disk shows its progress once it has taken this long.
constexpr int SlowAddDelay = 500;

}  // namespace

void TfraCollectionViewer::SayLeftOut(const QStringList& Files, bool More, const QStringList& Damaged)
{
    QStringList paragraphs;
    if (!Files.isEmpty()) {
        QStringList lines = Files.mid(0, LeftOutNamed);
        if (More || Files.size() > LeftOutNamed) lines << QStringLiteral("...");
        paragraphs << Tr("These files were left out: the program does not read their format.") << lines.join(QLatin1Char('\n'));
    }
    if (!Damaged.isEmpty()) {
        QStringList lines = Damaged.mid(0, LeftOutNamed);
        if (Damaged.size() > LeftOutNamed) lines << QStringLiteral("...");
        paragraphs << Tr("These files could not be read: they are damaged, or not pictures of the kind their names say. "
                         "They show a red cross.")
                   << lines.join(QLatin1Char('\n'));
    }
    if (!paragraphs.isEmpty()) Inform(paragraphs.join(QStringLiteral("\n\n")));
}

// ---- One file ---------------------------------------------------------------------------------------------------

void TfraCollectionViewer::AddImageFile(TImageCollection* Collection, const QString& FileName, int Mode, bool& Cancel,
                                        bool OnDisk)
{
    if (!OnDisk && !FCatalog) return;
    if (Collection && Collection->FromExplorer() && !QFileInfo::exists(FileName)) {
        Inform(Format(Tr("The specified file %s does not exist."), {FileName}));
        return;
    }
    if (!Collection) {
        Inform(Tr("No active collection is available. Please select a collection first."));
        Cancel = true;
        return;
    }
    if (!IsSupportedImageFile(FileName)) {
        Inform(Format(Tr("%s is not a supported image file and can not be accepted."), {FileName}));
        return;
    }
    TOwnedPtr<TImageItem> scratch;
    if (OnDisk && Collection->FromExplorer()) {
        // Only copied or moved: the new record reads its facts from the copy.
        scratch.reset(NewObject<TImageItem>(nullptr));
        scratch->FileName = FileName;
    } else if (OnDisk) {
        scratch = ScratchImage(FileName);
    } else {
        scratch.reset(NewObject<TImageItem>(nullptr));
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        if (!FCatalog->FindFileQuick(FileName, item.get(), false)) return;
        item->PushToImage(scratch.get(), true);
    }

    // A new record: defined from the file (its thumbnail read by the readers) or copied from the scratch
    // record; the host may refuse it.
    auto addNew = [&](const QString& File, bool FromFile) {
        TImageItem* image;
        if (FromFile) {
            // Its file facts now; its photo date and dimensions come from the readers with its thumbnail,
            // so that no file's metadata is parsed on the GUI thread.
            image = Collection->Items()->Add();
            image->FileName = File;
            image->UpdateFileInfo(true);
        } else {
            image = Collection->Items()->Add();
            image->Assign(scratch.get());
        }
        if (image->GUID().isEmpty()) image->SetGUID(NewGUID());
        bool canClose = true;
        if (OnNewImageAdded) OnNewImageAdded(image, canClose);
        if (!canClose) {
            Free(image);
            return;
        }
        if (FromFile) FReaderPool->QueueItem(image, 1, true);
    };
    // A record that is there already reads its thumbnail again.
    auto renew = [this](TImageItem* Image) {
        Image->Expired = true;
        FReaderPool->QueueItem(Image, 1, true);
    };

    if (Collection->FromExplorer()) {
        if (Mode == 2) return;
        QString target = QDir(Collection->CollectionSource).filePath(QFileInfo(FileName).fileName());
        // A file dropped onto the folder it lies in is left alone.
        if (QFileInfo::exists(target) && SameFile(FileName, target)) return;
        // A free name whose side files are there (photo.xmp of a photo.nef) is no free name: the file takes the
        // next free name with its side files, as a paste does.
        target = ImageTargetBesideSideFiles(target, ImportListing);
        if (target.isEmpty()) return;
        // The user is asked before a file of that name is replaced.
        const bool done = Mode == 0 ? CopiedWithoutQuestion(scratch.get(), target) || scratch->CopyFile(target, false, true)
                                    : scratch->MoveFile(target, false);
        if (!done) return;
        if (Mode != 0) return;  // a moved file is listed with the next Refresh
        // The folder's records all lie on its medium: the file name alone finds the one there.
        if (TImageItem* existing = Collection->FindFile(target))
            renew(existing);
        else
            addNew(target, true);
        return;
    }
    TImageItem* existing = Collection->FindFileName(FileName, scratch->MediumType(), scratch->MediumName(),
                                                    scratch->MediumSerial(), true, false);
    if (!existing)
        addNew(FileName, OnDisk);
    else if (OnDisk)
        renew(existing);
}

TImageItem* TfraCollectionViewer::FindOrAddImage(TImageCollection* Collection, const QString& FileName,
                                                 TMediumType MediumType, const QString& MediumName,
                                                 int32_t MediumSerial)
{
    if (!Collection || !IsSupportedImageFile(FileName)) return nullptr;
    TImageItem* image = Collection->FindFileName(FileName, MediumType, MediumName, MediumSerial, true, false);
    if (image && !image->Expired) return image;
    if (!image) {
        image = Collection->Items()->Add();
        image->FileName = FileName;
        image->SetMediumType(MediumType);
        image->SetMediumName(MediumName);
        image->SetMediumSerial(MediumSerial);
        if (image->GUID().isEmpty()) image->SetGUID(NewGUID());
        try {
            image->ReadFromXMP(false);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "reading the XMP data of" << FileName << ":" << e.Message();
        }
    }
    if (OnNewImageAdded) {
        bool canClose = true;
        OnNewImageAdded(image, canClose);
        if (!canClose) {
            Free(image);
            return nullptr;
        }
    }
    if (FCatalog && Collection->FromGallery()) {
        TOwnedPtr<TCatalogItem> version(NewObject<TCatalogItem>(nullptr));
        if (FCatalog->FindVersionTypeInMainImage(image, phtAlbumDisplay, version.get()))
            version->PushToImage(image, true);
    }
    return image;
}

TImageItem* TfraCollectionViewer::AddImageByFileName(const QString& FileName, TImageCollection* Collection)
{
    const TOwnedPtr<TImageItem> scratch = ScratchImage(FileName);
    return FindOrAddImage(Collection ? Collection : CurrentCollection, FileName, scratch->MediumType(),
                          scratch->MediumName(), scratch->MediumSerial());
}

// ---- Folders ----------------------------------------------------------------------------------------------------

void TfraCollectionViewer::AddFolder(TImageCollection* Collection, const QString& Folder, int Mode, bool& Cancel,
                                     bool OnDisk)
{
    if (!Collection || !QFileInfo(Folder).isDir() || Collection->FromExplorer()) return;
    if (!Collection->FromCatalog()) {
        // A gallery: the folder becomes a sub-collection of the collection it was dropped on.
        TImageCollection* sub = NewSubCollectionOf(Collection);
        sub->CollectionName = QFileInfo(QDir::cleanPath(Folder)).fileName();
        sub->CollectionSource = QDir::cleanPath(Folder);
        sub->ReadFromFolder(sub->CollectionSource, true, false, -1, -1, 0, false);
        if (FCatalog) FCatalog->StoreCollection(GalleryGUIDOf(Collection), Collection->GUID(), sub, true, false);
        ActiveView()->viewport()->update();
        return;
    }
    const TModalResult answer =
        Ask(Format(Tr("Include all sub folders when adding folder %s to the catalog?"), {Folder}),
            {mbYes, mbNo, mbCancel});
    if (answer == mrCancel) {
        Cancel = true;
        return;
    }
    repaint();
    const THourglassScope busy;
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->show();
    progress->SetProgressText(Tr("Finding images within the specified folder..."));
    if (answer == mrYes && FCatalog)
        if (TCatalogItemProp* label = TCatalog::LabelOfCollection(Collection)) {
            ReadFolderIntoNewLabel(Folder, label, Cancel);
            return;
        }
    TStringList files;
    QStringList masks;
    for (const QString& extension : SupportedExtentions) masks << QLatin1Char('*') + extension;
    if (!SearchFolderEx(Folder, masks.join(QLatin1Char(',')), files, 0, answer == mrYes, -1, {}, progress.get(),
                        QString())) {
        Cancel = true;
        return;
    }
    for (int i = 0; i < files.Count() && !Cancel; ++i) {
        progress->SetProgressText(Format(Tr("Adding file %s..."), {files[i]}));
        AddImageFile(Collection, files[i], Mode, Cancel, OnDisk);
        if (progress->Cancel()) break;
    }
}

void TfraCollectionViewer::ReadFolderIntoNewLabel(const QString& Folder, TCatalogItemProp* Parent, bool& Cancel)
{
    // The new label is stored under the parent first: reading the folder stores it again under the parent the
    // catalogue knows for it, and names it after the folder (a drive's root after its volume).
    TCatalogItemProp* label = Parent->SubProps()->Add();
    label->SetGUID(NewGUID());
    label->PropName = QFileInfo(QDir::cleanPath(Folder)).fileName();
    bool cancelled = false;
    try {
        FCatalog->StorePropToDatabase(label, Parent->GUID(), false);
        FCatalog->ReadFolderIntoProp(Folder, label, cancelled, false, true);
    } catch (const Exception& e) {
        // What was linked stays; the import ends as a cancelled one, with the catalogue's reason.
        qCWarning(lcShell) << "reading" << Folder << "into a catalogue label:" << e.Message();
        Inform(e.Message());
        cancelled = true;
    }
    if (cancelled) Cancel = true;
}

void TfraCollectionViewer::ImportDroppedFiles(int Row, const QStringList& Files, Qt::DropAction Action)
{
    TImageCollection* target = CurrentCollection;
    if (auto* sub = dynamic_cast<TImageCollection*>(ObjectAtIndex(Row)))
        target = sub == FUpEntry.get() ? CurrentCollection->ParentCollection() : sub;
    if (!target || RefusedAsLocked(target)) return;
    if (target->FromCatalog() && !CatalogWriteRight()) {
        Inform(Tr("You have no permissions to write to the catalog."));
        return;
    }
    const int mode = Action == Qt::CopyAction ? 0 : Action == Qt::MoveAction ? 1 : 2;
    // The import pumps events for its progress: the windows take no input meanwhile.
    TInputGate gate;
    // The readers wait meanwhile: they share the records' lock with every file defined here.
    TReadersStopped stopped(this);
    TImportListingScope listing;
    // Every new record of a folder asks its medium of the same mount: read once per folder.
    TVolumeLookupScope volumes;
    std::optional<TImportProgress> progress;
    if (Files.size() > 1) progress.emplace(this, Files.size(), 0);
    // On disk: the file lies on a mounted file system (label and serial may be empty); asked once per folder.
    QHash<QString, bool> folderOnDisk;
    bool cancel = false;
    for (int i = 0; i < Files.size() && !cancel; ++i) {
        const QString& file = Files[i];
        if (progress && !progress->Step(i, file)) break;
        const QFileInfo info(file);
        const QString folder = info.absolutePath();
        auto known = folderOnDisk.constFind(folder);
        if (known == folderOnDisk.cend()) {
            TMediumType medium = mtFixed;
            TVolumeInformation volume;
            known = folderOnDisk.insert(folder, VolumeInformation(file, medium, volume));
        }
        const bool onDisk = *known;
        if (onDisk && info.isDir())
            AddFolder(target, file, mode, cancel, true);
        else if (onDisk && !info.exists() && !info.isSymLink())
            continue;
        else
            AddImageFile(target, file, mode, cancel, onDisk);
    }
    progress.reset();
    SetCollection(CurrentCollection, false);
    // The pictures dropped (and those of the folders dropped) that cannot be read are named once.
    QStringList pictures;
    for (const QString& file : Files) {
        if (QFileInfo(file).isDir()) pictures << PictureFilesOf(file, true);
        else pictures << file;
    }
    SayLeftOut({}, false, DamagedPictures(pictures));
}

void TfraCollectionViewer::AddImagesFromDisk(TImageCollection* Collection)
{
    if (!Collection || RefusedAsLocked(Collection)) return;
    if (!OpenPictureDialog1) {
        OpenPictureDialog1 = new TkvOpenPictureDialog(nullptr);
        FPictureDialog.reset(OpenPictureDialog1);
        OpenPictureDialog1->Options.Include(ofAllowMultiSelect);
        OpenPictureDialog1->Options.Include(ofFileMustExist);
    }
    OpenPictureDialog1->Title = Format(Tr("Select Images for %s..."), {Collection->CollectionName});
    if (!OpenPictureDialog1->Execute()) return;
    QStringList files = OpenPictureDialog1->Files;
    if (files.isEmpty() && !OpenPictureDialog1->FileName.isEmpty()) files << OpenPictureDialog1->FileName;

    const THourglassScope busy;
    QStringList leftOut, added;
    TReadersStopped stopped(this);
    struct TAutoLock {
        TCatalog* Catalog;
        explicit TAutoLock(TCatalog* C) : Catalog(C) { if (Catalog) Catalog->LockAutoThread(); }
        ~TAutoLock() { if (Catalog) Catalog->UnLockAutoThread(); }
    };
    {
        TAutoLock lock(FCatalog);
        // Many files take a while: the progress and its Cancel show past half a second. Meanwhile (the
        // dialog pumps events) the windows take no input.
        TInputGate gate;
        TImportProgress progress(this, int(files.size()), SlowAddDelay);
        for (int i = 0; i < files.size(); ++i) {
            const QString& file = files[i];
            if (!progress.Step(i, file)) break;
            if (!IsSupportedImageFile(file)) {
                leftOut << file;
                continue;
            }
            try {
                if (TImageItem* image = AddImageByFileName(file, Collection)) {
                    FReaderPool->QueueItem(image, 1, true);
                    added << file;
                }
            } catch (const Exception& e) {
                const QString question = Format(Tr("An error occured for image %s"), {file}) + QLatin1Char('\n') +
                                         e.Message() + QLatin1Char('\n') + Tr("Continue?");
                if (Ask(question, {mbYes, mbNo}) == mrNo) break;
            }
        }
    }
    const QStringList damaged = DamagedPictures(added);
    RefreshList(true, false);
    UpdateStatus();
    SayLeftOut(leftOut, false, damaged);
}

void TfraCollectionViewer::actAddImagesFromDiskExecute()
{
    TImageCollection* single = SingleMarkedSubCollection();
    AddImagesFromDisk(single ? single : CurrentCollection);
}

// ---- Sub-collections and folders ----------------------------------------------------------------------------

TImageCollection* TfraCollectionViewer::NewSubCollection() { return NewSubCollectionOf(CurrentCollection); }

TImageCollection* TfraCollectionViewer::NewSubCollectionOf(TImageCollection* Parent)
{
    if (!Parent) return nullptr;
    TImageCollection* sub = Parent->SubFolders()->Add();
    sub->BaseAssign(Parent, false);
    sub->SetGUID(NewGUID());
    sub->UpToParentEntry = false;
    sub->CollectionName = Tr("sub folder");
    if (OnNewSubCollection) OnNewSubCollection(Parent, sub);
    SetModelModified();
    SortSubCollections(Parent);
    if (Parent == CurrentCollection) {
        SetListCount();
        SyncSelection();
    }
    ActiveView()->viewport()->update();
    return sub;
}

bool TfraCollectionViewer::CreateFolder(const QString& Parent, QString& Name)
{
    if (Name.isEmpty()) {
        QString entered;
        if (!InputQuery(Tr("New Folder for") + QLatin1Char(' ') + Parent, Tr("Please enter a name for the folder"),
                        entered))
            return false;
        if (entered.isEmpty()) {
            Inform(Tr("No name specified."));
            return false;
        }
        Name = entered;
    }
    if (RefusedName(Parent, Name, Name)) return false;
    Name = QDir(Parent).filePath(Name);
    return QDir().mkdir(Name);
}

void TfraCollectionViewer::SortAsRead(TImageCollection* Collection)
{
    Collection->LastSort = csFileName;
    Collection->LastSortOrder = stAscending;
    Collection->ReSort();
    TImageCollections* subs = Collection->SubFolders();
    subs->Sort({QStringLiteral("_UpToParentEntry"), QStringLiteral("CollectionName")}, stAscending);
    for (int i = 0; i < subs->Count(); ++i) SortAsRead(subs->Items(i));
}

void TfraCollectionViewer::actAddFolderAsSubCollectionExecute()
{
    TImageCollection* c = CurrentCollection;
    if (!c || c->FromExplorer() || RefusedAsLocked(c)) return;
    if (!(CollectionOfBatchProcessor && CollectionOfBatchProcessor(c)))
        if (!FModel || !FModel->FindCollection(c->GUID())) return;
    std::unique_ptr<TdlgImportFolder> dialog(NewForm<TdlgImportFolder>(this));
    dialog->SetFolder(c->CollectionSource);
    if (!FCatalog) {
        dialog->cbStoreMeta->setChecked(false);
        dialog->cbStoreMeta->hide();
    }
    const int result = ExecImportFolder ? ExecImportFolder(dialog.get()) : dialog->exec();
    if (result != QDialog::Accepted) return;
    const QString folder = dialog->GetFolder();
    const bool subFolders = dialog->GetSubFoldersAlso();
    const bool storeMeta = dialog->GetStoreMeta();
    const bool createThumbs = dialog->GetCreateThumbs();
    dialog.reset();
    if (folder.isEmpty()) return;  // confirmed without a folder chosen: nothing to read
    const THourglassScope busy;
    TImageCollection* sub = NewSubCollection();
    sub->CollectionName.clear();
    // A folder of thousands of photos takes a while, most of it storing them (with their metadata) in the
    // catalogue: the progress shows at once and names the work, the window keeps painting, Cancel is read
    // every few milliseconds, and the images go to the catalogue a slice at a time, each slice committed.
    // Meanwhile the dialog's input gate keeps every other window's input away (dropped, not kept for later).
    std::unique_ptr<TdlgProgress> progress(NewForm<TdlgProgress>(this));
    progress->Animate1->hide();
    progress->pbProgress->show();
    progress->SetMax(0);  // counted once the files are found
    progress->SetPos(0);
    progress->show();
    progress->SetProgressText(Tr("Finding images within the specified folder..."));
    QElapsedTimer pumped;
    pumped.start();
    const auto cancelled = [&] {
        if (pumped.elapsed() >= ProgressInterval) {
            pumped.start();
            QCoreApplication::processEvents();
        }
        return progress->Cancel();
    };
    bool cancel = false;
    try {
        sub->ReadFromFolder(folder, subFolders, false, -1, -1, 0, false, cancelled);
    } catch (const Exception& e) {
        Inform(e.Message());
    }
    // The reading's last files, the sort and the first slice each take a while: the events go through between them
    // (a Cancel meanwhile is read after them).
    QCoreApplication::processEvents();
    SortAsRead(sub);
    QCoreApplication::processEvents();
    cancel = progress->Cancel();
    if (FCatalog) {
        // The collections first (rows only), then their images in slices of about SliceMs each.
        std::vector<std::pair<TImageCollection*, TImageCollection*>> tree;  // collection, its parent
        std::function<void(TImageCollection*, TImageCollection*)> walk = [&](TImageCollection* C, TImageCollection* P) {
            tree.emplace_back(C, P);
            for (int i = 0; i < C->SubFolders()->Count(); ++i)
                if (!C->SubFolders()->Items(i)->UpToParentEntry) walk(C->SubFolders()->Items(i), C);
        };
        walk(sub, c);
        int total = 0;
        for (const auto& [collection, parent] : tree) total += collection->Items()->Count();
        progress->SetMax(std::max(1, total));
        // A slice ends by time whatever its rows cost (a file's XMP read, an item looked up): the first image
        // after SliceMs ends it, and its commit follows.
        constexpr int SliceMs = 25;
        int done = 0;
        QElapsedTimer written;
        // How many images of each collection the catalogue holds; -1: its row is not stored.
        std::vector<int> stored(tree.size(), -1);
        try {
            // The new collection's own row is stored even when the search was cancelled: it stays, empty.
            for (size_t t = 0; t < tree.size() && (t == 0 || !cancel); ++t) {
                auto [collection, parent] = tree[t];
                FCatalog->StoreCollection(GalleryGUIDOf(c), parent->GUID(), collection, false, storeMeta);
                stored[t] = 0;
                TImageItems* images = collection->Items();
                while (!cancel && stored[t] < images->Count()) {
                    QElapsedTimer took;
                    took.start();
                    const int count = FCatalog->AddItemsToCollection(collection, stored[t], storeMeta,
                                                                     [&] { return took.elapsed() >= SliceMs; });
                    stored[t] += count;
                    done += count;
                    progress->pbProgress->setValue(done);
                    if (!written.isValid() || written.elapsed() >= ProgressTextInterval) {
                        written.start();
                        progress->SetProgressText(
                            Format(Tr("Adding file %s..."), {images->Items(stored[t] - 1)->FileName}));
                    } else {
                        QCoreApplication::processEvents();
                    }
                    cancel = progress->Cancel();
                }
            }
        } catch (const Exception& e) {
            Inform(e.Message());
            cancel = true;
        }
        // What the catalogue did not take leaves the model too, so that the two stay alike: the images past
        // the stored ones, and the collections whose rows were never stored (children first).
        for (size_t t = tree.size(); t-- > 0;) {
            TImageCollection* collection = tree[t].first;
            if (stored[t] < 0 && collection != sub) {
                Free(collection);
                continue;
            }
            TImageItems* images = collection->Items();
            while (images->Count() > std::max(0, stored[t])) Free(images->Items(images->Count() - 1));
        }
    }
    progress.reset();
    if (createThumbs) UpdateThumbs(sub, true, true, true, false);
    SetListCount();
    SyncSelection();
    ActiveView()->viewport()->update();
    UpdateStatus();
    // What the import left out and what it could not read: both listings of a folder of thousands of files take a
    // while, off the window's thread.
    QStringList leftOut, pictures;
    RunWhileEventsGoOn([&] {
        leftOut = UnreadableFilesOf(folder, subFolders, LeftOutNamed + 1);
        pictures = PictureFilesOf(folder, subFolders);
    });
    SayLeftOut(leftOut.mid(0, LeftOutNamed), leftOut.size() > LeftOutNamed, DamagedPictures(pictures));
}

// ---- Thumbnails renewed -----------------------------------------------------------------------------------------

void TfraCollectionViewer::UpdateThumbs(TImageCollection* Collection, bool KeepThumbs, bool Recurse, bool ReadDetails,
                                        bool EmptyQueues)
{
    if (!Collection || RefusedAsLocked(Collection)) return;
    const THourglassScope busy;
    TReadersStopped stopped(this);
    if (EmptyQueues) FReaderPool->RemoveItem(nullptr);
    if (!KeepThumbs) Collection->ClearThumbs();
    if (Recurse)
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            UpdateThumbs(Collection->SubFolders()->Items(i), KeepThumbs, Recurse, ReadDetails, false);
    SetModelModified();
    QueueCollectionForUpdate(Collection, KeepThumbs, ReadDetails);
}

void TfraCollectionViewer::QueueCollectionForUpdate(TImageCollection* Collection, bool KeepThumbs, bool ReadDetails)
{
    TImageCollections* subs = Collection->SubFolders();
    TImageItems* images = Collection->Items();
    pbProgress->setMaximum(std::max(images->Count() + subs->Count(), 1));
    pbProgress->setValue(0);
    // The bar's position is set (and so painted) a few times a second, not for each of thousands of images: a
    // bar repaints itself whenever its position moves a pixel, which costs far more than queueing an image.
    // The events go through every few milliseconds as well; meanwhile the windows take no input (it is
    // dropped, not kept for later).
    std::optional<TInputGate> gate;
    QElapsedTimer slice;
    slice.start();
    int done = 0;
    auto step = [&](TImageItem* Image) {
        QueueImageForUpdate(Image, KeepThumbs, ReadDetails);
        ++done;
        if (slice.elapsed() < ProgressInterval) return;
        pbProgress->setValue(done);
        pbProgress->repaint();
        if (!gate) gate.emplace();
        QCoreApplication::processEvents();
        slice.start();
    };
    if (!Collection->FromExplorer())
        for (int i = 0; i < subs->Count(); ++i)
            if (TImageItem* hot = subs->Items(i)->FindHotItem()) step(hot);
    for (int i = 0; i < images->Count(); ++i) step(images->Items(i));
    pbProgress->setValue(0);
    ListModel->AllChanged();
}

void TfraCollectionViewer::QueueImageForUpdate(TImageItem* Image, bool KeepThumbs, bool ReadDetails)
{
    if (!Image->MediumLoaded()) {
        Image->Expired = true;
        return;
    }
    if ((!KeepThumbs || !Image->HasThumb()) && QFileInfo::exists(Image->FileName))
        FReaderPool->QueueItem(Image, KeepThumbs ? 1 : 0, ReadDetails);
}

}  // namespace brs
