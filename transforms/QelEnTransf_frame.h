// Internal to the transforms of this library: the in-place frame they share (working copy, result,
// progress, resolution) and rows split into blocks for sums kept per block and added up afterwards.
#pragma once

#include "imaging/transforms/EnTransf.h"

#include <functional>
#include <memory>

namespace brs::qel_frame {

// Restores a graphic's resolution when it goes, whatever happened meanwhile.
class TResolutionKeeper {
public:
    explicit TResolutionKeeper(TDibGraphic* Graphic)
        : FGraphic(Graphic), FX(uint16_t(Graphic->XDotsPerInch())), FY(uint16_t(Graphic->YDotsPerInch())) {}
    ~TResolutionKeeper()
    {
        FGraphic->SetXDotsPerInch(FX);
        FGraphic->SetYDotsPerInch(FY);
    }
    TResolutionKeeper(const TResolutionKeeper&) = delete;
    TResolutionKeeper& operator=(const TResolutionKeeper&) = delete;

private:
    TDibGraphic* FGraphic;
    uint16_t FX, FY;
};

// Replaces Graphic's image by Result's as Graphic->Assign (Result) does (the frames go), moving the pixels
// instead of copying them when Graphic is a plain TDibGraphic (a class of its own may keep a format of its
// own, so it gets the copy); Result is left empty or as it was.
void TakeResult(TDibGraphic* Graphic, TDibGraphic& Result);

// Graphic itself when it is true colour, else a true-colour copy kept in Holder.
TDibGraphic* TrueColourOf(TDibGraphic* Graphic, int MaxThreads, std::unique_ptr<TDibGraphic>& Holder);

// The work of an in-place transform: Result (a new true-colour image of Source's size and resolution) from
// Source (the graphic's pixels as true colour), reporting progress per row.
using TWork = std::function<void(TDibGraphic& Source, TDibGraphic& Result, TProgressReporter& Progress)>;

// Nothing for an empty graphic. Otherwise: Exception (Refusal) when Refusal is given and the graphic is
// not true colour; progress 0; Work; progress 100; the result assigned to the graphic, whose resolution
// stays even when that fails. A failure before the assignment (a progress handler's too) leaves the
// graphic as it was.
void ApplyThroughCopy(TImageTransform& Transform, TDibGraphic* Graphic, const char* Refusal, const TWork& Work);

// Result's rows from Source's: Row (y, source row, result row) for every row, on up to MaxThreads threads,
// with progress per row.
void MapRows(TDibGraphic& Source, TDibGraphic& Result, int MaxThreads, TProgressReporter& Progress,
             const std::function<void(int y, const uint8_t* In, uint8_t* Out)>& Row);

// Rows 0 .. Height - 1 in at most MaxBlocks consecutive blocks; Body (block, first row, end row) runs once
// per block, blocks on up to MaxThreads threads. What a block adds up stays in that block's own slot.
class TRowBlocks {
public:
    static constexpr int MaxBlocks = 64;
    explicit TRowBlocks(int Height);
    int Count() const { return FCount; }
    void ForEach(int64_t CostPerRow, int MaxThreads, const std::function<void(int Block, int First, int End)>& Body) const;

private:
    int FHeight, FCount;
};

}  // namespace brs::qel_frame
