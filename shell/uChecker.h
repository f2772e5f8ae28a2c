// The thumbnail checker: a worker thread that walks a copy of the collection on show and reports every image
// whose thumbnail must be made or renewed, in runs of "ReaderPassCount" images between two abort checks.
// The copy is taken on the GUI thread (CheckSnapshot), so the GUI thread may change or free the collection
// while a walk runs.
#pragma once

#include "model/uWallSched_ImageItem.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brs {

class TImageCollection;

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
    // Waits until no walk runs (tests).
    void WaitUntilDone();
    bool Walking() const;

private:
    void Execute();
    // False when the walk must end.
    bool CheckCollection(const TCheckSnapshot& Collection, int RunLength);
    bool MustEnd() const;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    // Held around each abort check with its report, and by Abort (which a report callback may call).
    std::recursive_mutex FReportLock;
    std::optional<TCheckSnapshot> FWork;
    uint8_t FPass = 1;
    uint8_t FWalkPass = 1;  // the running walk's, read on the checker's thread only
    bool FWalking = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FAbort{false};
    std::thread FThread;
};

}  // namespace brs
