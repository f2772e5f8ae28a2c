// The thumbnail checker: a worker thread that walks a copy of the collection on show and reports every image
// whose thumbnail must be made or renewed, in runs of "ReaderPassCount" images between two abort checks.
// The copy is taken on the GUI thread, so the GUI thread may change or free the collection while a walk runs:
// whole at the restart (CheckSnapshot), or in slices handed over while the walk goes on (RestartInSlices),
// which keeps the GUI thread free and only a few slices in memory.
//
// The thumbnail checker: TChecker walks a copy of a collection on its own thread and reports the images whose
// thumbnails must be renewed (ThumbMustBeRenewed), in runs of "ReaderPassCount". The copy is taken on the GUI
// thread whole (CheckSnapshot, Restart) or in slices from its event loop, at low priority and at most four slices
// ahead of the walk (RestartInSlices, TCheckFeed: the lists are remembered by address at the restart and compared
// with the live lists, so images and collections freed or moved meanwhile are left out and the rest are copied
// once each in the restart's order)
#pragma once

#include "model/uWallSched_ImageItem.h"

#include <QString>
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

class TImageCollection;
class TCheckFeed;

// One image as the walk sees it: its identity and the facts of the renewal rule.
struct TCheckedImage {
    QString GUID;
    QString MediumName;
    int32_t MediumSerial = 0;
    TMediumType MediumType = mtFixed;
    TThumbFacts Facts;  // Facts.FileName is the image's file
};

// A collection as the walk sees it; sub-collections only for a folder collection.
struct TCheckSnapshot {
    std::vector<TCheckedImage> Images;
    std::vector<TCheckSnapshot> SubCollections;
};

// The copy of a collection for a walk (none gives an empty copy). GUI thread.
TCheckSnapshot CheckSnapshot(TImageCollection* Collection);

// A part of a walk: images of one collection in walk order. A collection's images may come in several slices;
// the last of them says so (a collection without images gives one empty last slice).
struct TCheckSlice {
    std::vector<TCheckedImage> Images;
    bool LastOfCollection = true;
};

class TChecker {
public:
    using TReportEvent = std::function<void(const TCheckedImage& Image, uint8_t Pass)>;
    using TEndEvent = std::function<void(TChecker* Checker)>;

    // The thread starts waiting for its first walk.
    TChecker();
    // Aborts the walk and ends the thread.
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    // Both called on the checker's thread; set them before the first walk.
    TReportEvent OnReport;
    TEndEvent OnEnd;
    // Called on the checker's thread after each run with the number of images of the collection examined so
    // far (tests follow the runs with it).
    std::function<void(int Examined)> OnRunChecked;

    // Sets the abort flag: the running walk stops at its next check, and no report of it arrives once this
    // has returned.
    void Abort();
    // Aborts the running walk, waits until the thread is waiting again, then walks the copy with the pass
    // flag. Not from the checker's own callbacks.
    void Restart(TCheckSnapshot Snapshot, uint8_t Pass);
    // Restart over CheckSnapshot(Collection).
    void Restart(TImageCollection* Collection, uint8_t Pass);
    // Restart over the collection copied in slices on the thread that made the checker (the GUI thread, from
    // its event loop), at most a few slices ahead of the walk. Each image is copied as it is when its slice is
    // taken, in the order of the restart: images freed or moved to another list before then are left out, and
    // so are collections freed before their turn; the rest are examined once each, however the lists are
    // sorted meanwhile. Call it on that thread.
    void RestartInSlices(TImageCollection* Collection, uint8_t Pass);
    // Images per slice of RestartInSlices (tests).
    void SetSliceSize(int Value);
    // Waits until no walk runs (tests; a walk in slices needs the owner's event loop to end).
    void WaitUntilDone();
    bool Walking() const;

private:
    void Execute();
    // False when the walk must end.
    bool Walk(int RunLength);
    bool MustEnd() const;
    // Hands the next slices of the feed to the walk (the owner's thread).
    void Feed();
    void AskForSlices();
    // Aborts the running walk and waits until the thread waits; the lock is held on return.
    std::unique_lock<std::mutex> StopWalk();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    // Held around each abort check with its report, and by Abort (which a report callback may call).
    std::recursive_mutex FReportLock;
    // The walk's slices not walked yet; more come while FOpen is set.
    std::deque<TCheckSlice> FSlices;
    bool FWorkReady = false;  // a walk is to start
    bool FOpen = false;
    bool FFeedAsked = false;  // a call of Feed is on its way
    uint64_t FEpoch = 0;      // moved on by every abort: a slice copied before it is dropped
    int FSliceSize = 2048;
    // The copy in slices, kept and used on the owner's thread only; its queued calls go to FContext.
    std::unique_ptr<TCheckFeed> FFeed;
    std::unique_ptr<QObject> FContext;
    uint8_t FPass = 1;
    uint8_t FWalkPass = 1;  // the running walk's, read on the checker's thread only
    bool FWalking = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FAbort{false};
    std::thread FThread;
};

}  // namespace brs
