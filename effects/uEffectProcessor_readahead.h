// The batch run's read ahead: while the GUI thread processes one image, a reader thread decodes the next
// one with the record's own load code into a record of its own. At that image's turn the GUI thread takes
// the picture over when the file is unchanged (size, time, inode), else the picture is dropped and the
// image is loaded as without read ahead. One image ahead at most, so two pictures are held at once.
#pragma once

#include "model/uWallSched_ImageItem.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace brs {

class TBatchReadAhead {
public:
    TBatchReadAhead();
    ~TBatchReadAhead();
    TBatchReadAhead(const TBatchReadAhead&) = delete;
    TBatchReadAhead& operator=(const TBatchReadAhead&) = delete;

    // Starts decoding Next's file (a read still running is waited for and dropped first), with LoadResize
    // as the record's load resize.
    void Start(TImageItem& Next, std::function<bool(int, int, TResizeTransform&)> LoadResize = nullptr);
    // When the read ahead was for Source's file, that file is unchanged and the read succeeded: Source
    // takes the picture (with what its load left) and its file facts, as its own load would give them.
    // False otherwise (the read is dropped); the caller loads.
    bool TakeInto(TImageItem& Source);
    // How many pictures were taken over (for tests and the benchmark).
    int Taken() const { return FTaken; }

private:
    struct TPending;
    // Waits for the read in hand to end; the pending read stays for the caller.
    void Wait();
    void Drop();
    void Run();
    std::unique_ptr<TPending> FPending;
    int FTaken = 0;
    // One reader thread for the whole run: what the codecs free on it is reused for the next image instead
    // of lying in the heap of a thread of its own per image.
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    TPending* FJob = nullptr;  // the read to do, cleared by the thread when it is done
    bool FQuit = false;
};

}  // namespace brs
