// The thumbnail reader pool: one to sixteen reader threads, each with its own queue of read requests and its
// own catalogue data module. A reader makes (or takes from the catalogue) the thumbnail of each request
// into a fresh image record and hands that record to the owner's read callback on the GUI thread.
//
// Threads: every public member of TReaderList is called on the GUI thread, except QueueItem and
// ResumeReaders, which any thread may call. Queue edits never wait for a reader; the request in work stays
// at index 0 of its queue until it is finished. A reader pauses only between requests, so a setting applies
// from the next request on. Each delivery is a queued call on the GUI thread; a delivery made before the
// last CancelQueues, ClearQueues or destruction returned is dropped there.
//
// The thumbnail reader pool: TReaderItem, TReaderItems, TReaderThread (one reader thread with its queue; the
// component streams already hold the name TReader) and TReaderList (the pool: round-robin queuing, resume, pause,
// stop, wait, cancel and clear with a generation that drops late results, move to front, removal, the setters);
// each delivery is a queued call on the GUI thread; a file that cannot be read is delivered with the red cross of
// a failed load ("cannot be read") as its thumbnail, so the viewer shows which images failed and its queue count
// empties.
#pragma once

#include "foundation/planning/ThreadTimer.h"
#include "model/uWallSched_ImageItem.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace brs {

class TCatalog;
class TCatalogItem;
class TKVDM;
class TReaderList;

// One queued read request: a copy of the image's identity taken when it is queued.
struct TReaderItem {
    QString GUID;
    QString FileName;
    QString MediumName;
    int32_t MediumSerial = 0;
    TMediumType MediumType = mtFixed;
    uint8_t Pass = 0;       // 1: quick first pass; 0: full read
    bool Details = false;   // also the catalogue details and the stored thumbnail
    uint64_t Generation = 0;  // the pool's generation when queued

    // The identity of an image record with the two flags.
    static TReaderItem Of(const TImageItem& Image, uint8_t Pass, bool Details);
};
// One reader's queue, in order; index 0 is the request in work while the reader is busy.
using TReaderItems = std::deque<TReaderItem>;

// The owner's read callback: the image read (its Remark holds the requested GUID, its thumbnail data the
// thumbnail), the catalogue item (always none) and the request's pass flag. The image is freed after it.
using TReaderReadEvent = std::function<void(TImageItem* Image, TCatalogItem* Item, uint8_t Pass)>;

// The values every reader of a pool reads its requests with.
struct TReaderSettings {
    int ThumbSize = -1;
    bool HotReading = false;
    bool ExifOrientated = false;
    bool ReadCatalog = false;
    bool BufferToCatalog = false;
    QStringList CatalogFolders;  // the watched folders of the reader's data module
};

// One reader thread with its queue (the component streams' reader holds the name TReader).
class TReaderThread {
public:
    TReaderThread(TReaderList* Pool, int Index, TThreadPriority Priority, const TReaderSettings& Settings);
    // Asks the thread to end and joins it.
    ~TReaderThread();
    TReaderThread(const TReaderThread&) = delete;
    TReaderThread& operator=(const TReaderThread&) = delete;

    int Index() const { return FIndex; }
    // Appends the request (it does not wake the reader); sleeps 1 ms afterwards when Sleepy is on.
    void QueueItem(const TReaderItem& Item);
    // Status back to none, the pause undone, and the thread woken when idle.
    void Continue();
    // Asks the reader to stop after the request in work and go idle. A request in work when the stop comes
    // is not delivered; it stays first in the queue and is read again when the reader continues.
    void StopBatch();
    // StopBatch, and the thread woken when idle so that it serves the stop and goes idle again.
    void ServeStop();
    // Drops every waiting request (the one in work stays; its result is not delivered, see the pool).
    void CancelQueued();
    // Empties the queue but for the request in work.
    void ClearQueue();
    // Moves the request for the GUID found behind index 1 to index 1; true when one is queued at index 1
    // or later. The request at index 0 is never looked at.
    bool MoveToFront(const QString& GUID);
    // Frees the queued requests for the GUID (every queued request for an empty GUID) but the one in work.
    void RemoveItem(const QString& GUID);
    // Pauses the reader before its next request when it is busy; true when it was busy.
    bool Pause();
    bool Idle() const;
    int QueuedCount() const;
    // The queued GUIDs in order (the request in work first).
    QStringList QueuedGUIDs() const;
    // Gives the reader new settings, used from its next request.
    void SetSettings(const TReaderSettings& Settings);

private:
    void Execute();
    // Reads one request and delivers its result. True when a stop came during the read: the result is not
    // delivered and the request is to be read again.
    bool ReadRequest(const TReaderItem& Request, const TReaderSettings& Settings);
    // The reader's data module, made on this thread on first use; none when it cannot be made.
    TKVDM* DataModule(const TReaderSettings& Settings);

