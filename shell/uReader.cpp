#include "uReader.h"

#include "uHandoff.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/planning/ThreadPriority.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_Exif.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

namespace brs {

namespace {

constexpr int MinReaders = 1;
constexpr int MaxReaders = 16;
// Deliveries of one pool on their way to the GUI thread before a reader waits for room.
constexpr size_t MaxInFlight = 32;
// The longest the GUI thread runs deliveries before its other queued work gets a turn.
constexpr qint64 DeliverySliceMs = 4;
// Above this thumbnail size the full picture is loaded before the thumbnail is made.
constexpr int FullPictureThumbSize = 160;
// The cross of an unreadable file when the pool asks for no thumbnail size, and its JPEG quality.
constexpr int UnreadableThumbSize = 120;
constexpr int UnreadableThumbQuality = 80;

// The process is going: its end was announced or the Qt application is closing down.
bool Terminating() { return ApplicationTerminating() || QCoreApplication::closingDown(); }

// The larger side of the JPEG bytes; 0 for bytes that do not decode.
int JpegLargerSide(const QByteArray& Bytes)
{
    try {
        TJpegGraphic picture;
        DecodeJpegInto(Bytes, &picture);
        return std::max(picture.Width(), picture.Height());
    } catch (const Exception& e) {
        qCDebug(lcShell) << "stored thumbnail does not decode:" << e.Message();
        return 0;
    }
}

// The thumbnail of a file that cannot be read: the red cross of a failed load, saying so.
QByteArray UnreadableThumb(int ThumbSize)
{
    const int side = ThumbSize > 0 ? ThumbSize : UnreadableThumbSize;
    TBitmap cross;
    CrossImage(&cross, side, side, TranslateText(QStringLiteral("cannot be read")));
    TJpegGraphic picture;
    picture.AssignFromBitmapHandle(cross);
    return EncodeJpeg(&picture, UnreadableThumbQuality);
}

// The second, full pass of a request read in two passes.
TReaderItem FullPass(const TReaderItem& Request, const TReaderSettings& Settings)
{
    TReaderItem next = Request;
    next.Pass = 0;
    next.Details = Settings.ReadCatalog;
    return next;
}

}  // namespace

// ---- TReaderItem ------------------------------------------------------------------------------------------

TReaderItem TReaderItem::Of(const TImageItem& Image, uint8_t Pass, bool Details)
{
    TReaderItem item;
    item.GUID = Image.GUID();
    item.FileName = Image.FileName;
    item.MediumName = Image.MediumName();
    item.MediumSerial = Image.MediumSerial();
    item.MediumType = Image.MediumType();
    item.Pass = Pass;
    item.Details = Details;
    return item;
}

// ---- TReaderThread ----------------------------------------------------------------------------------------------

TReaderThread::TReaderThread(TReaderList* Pool, int Index, TThreadPriority Priority, const TReaderSettings& Settings)
    : FPool(Pool), FIndex(Index), FPriority(Priority), FSettings(Settings)
{
    FThread = std::thread([this] { Execute(); });
}

TReaderThread::~TReaderThread()
{
    {
        const std::lock_guard guard(FLock);
        FTerminated = true;
        FQueue.erase(FQueue.begin() + (FInWork ? 1 : 0), FQueue.end());
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TReaderThread::QueueItem(const TReaderItem& Item)
{
    {
        const std::lock_guard guard(FLock);
        FQueue.push_back(Item);
    }
    if (FPool->FSleepy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TReaderThread::Continue()
{
    {
        const std::lock_guard guard(FLock);
        FStatus = 0;
        FPaused = false;
        FIdle = false;
    }
    FWake.notify_all();
}

void TReaderThread::StopBatch()
{
    const std::lock_guard guard(FLock);
    FStatus = 'P';
}

void TReaderThread::ServeStop()
{
    {
        const std::lock_guard guard(FLock);
        FStatus = 'P';
        FPaused = false;
        FIdle = false;
    }
    FWake.notify_all();
}

void TReaderThread::CancelQueued()
{
    const std::lock_guard guard(FLock);
    FQueue.erase(FQueue.begin() + (FInWork ? 1 : 0), FQueue.end());
}

void TReaderThread::ClearQueue() { CancelQueued(); }

bool TReaderThread::MoveToFront(const QString& GUID)
{
    const std::lock_guard guard(FLock);
    for (size_t i = 1; i < FQueue.size(); ++i) {
        if (FQueue[i].GUID != GUID) continue;
        if (i > 1) {
            TReaderItem item = std::move(FQueue[i]);
            FQueue.erase(FQueue.begin() + static_cast<std::ptrdiff_t>(i));
            FQueue.insert(FQueue.begin() + 1, std::move(item));
        }
        return true;
    }
    return false;
}

void TReaderThread::RemoveItem(const QString& GUID)
{
    const std::lock_guard guard(FLock);
    const auto first = FQueue.begin() + (FInWork ? 1 : 0);
    FQueue.erase(std::remove_if(first, FQueue.end(),
                                [&](const TReaderItem& item) { return GUID.isEmpty() || item.GUID == GUID; }),
                 FQueue.end());
}

bool TReaderThread::Pause()
{
    const std::lock_guard guard(FLock);
    if (FIdle) return false;
    FPaused = true;
    return true;
}

bool TReaderThread::Idle() const
{
    const std::lock_guard guard(FLock);
    return FIdle;
}

int TReaderThread::QueuedCount() const
{
    const std::lock_guard guard(FLock);
    return static_cast<int>(FQueue.size());
}

QStringList TReaderThread::QueuedGUIDs() const
{
    const std::lock_guard guard(FLock);
    QStringList guids;
    for (const TReaderItem& item : FQueue) guids << item.GUID;
    return guids;
}

void TReaderThread::SetSettings(const TReaderSettings& Settings)
{
    const std::lock_guard guard(FLock);
    FSettings = Settings;
}

void TReaderThread::Execute()
{
    if (FPriority == tpIdle) LowerCurrentThreadToIdle();
    std::unique_lock lock(FLock);
    while (!FTerminated) {
        FWake.wait(lock, [this] { return !FIdle || FTerminated; });
        // The requests in order; a pause holds the reader between two of them.
        while (true) {
            FWake.wait(lock, [this] { return !FPaused || FTerminated; });
            if (FTerminated || FStatus == 'P' || FQueue.empty() || FPool->Closing() || Terminating()) break;
            const TReaderItem request = FQueue.front();
            const TReaderSettings settings = FSettings;
            FInWork = true;
            lock.unlock();
            bool again = false;
            try {
                if (FPool->BeforeRead) FPool->BeforeRead(FIndex, request);
                again = ReadRequest(request, settings);
            } catch (const Exception& e) {
                qCWarning(lcShell).noquote() << "reading" << request.FileName << "failed:" << e.Message();
            } catch (const std::exception& e) {
                qCWarning(lcShell).noquote() << "reading" << request.FileName << "failed:" << e.what();
            }
            lock.lock();
            // Queue edits leave the request in work at index 0. A request whose result a stop held back stays
            // there, no longer in work, and is read first when the reader continues.
            if (!FQueue.empty() && !again) FQueue.pop_front();
            FInWork = false;
        }
        if (FStatus == 'P') FStatus = 0;
        FIdle = true;
    }
    lock.unlock();
    FDataModule.reset();
}

TKVDM* TReaderThread::DataModule(const TReaderSettings& Settings)
{
    if (!FDataModule) {
        TKVDM* module = FPool->FCatalog ? FPool->FCatalog->NewThreadDataModule() : NewObject<TKVDM>(nullptr, false);
        FDataModule.reset(module);
        FModuleFolders.clear();
        FDataModule->WatchFolders()->Clear();
    }
    if (Settings.CatalogFolders != FModuleFolders) {
        FModuleFolders = Settings.CatalogFolders;
        TStringList* folders = FDataModule->WatchFolders();
        folders->Clear();
        for (const QString& folder : FModuleFolders) folders->Add(folder);
    }
    return FDataModule.get();
}

bool TReaderThread::ReadRequest(const TReaderItem& Request, const TReaderSettings& Settings)
{
    const bool hot = Settings.HotReading;
    const bool orient = Settings.ExifOrientated;

    // Every request gets a fresh record, which travels with the delivery.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->SetGUID(Request.GUID);
    image->FileName = Request.FileName;
    image->SetMediumName(Request.MediumName);
    image->SetMediumSerial(Request.MediumSerial);
    image->SetMediumType(Request.MediumType);
    image->SetImageName(image->FileNameOnly());
    image->Remark = Request.GUID;
    image->SetRating(-1);
    image->ClearThumb();
    if (image->MediumLoaded()) image->UpdateFileInfo(false);

    bool current = false;
    bool inCatalog = false;
    TOwnedPtr<TCatalogItem> item;
    if (Settings.ReadCatalog) {
        TKVDM* module = DataModule(Settings);
        item.reset(NewObject<TCatalogItem>(nullptr));
        const TMediumKey key = TMediumKey::Of(image.get());
        bool found = module->FindItemCombined(key, item.get(), false, phtNone);
        if (!found && Settings.BufferToCatalog) {
            // Looked up again under the write lock: the GUI thread may be adding the file's row and rating or
            // labelling it this moment, and a row stored from the first look-up would put its values back.
            std::optional<TCatalogBatch> adding;
            if (module->Connected()) adding.emplace(*module);
            found = module->FindItemCombined(key, item.get(), false, phtNone);
            if (!found) {
                item->Rating = 0;
                item->PopFromImage(image.get(), false);
                item->SetGUID(NewGUID());
                module->StoreItemToDataBase(item.get(), module->MustCatalog(image->FileName) ? 1 : 0);
                inCatalog = true;
            }
            if (adding) adding->Commit();
        }
        if (found) {
            inCatalog = true;
            // A version row keeps no facts of its file to compare (its date is the version's making): it is
            // never rewritten here.
            const bool version = item->Name() == QLatin1String("V");
            const bool rowCurrent = item->FileStamp == image->FileStamp && item->FileSize == image->FileSize &&
                                    image->GetPhotoDate() == item->DateTimeStamp && item->DateTimeStamp != 0;
            if (!version && !rowCurrent) {
                item->FileStamp = image->FileStamp;
                item->FileSize = image->FileSize;
                image->SetPhotoDate(0);
                item->DateTimeStamp = image->GetPhotoDate();
                // Only the file's facts: the GUI thread may have stored a rating or a name since the row was read.
                module->StoreItemFileFacts(item.get());
            }
            image->SetImageName(item->ImageName);
            if (Request.Details) {
                item->PushToImage(image.get(), true);
                image->SetGUID(Request.GUID);
                image->Remark = Request.GUID;
                if (item->Name() != QLatin1String("V")) {
                    image->SetRating(item->Rating);
                    const bool hasVersions = module->ItemHasVersions(item.get());
                    image->SetIsMainVersion(hasVersions);
                    image->SetIsVersion(!hasVersions && module->ItemIsVersion(item.get()));
                    image->SetIsPropped(module->IsItemPropped(item.get()));
                }
                if (image->HasThumb()) current = JpegLargerSide(image->ThumbStream) == Settings.ThumbSize;
            }
        }
    }

    bool made = current;
    if (!current) {
        // A full picture loaded here travels with the delivery and goes with the record.
        if (Settings.ThumbSize > FullPictureThumbSize) image->Load(0, hot ? 1 : 0);
        made = image->ReaderDefineImage(QString(), true, Settings.ThumbSize, Request.Pass, hot ? 1 : 0, orient,
                                        Request.Details);
        if (made && inCatalog) item->SaveThumbToFile(&image->ThumbStream);
    }
    if (!made) {
        // A quick first pass that made nothing leaves the file to the full pass, which answers for it.
        if (Request.Pass != 0 && !hot) {
            if (Request.Generation == FPool->FGeneration.load()) QueueItem(FullPass(Request, Settings));
            return false;
        }
        // Delivered all the same, so that the image shows that it failed and leaves the queue's count.
        image->ThumbStream = UnreadableThumb(Settings.ThumbSize);
    }

    bool stopped = false;
    {
        const std::lock_guard guard(FLock);
        if (FTerminated) return false;
        stopped = FStatus != 0;
    }
    if (FPool->Closing() || Terminating() || Request.Generation != FPool->FGeneration.load()) return false;
    // Stopped meanwhile: the owner may be changing or freeing records, so the result is not handed on; the
    // request is read again once the readers continue, or its image would keep no thumbnail.
    if (stopped) return true;
    FPool->Deliver(std::move(image), Request.Pass, Request.Generation);
    // The second, full pass of two-pass reading, on this reader, unless a cancel came in between.
    if (Request.Pass != 0 && !hot && Request.Generation == FPool->FGeneration.load())
        QueueItem(FullPass(Request, Settings));
    return false;
}

// ---- TReaderList ------------------------------------------------------------------------------------------

TReaderList::TReaderList(TThreadPriority Priority, int Count, bool HotReading, TReaderReadEvent OnRead,
                         int ThumbSize, bool ReadCatalog, bool BufferToCatalog, TCatalog* Catalog)
    : FOnRead(std::move(OnRead)), FCatalog(Catalog), FContext(new THandoffContext([this] { DrainDeliveries(); }))
{
    FSettings.ThumbSize = ThumbSize;
    FSettings.HotReading = HotReading;
    FSettings.ReadCatalog = ReadCatalog;
    FSettings.BufferToCatalog = BufferToCatalog;
    FSleepy = ReadStoredNumber(QString(), QStringLiteral("Sleepy")).value_or(0) != 0;
    const int count = std::clamp(Count, MinReaders, MaxReaders);
    for (int i = 0; i < count; ++i) FReaders.push_back(std::make_unique<TReaderThread>(this, i, Priority, FSettings));
}

TReaderList::~TReaderList()
{
    NewGeneration();
    FOnRead = nullptr;
    FClosing = true;
    {
        const std::lock_guard guard(FDeliveryLock);
    }
    FRoom.notify_all();
    for (auto it = FReaders.rbegin(); it != FReaders.rend(); ++it) (*it)->StopBatch();
    while (!FReaders.empty()) FReaders.pop_back();
    // Deliveries not yet run go with their context.
    delete FContext;
}

void TReaderList::NewGeneration() { FGeneration.fetch_add(1); }

void TReaderList::QueueItem(const TImageItem* Image, uint8_t Pass, bool Details)
{
    if (Image) QueueItem(TReaderItem::Of(*Image, Pass, Details));
}

void TReaderList::QueueItem(TReaderItem Item)
{
    Item.Generation = FGeneration.load();
    const unsigned turn = FTurn.fetch_add(1) % static_cast<unsigned>(FReaders.size());
    FReaders[turn]->QueueItem(Item);
}

void TReaderList::ResumeReaders(const std::vector<TReaderThread*>* List)
{
    if (List) {
        for (TReaderThread* reader : *List) reader->Continue();
        return;
    }
    for (const auto& reader : FReaders) reader->Continue();
}

void TReaderList::SuspendReaders(std::vector<TReaderThread*>* List)
{
    for (const auto& reader : FReaders)
        if (reader->Pause() && List) List->push_back(reader.get());
}

void TReaderList::StopAll()
{
    for (const auto& reader : FReaders) reader->ServeStop();
}

bool TReaderList::AllIdle() const
{
    return std::all_of(FReaders.begin(), FReaders.end(), [](const auto& reader) { return reader->Idle(); });
}

void TReaderList::WaitUntilIdle()
{
    static std::recursive_mutex poolLock;
    const std::lock_guard guard(poolLock);
    try {
        StopAll();
        while (!AllIdle() && !Terminating()) {
            // Deliveries keep arriving while the readers finish, so a reader waiting for room goes on.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& reader : FReaders)
                if (!reader->Idle()) reader->StopBatch();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const Exception& e) {
        qCWarning(lcShell) << "waiting for the readers failed:" << e.Message();
    }
}

void TReaderList::ClearQueues()
{
    NewGeneration();
    for (const auto& reader : FReaders) reader->ClearQueue();
    ResumeReaders();
}

void TReaderList::CancelQueues(bool Clear)
{
    if (Clear) {
        ClearQueues();
        return;
    }
    NewGeneration();
    for (const auto& reader : FReaders) reader->CancelQueued();
}

void TReaderList::RemoveItem(const TImageItem* Image)
{
    const QString guid = Image ? Image->GUID() : QString();
    for (const auto& reader : FReaders) reader->RemoveItem(guid);
}

bool TReaderList::MoveToFront(const TImageItem* Image)
{
    if (!Image) return false;
    bool found = false;
    for (const auto& reader : FReaders) found = reader->MoveToFront(Image->GUID()) || found;
    return found;
}

int TReaderList::QueuedCount() const
{
    int count = 0;
    for (const auto& reader : FReaders) count += reader->QueuedCount();
    return count;
}

void TReaderList::ApplySettings()
{
    SuspendReaders();
    for (const auto& reader : FReaders) reader->SetSettings(FSettings);
    ResumeReaders();
}

void TReaderList::SetThumbSize(int Value)
{
    FSettings.ThumbSize = Value;
    ApplySettings();
}

void TReaderList::SetHotReading(bool Value)
{
    FSettings.HotReading = Value;
    ApplySettings();
}

void TReaderList::SetExifOrientated(bool Value)
{
    FSettings.ExifOrientated = Value;
    ApplySettings();
}

void TReaderList::SetReadCatalog(bool Value)
{
    FSettings.ReadCatalog = Value;
    ApplySettings();
}

void TReaderList::SetThumbBufferToCatalog(bool Value)
{
    FSettings.BufferToCatalog = Value;
    ApplySettings();
}

void TReaderList::SetCatalogFolders(const QStringList& Folders)
{
    FSettings.CatalogFolders = Folders;
    ApplySettings();
}

void TReaderList::Deliver(TOwnedPtr<TImageItem> Image, uint8_t Pass, uint64_t Generation)
{
    bool post = false;
    {
        std::unique_lock lock(FDeliveryLock);
        FRoom.wait(lock, [this] { return FPending.size() < MaxInFlight || FClosing.load(); });
        if (FClosing) return;
        FPending.push_back({std::shared_ptr<TImageItem>(Image.release(), TFreeDeleter()), Pass, Generation});
        post = !FDrainPosted;
        FDrainPosted = true;
    }
    if (post) static_cast<THandoffContext*>(FContext)->Post();
}

bool TReaderList::DeliveriesPending() const
{
    const std::lock_guard guard(FDeliveryLock);
    return !FPending.empty() || FDrainPosted;
}

void TReaderList::DrainDeliveries()
{
    QElapsedTimer slice;
    slice.start();
    while (true) {
        TPendingDelivery next;
        {
            const std::lock_guard guard(FDeliveryLock);
            if (FPending.empty()) {
                FDrainPosted = false;
                return;
            }
            // The GUI thread's other work (timers, painting) gets its turn between two slices.
            if (slice.elapsed() >= DeliverySliceMs) break;
            next = std::move(FPending.front());
            FPending.pop_front();
        }
        FRoom.notify_all();
        if (next.Generation != FGeneration.load() || !FOnRead || Terminating()) continue;
        try {
            FOnRead(next.Image.get(), nullptr, next.Pass);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "the read callback failed:" << e.Message();
        }
    }
    // The rest follows from a zero timer, not a posted call: the posted events of one round of the event loop
    // include those posted while it runs, so a posted continuation would run before any timer or other source.
    QTimer::singleShot(0, FContext, [this] { DrainDeliveries(); });
}

}  // namespace brs
