#include "EnJpgScan.h"

#include "jpegex.h"

#include "foundation/system/omPublic_File.h"

#include <QLoggingCategory>

namespace brs {


namespace {

const QByteArray JpegStart("\xFF\xD8\xFF", 3);
const QByteArray JpegEnd("\xFF\xD9", 2);
constexpr int64_t DefaultMaxSize = 2097152;

// Decodes the picture that begins at Start into Target; whether it decoded and has enough pixels.
bool DecodeCandidate(QIODevice& Stream, int64_t Start, TDibGraphic& Target, int64_t MinPixels, bool& Decoded)
{
    try {
        if (!Stream.seek(Start)) return false;
        TJPEGImage jpeg;
        jpeg.LoadFromStream(Stream);
        // The header alone is read so far: a size over the read limits is refused before any pixels are.
        if (!WithinImageReadLimits(jpeg.Width(), jpeg.Height())) return false;
        Target.Assign(&jpeg);
        Decoded = true;
        return MinPixels == 0 || int64_t(Target.Width()) * Target.Height() > MinPixels;
    } catch (const Exception& e) {
        qCDebug(lcImaging) << "Candidate at" << Start << "skipped:" << e.Message();
        return false;
    }
}

// The search itself; Decoded tells whether a candidate was decoded into Target.
bool Scan(QIODevice& Stream, int64_t& StartPos, int64_t& EndPos, TDibGraphic& target, int64_t MinPixels,
          bool Backwards, int64_t MinSize, int64_t MaxSize, bool& Decoded)
{
    const int64_t size = Stream.size();
    if (MaxSize == -1) MaxSize = DefaultMaxSize;
    if (MinSize == -1) MinSize = 0;
    StartPos = Backwards ? size : -1;
    EndPos = 0;
    // Where the search for the next start bytes begins: forwards the first byte a match may start at,
    // backwards the last one.
    int64_t from = Backwards ? size : 0;
    for (;;) {
        int64_t found = 0;
        if (!FindStringInStream(Stream, JpegStart, found, from, Backwards)) {
            StartPos = size;
            return false;
        }
        StartPos = found;
        int64_t endMark = 0;
        EndPos = FindStringInStream(Stream, JpegEnd, endMark, found, false) ? endMark + 2 : size;
        const int64_t length = EndPos - StartPos;
        if (length >= MinSize && length <= MaxSize && DecodeCandidate(Stream, StartPos, target, MinPixels, Decoded))
            return true;
        if (Backwards) {
            if (StartPos <= 0) return false;
            from = StartPos - 1;
        } else {
            // A picture may begin right where the rejected one ended.
            if (EndPos >= size) return false;
            from = EndPos;
        }
    }
}

}  // namespace

bool FindJpegInStream(QIODevice& Stream, int64_t& StartPos, int64_t& EndPos, TDibGraphic* Graphic,
                      int64_t MinPixels, bool Backwards, int64_t MinSize, int64_t MaxSize)
{
    TDibGraphic scratch;
    TDibGraphic& target = Graphic ? *Graphic : scratch;
    bool decoded = false;  // a candidate reached the target
    const bool found = Scan(Stream, StartPos, EndPos, target, MinPixels, Backwards, MinSize, MaxSize, decoded);
    // A picture with too few pixels is not left behind.
    if (!found && decoded) target.Clear();
    return found;
}

}  // namespace brs
