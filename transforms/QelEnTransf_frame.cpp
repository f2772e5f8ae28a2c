// Internal to the transforms of this library: see QelEnTransf_frame.h.
#include "QelEnTransf_frame.h"

#include "imaging/core/EnParallel.h"

#include <memory>
#include <typeinfo>

namespace brs::qel_frame {

// Runs in-place transforms through a separate result image. ApplyThroughCopy brings the graphic to
// true colour if needed, lets the caller's work fill a new image, and hands that image over
// through TakeResult only once the work has returned. MapRows and TRowBlocks spread such work over
// threads, row by row or in blocks of rows.
void TakeResult(TDibGraphic* Graphic, TDibGraphic& Result)
{
    if (typeid(*Graphic) != typeid(TDibGraphic) || Result.IsEmpty()) {
        Graphic->Assign(&Result);
        return;
    }
    Graphic->ClearFrames();
    Graphic->TakeImage(Result);
}

TDibGraphic* TrueColourOf(TDibGraphic* Graphic, int MaxThreads, std::unique_ptr<TDibGraphic>& Holder)
{
    if (Graphic->ImageFormat() == ifTrueColor)
        return Graphic;
    TImageFormatTransform toTrueColour;
    toTrueColour.TargetFormat = ifTrueColor;
    toTrueColour.MaxThreads = MaxThreads;
    Holder = std::make_unique<TDibGraphic>();
    toTrueColour.ApplyOnDest(Graphic, Holder.get());
    return Holder.get();
}

void ApplyThroughCopy(TImageTransform& Transform, TDibGraphic* Graphic, const char* Refusal, const TWork& Work)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    if (Graphic->IsEmpty())
        return;
    if (Refusal && Graphic->ImageFormat() != ifTrueColor)
        throw Exception(QString::fromLatin1(Refusal));
    TProgressReporter progress(&Transform, Transform.OnProgress);
    progress.Start();
    // Must outlive the work, since source points into it when a conversion was needed.
    std::unique_ptr<TDibGraphic> converted;
    TDibGraphic* source = TrueColourOf(Graphic, Transform.MaxThreads, converted);
    TDibGraphic result;
    result.NewImage(source->Width(), source->Height(), ifTrueColor, nullptr, uint16_t(Graphic->XDotsPerInch()),
                    uint16_t(Graphic->YDotsPerInch()));
    Work(*source, result, progress);
    progress.Done();
    // Created before the assignment because its destructor writes the old resolution back, on a
    // normal return as well as when TakeResult throws.
    TResolutionKeeper keeper(Graphic);
    TakeResult(Graphic, result);
}

void MapRows(TDibGraphic& Source, TDibGraphic& Result, int MaxThreads, TProgressReporter& Progress,
             const std::function<void(int y, const uint8_t* In, uint8_t* Out)>& Row)
{
    transform_rows::ForEachRow(Source.Height(), Source.Width(), MaxThreads, Progress,
                               [&](int y) { Row(y, Source.ScanLine(y), Result.ScanLine(y)); });
}

TRowBlocks::TRowBlocks(int Height) : FHeight(Height), FCount(Height < MaxBlocks ? Height : MaxBlocks) {}

void TRowBlocks::ForEach(int64_t CostPerRow, int MaxThreads,
                         const std::function<void(int Block, int First, int End)>& Body) const
{
    // Rounded up, and 0 for no rows: 100 rows in 64 blocks count as 2 rows each for the cost.
    const int64_t rowsPerBlock = FCount > 0 ? (FHeight + FCount - 1) / FCount : 0;
    ParallelRows(FCount, CostPerRow * rowsPerBlock, MaxThreads, [&](int block) {
        // Each block ends where the next begins, so no row is missed or done twice; of 100 rows,
        // block 0 gets row 0 and block 1 rows 1 and 2.
        Body(block, int(int64_t(block) * FHeight / FCount), int(int64_t(block + 1) * FHeight / FCount));
    });
}

}  // namespace brs::qel_frame
