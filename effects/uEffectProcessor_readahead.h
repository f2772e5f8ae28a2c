// The batch run's read ahead: while the GUI thread processes one image, reader threads decode the next ones
// with the record's own load code, each into a record of its own. At an image's turn the GUI thread takes
// its picture over when the file is unchanged (size, time, inode), else the picture is dropped and the
// image is loaded as without read ahead. Pictures are handed over strictly in the order the caller asks
// for them, whichever reader finished first.
//
// The hold bounds the memory: at most Hold images are queued, being read or read and not yet taken. A
// picture held whole (no resize made while decoding, or a file that is no JPEG) is "heavy", and so is the
// decode of a progressive JPEG (all of its coefficients are held while it is read): a heavy read
// starts only when it is the next one asked for or no other heavy read is in hand, so a list without that
// resize holds two whole pictures (the one at work and the one read ahead) as with one reader. Heavy reads
// are all made by the first reader, one at a time: the memory their decoders free stays in that one
// thread's heap, to be used again, instead of in the heaps of every reader. Small
// pictures, resized while decoded, fill the rest of the hold on several readers at once. A JPEG expected
// small that comes whole (a grey or tiny picture) makes the following reads count as heavy until one comes
// small again: such a batch holds at most one wave of the readers' whole pictures before it goes one by one.
#pragma once

#include "imaging/formats/jpeg/JpegFrame.h"
#include "model/uWallSched_ImageItem.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brs {


class TBatchReadAhead {
public:
    using TLoadResize = std::function<bool(int, int, TResizeTransform&)>;
    // Readers: threads decoding at once (made when first needed); Hold: reads kept at once (see above).
    explicit TBatchReadAhead(int Readers = 1, int Hold = 1);
    ~TBatchReadAhead();
    TBatchReadAhead(const TBatchReadAhead&) = delete;
    TBatchReadAhead& operator=(const TBatchReadAhead&) = delete;

    // Queues Next's file after the reads in hand, with LoadResize as the record's load resize; nothing
    // when that file is queued already or cannot be found. With the hold full the oldest read is dropped
    // first (waited for when a reader has it).
    void Start(TImageItem& Next, TLoadResize LoadResize = nullptr);
    // Whether Start would drop nothing.
    bool HasRoom() const;
    int Hold() const { return FHold; }
    // The read of Source's file, waited for. When it succeeded and the file is unchanged, Source takes the
    // picture (with what its load left) and its file facts, as its own load would give them; reads queued
    // before it are dropped (their turn is over). False when there is none or it is dropped; the caller
    // loads. While the read is waited for, WhileWaiting (if given) is called about every 20 ms, with no lock
    // held: the caller's window goes on with its events meanwhile.
    bool TakeInto(TImageItem& Source, const std::function<void()>& WhileWaiting = nullptr);
    // How many pictures were taken over, and the most reads held at once (for tests and the benchmark).
    int Taken() const { return FTaken; }
    int MostHeld() const;
    // The most reads that were being decoded at the same moment, and the most whole pictures read and
    // not yet taken.
    int MostReading() const;
    int MostWholeHeld() const;

private:
    struct TPending;
    // Whether reader number Reader (from 0) may take P now (FLock held).
    bool MayStart(const TPending* P, size_t Reader) const;
    // Removes the read at Position, waiting for its reader first (FLock held by Lock).
    std::unique_ptr<TPending> Remove(std::unique_lock<std::mutex>& Lock, size_t Position);
    void Run(size_t Reader);
    const int FReaders;
    const int FHold;
    int FTaken = 0;
    int FMostHeld = 0;
    int FReading = 0;
    int FMostReading = 0;
    int FMostWholeHeld = 0;
    bool FLastWhole = false;  // the last read that succeeded gave a whole picture
    // The reader threads serve the whole run: what the codecs free on them is reused for the next images
    // instead of lying in the heaps of threads of their own per image.
    std::vector<std::thread> FThreads;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<TPending>> FQueue;  // in the order the pictures are asked for
    bool FQuit = false;
};

}  // namespace brs
