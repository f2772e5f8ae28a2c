// Long file work of the data module (compaction, restore) on a thread of its own, so that the program's
// window keeps painting and answering while the caller waits for it.
//
// TOffThreadWork: the work runs on a new thread with a connection of its own; the calling thread waits. On
// the program's main thread the wait handles the pending events every few milliseconds and reads the
// progress sink's Cancel; the caller's sink is used from the start, or, without one, the catalogue progress
// (NewCatalogProgress) is shown once the work has taken ShowAfterMs (before that no events are handled,
// so no input reaches a window without the progress window's input gate). Cancel sets the flag the work
// reads (Cancelled(), and the SQLite progress handler of its connections through Watch); the work then
// stops, leaving everything as it was. On any other thread the work runs on the calling thread itself.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace brs {

class Database;
class TProgressSink;

class TOffThreadWork {
public:
    // How long the work may take before a progress window is made for it (when the caller gave none).
    static inline int ShowAfterMs = 80;

    // Text names the work in the progress window; Progress may be null.
    TOffThreadWork(const QString& Text, TProgressSink* Progress);
    ~TOffThreadWork();
    TOffThreadWork(const TOffThreadWork&) = delete;
    TOffThreadWork& operator=(const TOffThreadWork&) = delete;

    // Runs Work and waits for it; Work answers false when it stopped because Cancelled() was set. An error
    // Work raises is raised here. Answers Work's answer.
    bool Run(const std::function<bool()>& Work);

    // Whether Cancel was taken (read by the work, on its thread).
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }
    // For the work's thread, just before the step that cannot be taken back (a commit, a rename): whether the
    // work may take it. While Run waits on the program's main thread, the main thread decides at its next turn,
    // after the Cancel the user is answering then (the progress's question whether to cancel): a Cancel
    // confirmed while the work reached its end still stops it. Elsewhere: no Cancel was taken.
    bool MayFinish() const;
    // Called on the work's thread once MayFinish has asked the main thread and before it waits for the answer
    // (a test's seam; empty in the program).
    static inline std::function<void()> FinishAsked;
    // How far the work is, 0 to 100; shown after the text (the work's thread writes it).
    void SetPercent(int Value) { FPercent.store(Value, std::memory_order_relaxed); }

    // For the work's thread, while Run waits on the program's main thread: a wait of a few milliseconds for
    // the main thread, which handles its events, shows the progress and reads Cancel as Run's own wait does
    // (so that something the main thread must hold back until the work ends keeps the window going and the
    // work cancellable). Empty when Run does not wait on the main thread.
    std::function<void()> MainThreadWait();

    // While the object lives, a statement of the connection is interrupted once Cancel is taken
    // (SQLITE_INTERRUPT), and a wait for a lock another connection holds (up to the connection's busy time-out)
    // ends at once with SQLITE_BUSY: Cancel reaches the work also while it waits for the file. Goes before
    // anything is rolled back, so that the rollback itself runs.
    class TWatch {
    public:
        TWatch(const TOffThreadWork& Work, Database& Db);
        ~TWatch();
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;

    private:
        const TOffThreadWork& FWork;
        Database& FDb;
        friend int WaitForLock(void* Watch, int Count);
    };

private:
    QString ShownText(int Percent) const;
    // One turn of the main thread's wait: the progress (made once ShowAfterMs has passed), its text, the
    // pending events and Cancel; then the answer to the work's MayFinish.
    void Turn();
    // The main thread's answer to a MayFinish that waits: Cancel has been read.
    void AnswerFinish();

    QString FText;
    TProgressSink* FProgress;
    std::atomic<bool> FCancel{false};
    std::atomic<int> FPercent{-1};
    // Whether Run waits on the main thread (set before the work's thread starts).
    bool FOnMainThread = false;
    // MayFinish's question to the main thread: asked, and not yet answered (under FFinishLock).
    mutable std::mutex FFinishLock;
    mutable std::condition_variable FFinishAnswered;
    mutable bool FFinishAsked = false;
    // The wait's state, on the main thread only: the progress shown (FProgress or the one made), the
    // percentage shown, the time since Run began and since the text was last written.
    std::unique_ptr<TProgressSink> FMade;
    TProgressSink* FShownIn = nullptr;
    int FShown = -1;
    QElapsedTimer FClock, FWritten;
};

}  // namespace brs
