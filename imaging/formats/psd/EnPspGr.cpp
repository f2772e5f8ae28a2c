// TEnPspGraphic: Paint Shop Pro files through the layered-image reader, or their embedded JPEG preview.
#include "EnPspGr.h"

#include "imaging/formats/jpeg/EnJpgScan.h"
#include "GraphicEx.h"

namespace brs {

// With QuickRead on and a seekable stream, loading first looks for an embedded JPEG and takes it
// as the whole result; otherwise a temporary TPSPGraphic reads the stream. Saving throws.
BRS_PUBLISHED(TEnPspGraphic, prop("QuickRead", &Self::QuickRead, &Self::SetQuickRead))

void TEnPspGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    if (FQuickRead && !Stream.isSequential()) {
        const int64_t start = Stream.pos();
        TDibGraphic preview;
        int64_t from = 0, to = 0;
        if (FindJpegInStream(Stream, from, to, &preview, CQuickReadMinPixels, false, -1, -1)) {
            TProgressReporter progress(this, OnProgress);
            progress.Start();
            TakeImage(preview);
            progress.Done();
            return;
        }
        // The search may have moved the stream, so it returns to its position on entry, where the
        // full reader has to begin.
        Stream.seek(start);
    }
    TPSPGraphic reader;
    LoadThroughReader(reader, Stream, *this);
}

bool TEnPspGraphic::IsValidStream(QIODevice& Stream) { return TPSPGraphic().CanLoadStream(Stream); }

void TEnPspGraphic::SaveToStream(QIODevice&)
{
    throw EInvalidGraphic(QStringLiteral("Paint Shop Pro files cannot be written"));
}

}  // namespace brs