    TReaderList* FPool;
    const int FIndex;
    const TThreadPriority FPriority;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    TReaderItems FQueue;
    TReaderSettings FSettings;
    bool FInWork = false;
    char FStatus = 0;          // 0, 'P' (stop requested)
    bool FIdle = true;
    bool FPaused = false;
    bool FTerminated = false;
    // Owned by the reader's thread only.
    TOwnedPtr<TKVDM> FDataModule;
    QStringList FModuleFolders;
    std::thread FThread;
};

// The pool. Creation and every member but QueueItem and ResumeReaders on the GUI thread.
class TReaderList {
public:
    // Count readers clamped to 1..16, each idle; Exif oriented starts off. With a catalogue, each reader's
    // data module is the catalogue's (NewThreadDataModule), else the plain one; it is made on the reader's
    // thread when catalogue reading first needs it.
    TReaderList(TThreadPriority Priority, int Count, bool HotReading, TReaderReadEvent OnRead, int ThumbSize,
                bool ReadCatalog, bool BufferToCatalog, TCatalog* Catalog = nullptr);
    // Moves the generation on, removes the callback, cancels, ends and joins every reader; deliveries still
    // on their way are dropped.
    ~TReaderList();
    TReaderList(const TReaderList&) = delete;
    TReaderList& operator=(const TReaderList&) = delete;

    int Count() const { return static_cast<int>(FReaders.size()); }
    TReaderThread* Reader(int Index) const { return FReaders.at(static_cast<size_t>(Index)).get(); }

    // To the reader whose turn it is; the turn moves on. Does not wake the reader. Any thread.
    void QueueItem(const TImageItem* Image, uint8_t Pass, bool Details);
    void QueueItem(TReaderItem Item);
    // Continue on the given readers, or on all. Any thread.
    void ResumeReaders(const std::vector<TReaderThread*>* List = nullptr);
    // Pauses every reader that is not idle, adding it to the list when one is given.
    void SuspendReaders(std::vector<TReaderThread*>* List = nullptr);
    void StopAll();
    bool AllIdle() const;
    // StopAll, then waits until every reader is idle while running the GUI thread's queued work (user input
    // excluded). Gives up when the application is terminating.
    void WaitUntilIdle();
    // Every queue emptied but the requests in work, whose results are dropped; the readers continue.
    void ClearQueues();
    // With Clear: ClearQueues. Otherwise every waiting request is dropped and the results of the requests
    // in work are not delivered; requests queued afterwards are read.
    void CancelQueues(bool Clear);
    // Frees the queued requests for the image (every queued request for none) but those in work.
    void RemoveItem(const TImageItem* Image);
    // True when any reader holds a request for the image behind its request in work.
    bool MoveToFront(const TImageItem* Image);
    int QueuedCount() const;
    // True while deliveries made by the readers have not all reached the read callback yet.
    bool DeliveriesPending() const;

    void SetThumbSize(int Value);
    void SetHotReading(bool Value);
    void SetExifOrientated(bool Value);
    void SetReadCatalog(bool Value);
    void SetThumbBufferToCatalog(bool Value);
    void SetCatalogFolders(const QStringList& Folders);
    const TReaderSettings& Settings() const { return FSettings; }

    // Called on a reader's thread before each request is read (tests hold a reader in work with it).
    std::function<void(int ReaderIndex, const TReaderItem& Item)> BeforeRead;

private:
    friend class TReaderThread;
    // Moves the generation on: results of requests queued before are dropped.
    void NewGeneration();
    // Applies a changed setting to every reader, pausing the busy ones around it.
    void ApplySettings();
    // From a reader's thread: hands the image to the GUI thread; waits while 32 deliveries are on their way.
    void Deliver(TOwnedPtr<TImageItem> Image, uint8_t Pass, uint64_t Generation);
    // On the GUI thread: runs the waiting deliveries one at a time for a short slice, then queues itself again
    // behind the GUI thread's other work.
    void DrainDeliveries();
    struct TPendingDelivery {
        std::shared_ptr<TImageItem> Image;
        uint8_t Pass = 0;
        uint64_t Generation = 0;
    };
    bool Closing() const { return FClosing.load(); }

    TReaderSettings FSettings;
    TReaderReadEvent FOnRead;
    TCatalog* FCatalog;
    bool FSleepy = false;
    std::atomic<uint64_t> FGeneration{1};
    std::atomic<unsigned> FTurn{0};
    std::atomic<bool> FClosing{false};
    mutable std::mutex FDeliveryLock;
    std::condition_variable FRoom;
    std::deque<TPendingDelivery> FPending;
    bool FDrainPosted = false;
    // The GUI thread's object the deliveries are queued on; deleting it drops those not yet run.
    QObject* FContext = nullptr;
    std::vector<std::unique_ptr<TReaderThread>> FReaders;
};

}  // namespace brs
