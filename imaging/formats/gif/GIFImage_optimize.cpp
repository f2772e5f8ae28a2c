// Making a GIF smaller before it is written: frame optimization under option bits (maps sorted by use,
// needless transparency, disposals and extensions dropped, repeated pixels made transparent, frames
// cropped) and the replacement of every colour map by one global map sorted by use.
#include "GIFImage.h"

#include <algorithm>
#include <limits>

namespace brs {

namespace {

const QString COptimizing = QStringLiteral("Optimizing...");

// An index at or past the map's count reads as black, so pixel 7 with a map of 4 colours still
// yields three readable bytes. Otherwise the pointer leads into the map's own data, so use it
// before a colour is added to that map.
const uint8_t* ColorOf(const TGIFColorMap* Map, int Index)
{
    static const uint8_t black[3] = {0, 0, 0};
    return Index < Map->Count() ? Map->Data() + 3 * Index : black;
}

}  // namespace

// ---- Frames ----------------------------------------------------------------------------------------

int TGIFSubImage::AllocateTransparentIndex()
{
    // Another frame's transparent index of the global map, unless this frame shows that colour.
    if (FColorMap->Count() == 0 && FImage) {
        // A frame without colours of its own draws with the global map, where every new entry
        // takes a place from all such frames. So an index that another frame already gives up to
        // transparency is tried first. It is refused when FPixels contains it, because those
        // pixels would vanish.
        for (int i = 0; i < FImage->Images()->ItemCount(); ++i) {
            const TGIFSubImage* other = FImage->Images()->Frame(i);
            if (other != this && other->Transparent() && other->ColorMap()->Count() == 0 &&
                std::find(FPixels.begin(), FPixels.end(), other->ControlExtension->TransparentIndex()) == FPixels.end())
                return other->ControlExtension->TransparentIndex();
        }
    }
    // The new entry goes into the map the frame draws with: its own, or the global one when its
    // own is empty and it belongs to an image. MergeWithPrevious makes sure of a free place before
    // it calls this.
    TGIFColorMap* map = FColorMap->Count() > 0 || !FImage ? static_cast<TGIFColorMap*>(FColorMap.get())
                                                          : FImage->Header()->ColorMap();
    return map->AddColor(clBlack);
}

void TGIFSubImage::MergeWithPrevious(TGIFSubImage* Previous)
{
    // Where both frames show the same colour at the same screen position, this frame's pixel gets
    // the transparent index, so the older pixel shows through and the picture stays the same. The
    // caller must pass the frame whose pixels are on the screen when this one is drawn.
    if (Empty() || !Previous || Previous->Empty())
        return;
    // After disposal 2 or 3 the previous frame's pixels have left the screen before this frame is
    // drawn, so nothing could show through.
    if (Previous->ControlExtension && Previous->ControlExtension->DisposalMethod() >= 2 &&
        Previous->ControlExtension->DisposalMethod() <= 3)
        return;
    const QRect common = ScreenRect() & Previous->ScreenRect();
    if (common.isEmpty())
        return;
    const bool hadTransparency = Transparent();
    int transparent = hadTransparency ? ControlExtension->TransparentIndex() : -1;
    // A new transparent entry needs a place in the map. After 255 colours it gets index 255, the
    // highest a byte can hold; after 256 there is none left.
    if (!hadTransparency) {
        const TGIFColorMap* map = FColorMap->Count() > 0 || !FImage ? static_cast<TGIFColorMap*>(FColorMap.get())
                                                                    : FImage->Header()->ColorMap();
        if (map->Count() < 1 || map->Count() > 255)
            return;
    }
    const int below = Previous->Transparent() ? Previous->ControlExtension->TransparentIndex() : -1;
    // QRect counts its right and bottom edges as inside, hence the <=. Each frame's pixels are
    // addressed from its own corner: screen column 12 is column 2 of a frame with Left 10.
    for (int y = common.top(); y <= common.bottom(); ++y)
        for (int x = common.left(); x <= common.right(); ++x) {
            uint8_t& f = FPixels[size_t(y - Top) * Width + size_t(x - Left)];
            const uint8_t p = Previous->FPixels[size_t(y - Previous->Top) * Previous->Width + size_t(x - Previous->Left)];
            // A transparent pixel in the previous frame does not tell which colour lies beneath
            // it, so it cannot count as a match.
            if ((transparent >= 0 && f == transparent) || (below >= 0 && p == below))
                continue;
            const TGIFColorMap* mine = UsedColorMap();
            const TGIFColorMap* theirs = Previous->UsedColorMap();
            // Within one map equal indices settle it. Between two maps, or for a colour entered
            // twice in one map, the three colour bytes decide.
            const bool same = (mine == theirs && f == p) || std::equal(ColorOf(mine, f), ColorOf(mine, f) + 3, ColorOf(theirs, p));
            if (!same)
                continue;
            // Allocating at the first match, before any pixel is rewritten, lets
            // AllocateTransparentIndex search the original pixels. A frame without repeated pixels
            // gains neither a map entry nor an extension.
            if (transparent < 0)
                transparent = AllocateTransparentIndex();
            f = uint8_t(transparent);
        }
    if (!hadTransparency && transparent >= 0) {
        // The next lines write through ControlExtension, so they rely on the append having made
        // the new object the frame's control extension.
        if (!ControlExtension)
            FExtensions->AppendItem(new TGIFGraphicControlExtension(this));
        ControlExtension->SetTransparentColorFlag(true);
        ControlExtension->SetTransparentIndex(transparent);
    }
    FreeBitmap();
}

void TGIFSubImage::CropTransparentBorder(bool KeepOnePixel)
{
    // The smallest box around the opaque pixels replaces the frame. With opaque pixels in columns
    // 3 to 6 and rows 2 to 4, a frame at Left 100 and Top 50 becomes 4 by 3 pixels at 103, 52.
    if (Empty() || !Transparent())
        return;
    const uint8_t t = ControlExtension->TransparentIndex();
    // Left, Top and the extensions stay as they are, so the remaining transparent pixel still
    // carries the frame's delay and disposal.
    const auto keepOne = [&] {
        FPixels.assign(1, t);
        Width = Height = 1;
        FreeBitmap();
    };
    const auto opaque = [&](int x, int y) { return FPixels[size_t(y) * Width + size_t(x)] != t; };
    // The limits start crossed over, so the first opaque column sets both. If right is still -1
    // after the scan, no opaque pixel exists.
    int left = Width, right = -1;
    for (int x = 0; x < Width; ++x)
        for (int y = 0; y < Height; ++y)
            if (opaque(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                break;
            }
    if (right < 0) {
        if (KeepOnePixel)
            keepOne();
        else
            Clear();
        return;
    }
    // An opaque pixel is known to exist here, so top and bottom are sure to be set, and the
    // columns outside the box need no second look.
    int top = Height, bottom = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = left; x <= right; ++x)
            if (opaque(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                break;
            }
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> box(size_t(w) * h);
    // The rows are found with the old Width, so the copy has to be complete before the frame's
    // position and size are changed.
    for (int y = 0; y < h; ++y)
        std::copy_n(FPixels.begin() + ptrdiff_t(size_t(top + y) * Width + left), w, box.begin() + ptrdiff_t(y) * w);
    FPixels = std::move(box);
    Left = uint16_t(Left + left);
    Top = uint16_t(Top + top);
    Width = uint16_t(w);
    Height = uint16_t(h);
    FreeBitmap();
}

// ---- OptimizeFrames ----------------------------------------------------------------------------------

void TGIFImage::OptimizeFrames(int Options, TPaletteReduction Reduction, int, TDiffusionKind)
{
    if (FImages->ItemCount() == 0)
        return;
    // Running painters reach the frames by index and draw their pixels, so they are halted before
    // either changes.
    StopPainting();
    FreeImageBitmap();
    // The scale is fixed by the frame count at the start, so deleting frames does not move it.
    // With 4 frames total is 24 and the sixth step reports 25. Passes may be switched off or skip
    // frames, which is why 100 comes from the closing call.
    const int total = 6 * FImages->ItemCount();
    int steps = 0;
    const auto step = [&] {
        ++steps;
        Progress(this, psRunning, uint8_t(std::min(100, steps * 100 / total)), false, COptimizing);
    };
    const auto frame = [&](int i) { return FImages->Frame(i); };
    Progress(this, psStarting, 0, false, COptimizing);
    try {
        if (Options & foColorMaps) {
            if (FHeader->ColorMap()->Count() > 0)
                FHeader->ColorMap()->SortByUse();
            for (int i = 0; i < FImages->ItemCount(); ++i) {
                if (frame(i)->ColorMap()->Count() > 0)
                    frame(i)->ColorMap()->SortByUse();
                step();
            }
        }
        if (Options & foCleanup) {
            // This loop has to precede the one on disposals, which asks for an opaque next frame:
            // dropping flags that no pixel uses lets more frames pass that test.
            for (int i = 0; i < FImages->ItemCount(); ++i) {
                TGIFSubImage* f = frame(i);
                if (f->Transparent()) {
                    const auto& px = f->PixelData();
                    if (std::find(px.begin(), px.end(), f->ControlExtension->TransparentIndex()) == px.end())
                        f->ControlExtension->SetTransparentColorFlag(false);
                }
                step();
            }
            for (int i = 0; i + 1 < FImages->ItemCount(); ++i) {
                TGIFSubImage* f = frame(i);
                TGIFSubImage* next = frame(i + 1);
                // A next frame restoring to previous shows again what this frame's disposal left.
                const bool nextRestores = next->ControlExtension && next->ControlExtension->DisposalMethod() == 3;
                // An opaque next frame that covers this one's whole rectangle hides whatever the
                // disposal left there, so the disposal has no visible effect. Setting it to 0 also
                // lets MergeWithPrevious compare against this frame, which it refuses for
                // disposals 2 and 3.
                if (f->ControlExtension && f->ControlExtension->DisposalMethod() >= 2 &&
                    f->ControlExtension->DisposalMethod() <= 3 && !next->Transparent() && !nextRestores &&
                    next->ScreenRect().contains(f->ScreenRect()))
                    f->ControlExtension->SetDisposalMethod(0);
            }
        }
        if (Options & foMergeFrames) {
            // Going backwards, each frame is compared with a lower one whose pixels are still
            // original. If frames 0, 1 and 2 share a pixel, frame 2 matches frame 1, then frame 1
            // matches frame 0. Forwards, frame 1 would already be transparent there and frame 2
            // would find no match.
            for (int i = FImages->ItemCount() - 1; i >= 1; --i) {
                int below = i - 1;
                // A frame with disposal 3 is undone before the next one appears, so the picture
                // underneath is that of an earlier frame. If frame 0 has this disposal too,
                // MergeWithPrevious turns it down.
                while (below > 0 && frame(below)->ControlExtension &&
                       frame(below)->ControlExtension->DisposalMethod() == 3)
                    --below;
                frame(i)->MergeWithPrevious(frame(below));
                step();
            }
        }
        if (Options & foCropFrames) {
            // Going down keeps the indices still to be visited valid after a deletion. A delay
            // handed to the frame before also travels on if that frame is deleted in its turn.
            for (int i = FImages->ItemCount() - 1; i >= 0; --i) {
                TGIFSubImage* f = frame(i);
                // A frame restoring to the background clears its whole rectangle afterwards: it keeps it.
                if (f->Empty() || !f->Transparent() || f->ControlExtension->DisposalMethod() == 2)
                    continue;
                // Read before cropping, which may clear the frame.
                const uint16_t delay = f->ControlExtension->DelayTime();
                // A frame of only transparent pixels goes, its delay added to the frame before, when that
                // frame stays on the screen meanwhile. The first frame (with the loop and its own delay) and
                // one after a frame that is disposed of keep one transparent pixel instead.
                TGIFSubImage* previous = i > 0 ? frame(i - 1) : nullptr;
                const bool previousStays =
                    previous && !previous->Empty() &&
                    (!previous->ControlExtension || previous->ControlExtension->DisposalMethod() < 2);
                // The crop empties a frame only when previousStays holds, so past the next check
                // previous is not null.
                f->CropTransparentBorder(!previousStays);
                if (!f->Empty())
                    continue;
                if (delay > 0) {
                    if (!previous->ControlExtension)
                        previous->Extensions()->AppendItem(new TGIFGraphicControlExtension(previous));
                    // The sum is held at the 16-bit limit: 65000 plus 1000 gives 65535, where a
                    // plain conversion would wrap to 464.
                    previous->ControlExtension->SetDelayTime(
                        uint16_t(std::min(0xFFFF, previous->ControlExtension->DelayTime() + delay)));
                }
                FImages->DeleteItem(i);
                step();
            }
        }
        if (Options & foCleanup) {
            // This comes after merging and cropping, which may add control extensions and delays.
            // Frame 0 is visited last and sees the final count: if the other frames were all
            // deleted, it loses its loop extension as well.
            for (int i = FImages->ItemCount() - 1; i >= 0; --i) {
                TGIFSubImage* f = frame(i);
                TGIFExtensionList* extensions = f->Extensions();
                for (int e = extensions->ItemCount() - 1; e >= 0; --e) {
                    TGIFExtension* x = extensions->Extension(e);
                    const bool loop = dynamic_cast<TGIFAppExtNSLoop*>(x);
                    if (dynamic_cast<TGIFCommentExtension*>(x) || dynamic_cast<TGIFTextExtension*>(x) ||
                        dynamic_cast<TGIFUnknownAppExtension*>(x) || (loop && (i != 0 || FImages->ItemCount() == 1)))
                        extensions->DeleteItem(e);
                }
                const bool one = FImages->ItemCount() == 1;
                // A control extension goes when it has no effect. For a single frame, delay and
                // disposal do not count either, as no other frame follows.
                if (TGIFGraphicControlExtension* c = f->ControlExtension)
                    if ((c->DelayTime() == 0 || one) && !c->TransparentColorFlag() && !c->UserInputFlag() &&
                        (c->DisposalMethod() < 2 || one))
                        delete c;  // leaves the frame's extensions
                if (f->Empty() && extensions->ItemCount() == 0)
                    FImages->DeleteItem(i);
                step();
            }
        } else if ((Options & foReduceColors) && Reduction == prCustomPalette) {
            RaiseGIFError(QStringLiteral("Invalid reduction method"));
        }
    } catch (...) {
        // Listeners that saw psStarting get a matching psEnding even on failure, and the error
        // then goes on to the caller.
        Progress(this, psEnding, 0, true, COptimizing);
        throw;
    }
    Progress(this, psEnding, 100, true, COptimizing);
    Changed(this);
}

// ---- OptimizeColorMaps -------------------------------------------------------------------------------

namespace {

// One colour of one map: its uses over the frames counted, its index there and in the new map.
struct TColorRecord {
    uint64_t Count = 0;
    int Index = 0;
    // 256 is no valid byte index and marks a colour that has no place yet. Records dropped by
    // Prune keep it.
    int NewIndex = 256;
    uint32_t Color = 0;  // red, green, blue from the low byte
    TColorRecord* Link = nullptr;  // the record of the same colour that took this one's uses
};

// The uses of the colours of one map over the frames that render with it.
struct THistogram {
    TGIFColorMap* Map;
    // List and Link point into this vector, so its size must stay as set at construction.
    std::vector<TColorRecord> Records;
    std::vector<TColorRecord*> List;
    std::vector<TGIFSubImage*> Frames;

    explicit THistogram(TGIFColorMap* ColorMap) : Map(ColorMap), Records(size_t(ColorMap->Count()))
    {
        for (int i = 0; i < ColorMap->Count(); ++i) {
            const uint8_t* t = ColorMap->Data() + 3 * i;
            Records[size_t(i)].Index = i;
            Records[size_t(i)].Color = uint32_t(t[0] | t[1] << 8 | t[2] << 16);
        }
    }
    // Counts the frame's pixels (not the transparent ones); whether a pixel is transparent.
    bool AddFrame(TGIFSubImage& Frame)
    {
        Frames.push_back(&Frame);
        const int transparent = Frame.Transparent() ? Frame.ControlExtension->TransparentIndex() : -1;
        bool used = false;
        for (uint8_t& p : Frame.PixelData()) {
            // Tested before the range check, because a transparent index may lie beyond the map
            // without being an error.
            if (p == transparent) {
                used = true;
                continue;
            }
            if (p >= Map->Count()) {
                Map->ReportWarning(1, QStringLiteral("Color not in color table"));
                p = 0;
            }
            if (Records[p].Count == std::numeric_limits<uint32_t>::max())
                break;
            ++Records[p].Count;
        }
        // Without a transparent pixel the flag goes, so this frame does not make the new map
        // reserve an entry. A frame still transparent afterwards has returned true.
        if (transparent >= 0 && !used) {
            Frame.ControlExtension->StoreTransparentIndex(0);
            Frame.ControlExtension->SetTransparentColorFlag(false);
        }
        return used;
    }
    // The used records, most used first.
    void Prune()
    {
        for (TColorRecord& r : Records)
            List.push_back(&r);
        // Equal counts keep their map order, and the unused records end up together at the back,
        // where one cut removes them.
        std::stable_sort(List.begin(), List.end(), [](auto* a, auto* b) { return a->Count > b->Count; });
        const auto unused = std::find_if(List.begin(), List.end(), [](auto* r) { return r->Count == 0; });
        List.erase(unused, List.end());
    }
};

// The squared distance of two colours in RGB.
int ColorDistance(uint32_t A, uint32_t B)
{
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        const int d = int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF);
        // Colours (10, 0, 0) and (13, 4, 0) give 9 + 16 = 25. The largest result, 3 * 255 * 255 =
        // 195075, fits an int easily.
        sum += d * d;
    }
    return sum;
}

}  // namespace

void TGIFImage::OptimizeColorMaps()
{
    StopPainting();
    FreeImageBitmap();
    std::vector<std::unique_ptr<THistogram>> histograms;
    bool transparencyUsed = false;
    if (FHeader->ColorMap()->Count() > 0) {
        auto global = std::make_unique<THistogram>(FHeader->ColorMap());
        for (int i = 0; i < FImages->ItemCount(); ++i) {
            TGIFSubImage* f = FImages->Frame(i);
            // Frames with a map of their own are left to the loop below, so no frame is in two
            // histograms and its pixels are renumbered once at most.
            if (!f->Empty() && f->ColorMap()->Count() == 0)
                transparencyUsed |= global->AddFrame(*f);
        }
        if (!global->Frames.empty())
            histograms.push_back(std::move(global));
    }
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        TGIFSubImage* f = FImages->Frame(i);
        if (f->Empty() || f->ColorMap()->Count() == 0)
            continue;
        auto local = std::make_unique<THistogram>(f->ColorMap());
        transparencyUsed |= local->AddFrame(*f);
        histograms.push_back(std::move(local));
    }
    // All used colours, equal colours merged into the first of them, most used first.
    std::vector<TColorRecord*> all;
    for (auto& h : histograms) {
        h->Prune();
        all.insert(all.end(), h->List.begin(), h->List.end());
    }
    // Sorting by colour makes equal colours neighbours, which is all the merge below compares.
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->Color > b->Color; });
    for (size_t i = 1; i < all.size(); ++i) {
        // Going through the neighbour's link keeps links one step long. Three records of one
        // colour with counts 5, 3 and 2 become 10, 0 and 0, the last two both linked to the first.
        TColorRecord* first = all[i - 1]->Link ? all[i - 1]->Link : all[i - 1];
        if (all[i]->Color == first->Color) {
            first->Count += all[i]->Count;
            all[i]->Count = 0;
            all[i]->Link = first;
        }
    }
    // Sorted again by the merged counts, the linked records, now at 0, fall behind every colour
    // that still has uses.
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->Count > b->Count; });
    const int limit = transparencyUsed ? 255 : 256;
    int final = 0;
    while (final < int(all.size()) && final < limit && all[size_t(final)]->Count > 0)
        ++final;
    uint8_t table[256][3] = {};
    for (int k = 0; k < final; ++k) {
        all[size_t(k)]->NewIndex = k;
        table[k][0] = uint8_t(all[size_t(k)]->Color);
        table[k][1] = uint8_t(all[size_t(k)]->Color >> 8);
        table[k][2] = uint8_t(all[size_t(k)]->Color >> 16);
    }
    // Colours beyond the limit come before the linked records in this order. So when a linked
    // record reads its partner's NewIndex, that index is already set, by the loop above or by the
    // nearest-colour search here.
    for (size_t k = size_t(final); k < all.size(); ++k) {
        TColorRecord* r = all[k];
        if (r->Link) {
            r->NewIndex = r->Link->NewIndex;
            continue;
        }
        int best = 0, bestDistance = std::numeric_limits<int>::max();
        for (int j = 0; j < final; ++j) {
            const int d = ColorDistance(all[size_t(j)]->Color, r->Color);
            // On equal distance the lower index wins, which is the more used colour.
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        r->NewIndex = best;
    }
    // Taken before final grows: with 255 colours the transparent index is 255 and the map gets 256
    // entries.
    const int newTransparent = final;
    if (transparencyUsed)
        ++final;  // black, the table being zeroed
    // Frames with empty maps draw with the global one. The histograms hold copies of the old
    // colours and indices, so clearing the maps loses nothing needed below.
    for (int i = 0; i < FImages->ItemCount(); ++i)
        FImages->Frame(i)->ColorMap()->ClearColors();
    FHeader->ColorMap()->LoadFromTriples(table, final);
    FHeader->ColorMap()->SetSorted(true);
    for (auto& h : histograms) {
        uint8_t map[256] = {};
        for (const TColorRecord& r : h->Records)
            map[r.Index] = uint8_t(std::min(r.NewIndex, 255));
        for (TGIFSubImage* f : h->Frames) {
            // The old index must be read before the new one overwrites it. A value of -1 equals no
            // byte, so all pixels of an opaque frame go through the map.
            const int oldTransparent = transparencyUsed && f->Transparent() ? f->ControlExtension->TransparentIndex() : -1;
            if (oldTransparent >= 0)
                f->ControlExtension->StoreTransparentIndex(uint8_t(newTransparent));
            for (uint8_t& p : f->PixelData())
                p = p == oldTransparent ? uint8_t(newTransparent) : map[p];
        }
    }
    for (int i = 0; i < FImages->ItemCount(); ++i) {
        // Bitmaps and palettes made from the old maps no longer fit the renumbered pixels.
        FImages->Frame(i)->FreeBitmap();
        FImages->Frame(i)->ResetFramePalette();
    }
    SetPalette(nullptr);
    Changed(this);
}

}  // namespace brs
