// GIF colour maps: the table of triples, its conversions from palettes and colour tables, its stream form
// and the reordering by use.
#include "GIFImage.h"

#include <cstring>

namespace brs {

// Keeps GIF colours as packed red, green, blue bytes and converts them to and from palettes,
// bitmap colour tables and the stream. The storage is FCapacity triples long, of which the first
// FCount are in use. The shared base does the editing and sorting, and calls CountUse, RemapPixels
// and ColorsChanged, where the global and local maps supply what depends on their owner. The
// global map works on the frames that use it and on the screen background, the local map on its
// one frame. Sorting must count uses first, then renumber pixels and move the triples with the
// same index map, or pixels would change colour.
BRS_PUBLISHED(TGIFColorMap)
BRS_PUBLISHED(TGIFGlobalColorMap)
BRS_PUBLISHED(TGIFLocalColorMap)

namespace {

// Red goes in the low byte and blue in the third, so the triple 255, 128, 0 gives 0x0080FF.
TColor TripleColor(const uint8_t* t) { return TColor(t[0] | t[1] << 8 | t[2] << 16); }

}  // namespace

// Releases the storage too, and leaves notification to the caller: ColorsChanged is not called
// here.
void TGIFColorMap::ClearColors()
{
    FData.clear();
    FData.shrink_to_fit();
    FCount = FCapacity = 0;
    FSorted = false;
}

void TGIFColorMap::EnsureCapacity(int Count)
{
    if (Count < FCapacity)
        return;
    // The first step is 16 entries, then multiples of 32 up to 256: 17 colours get 32 entries, 33
    // get 64.
    FCapacity = Count <= 16 ? 16 : std::min(256, (Count + 31) / 32 * 32);
    FData.resize(size_t(FCapacity) * 3);
}

int TGIFColorMap::AddColor(TColor Color)
{
    if (FCount >= 256)
        RaiseGIFError(QStringLiteral("Color table overflow"));
    if (FCount >= FCapacity)
        EnsureCapacity(FCount + 1);
    // Taken only after EnsureCapacity, since growing the vector can move its storage.
    uint8_t* t = &FData[size_t(FCount) * 3];
    t[0] = uint8_t(Color);
    t[1] = uint8_t(Color >> 8);
    t[2] = uint8_t(Color >> 16);
    // A new colour has no known use count, so the order by use no longer holds.
    FSorted = false;
    const int index = FCount++;
    ColorsChanged();
    return index;
}

int TGIFColorMap::AddUniqueColor(TColor Color)
{
    const int found = FindColor(Color);
    return found >= 0 ? found : AddColor(Color);
}

int TGIFColorMap::FindColor(TColor Color) const
{
    const auto matches = [&](int i) { return TripleColor(&FData[size_t(i) * 3]) == (Color & 0xFFFFFF); };
    // After a sort the most used colours are in front, so the search starts there; otherwise it
    // starts at the newest entry. With duplicate colours this decides the result: the lowest index
    // in a sorted map, the highest in an unsorted one.
    if (FSorted) {
        for (int i = 0; i < FCount; ++i)
            if (matches(i))
                return i;
    } else {
        for (int i = FCount - 1; i >= 0; --i)
            if (matches(i))
                return i;
    }
    return -1;
}

// Later colours move down by one index. Pixels are not renumbered here, so those that refer to
// later entries then select a different colour.
void TGIFColorMap::DeleteColor(int Index)
{
    if (Index < 0 || Index >= FCount)
        RaiseGIFError(QStringLiteral("Invalid color index"));
    FData.erase(FData.begin() + Index * 3, FData.begin() + Index * 3 + 3);
    // The erase shortened the vector by one triple; this restores the length that FCapacity
    // promises.
    FData.resize(size_t(FCapacity) * 3);
    --FCount;
    FSorted = false;
    ColorsChanged();
}

// A bad index yields a warning and the first colour instead of an error; only an empty map, which
// has no colour to fall back on, raises one.
TColor TGIFColorMap::ColorAt(int Index)
{
    if (Index < 0 || Index >= FCount) {
        ReportWarning(1, QStringLiteral("Invalid color index"));
        if (FCount == 0)
            RaiseGIFError(QStringLiteral("Color table is empty"));
        Index = 0;
    }
    return TripleColor(&FData[size_t(Index) * 3]);
}

// Pads the table with zero bytes up to Entries but never cuts colours off. Five colours with
// Entries 8 give 24 bytes, the last 9 of them zero. An empty map writes nothing, and Entries of
// zero or less selects the power of two given by BitDepth().
void TGIFColorMap::WriteTable(QIODevice& Stream, int Entries) const
{
    if (FCount == 0)
        return;
    if (Entries <= 0)
        Entries = 1 << BitDepth();
    QByteArray table(qsizetype(std::max(Entries, FCount)) * 3, '\0');
    std::memcpy(table.data(), FData.data(), size_t(FCount) * 3);
    if (Stream.write(table) != table.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TGIFColorMap::ReadTable(QIODevice& Stream, int Count)
{
    ClearColors();
    EnsureCapacity(Count);
    ReadExact(Stream, FData.data(), qint64(Count) * 3);
    // Set only after the read, so if ReadExact throws, the map is left empty rather than claiming
    // colours it did not get.
    FCount = Count;
}

void TGIFColorMap::LoadFromPalette(const TMaxLogPalette* Palette)
{
    ClearColors();
    const int n = Palette ? std::min<int>(Palette->palNumEntries, 256) : 0;
    if (n == 0)
        return;
    EnsureCapacity(n);
    for (int i = 0; i < n; ++i) {
        const TPaletteEntry& e = Palette->palPalEntry[i];
        FData[i * 3] = e.peRed;
        FData[i * 3 + 1] = e.peGreen;
        FData[i * 3 + 2] = e.peBlue;
    }
    FCount = n;
    ColorsChanged();
}

void TGIFColorMap::LoadFromRGBQuads(const TRgbQuad* Quads, int Count)
{
    ClearColors();
    Count = std::min(Count, 256);
    if (Count <= 0)
        return;
    EnsureCapacity(Count);
    for (int i = 0; i < Count; ++i) {
        FData[i * 3] = Quads[i].rgbRed;
        FData[i * 3 + 1] = Quads[i].rgbGreen;
        FData[i * 3 + 2] = Quads[i].rgbBlue;
    }
    FCount = Count;
    ColorsChanged();
}

void TGIFColorMap::LoadFromDIBColorTable(const TBitmap& Bitmap)
{
    const QList<QRgb>& table = Bitmap.ColorTable();
    std::vector<TRgbQuad> quads;
    for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
        quads.push_back({uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0});
    LoadFromRGBQuads(quads.data(), int(quads.size()));
    // LoadFromRGBQuads returns before notifying when the table is empty, so this call covers a
    // bitmap without colours.
    ColorsChanged();
}

void TGIFColorMap::LoadFromTriples(const uint8_t (*Triples)[3], int Count)
{
    std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(Triples),
                              reinterpret_cast<const uint8_t*>(Triples) + 256 * 3);
    ClearColors();
    Count = std::min(Count, 256);
    if (Count <= 0)
        return;
    EnsureCapacity(Count);
    std::memcpy(FData.data(), copy.data(), size_t(Count) * 3);
    FCount = Count;
    ColorsChanged();
}

// The caller owns the result, which is null for an empty map.
std::unique_ptr<TMaxLogPalette> TGIFColorMap::CreatePaletteHandle() const
{
    if (FCount == 0)
        return nullptr;
    auto palette = std::make_unique<TMaxLogPalette>();
    palette->palVersion = 0x300;
    palette->palNumEntries = uint16_t(FCount);
    for (int i = 0; i < FCount; ++i)
        palette->palPalEntry[i] = {FData[i * 3], FData[i * 3 + 1], FData[i * 3 + 2], 4};
    return palette;
}

void TGIFColorMap::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TGIFColorMap*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Without this check ClearColors would wipe the source before it is copied.
    if (source == this)
        return;
    ClearColors();
    FCapacity = source->FCapacity;
    FCount = source->FCount;
    FSorted = source->FSorted;
    FData.assign(size_t(FCapacity) * 3, 0);
    if (FCount > 0)  // an empty map may have no storage at all
        std::memcpy(FData.data(), source->FData.data(), size_t(FCount) * 3);
    ColorsChanged();
}

// Reorders the colours so that the most used come first and keeps the pixels' appearance by
// renumbering them. Returns false if there are fewer than two colours, and true otherwise, even if
// the order was already right.
bool TGIFColorMap::SortColorsByUse()
{
    if (FCount < 2)
        return false;
    FSorted = true;
    std::array<std::pair<int, int>, 256> histogram;
    // Each entry pairs a use count with its original index, so the old position survives the sort.
    for (int i = 0; i < 256; ++i)
        histogram[i] = {0, i};
    CountUse(histogram);
    // Quicksort by use, largest first.
    const auto sort = [&](const auto& self, int lo, int hi) -> void {
        while (lo < hi) {
            const int pivot = histogram[(lo + hi) / 2].first;
            int i = lo, j = hi;
            do {
                while (histogram[i].first > pivot) ++i;
                while (histogram[j].first < pivot) --j;
                if (i <= j) {
                    std::swap(histogram[i], histogram[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (lo < j)
                self(self, lo, j);
            // The left part is handled by recursion and the right part by the next pass of this
            // loop. Equal counts may change places, as the sort is not stable.
            lo = i;
        }
    };
    sort(sort, 0, FCount - 1);
    bool inOrder = true;
    for (int k = 0; k < FCount; ++k)
        inOrder = inOrder && histogram[k].second == k;
    if (inOrder)
        return true;
    std::array<uint8_t, 256> map;
    // Starting from identity leaves index values at or above FCount unchanged when pixels are
    // remapped.
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(i);
    // Turns the sorted list into old index to new index. Uses of 5, 0 and 9 sort to old indices 2,
    // 0, 1, so map[2] = 0, map[0] = 1 and map[1] = 2, and the count then drops to 2.
    for (int k = 0; k < FCount; ++k)
        map[histogram[k].second] = uint8_t(k);
    RemapPixels(map);
    // The moves overlap, so they read from a copy; in place, a triple could be overwritten before
    // it was moved.
    const std::vector<uint8_t> old = FData;
    for (int j = 0; j < FCount; ++j)
        std::memcpy(&FData[size_t(map[j]) * 3], &old[size_t(j) * 3], 3);
    // Counts are in descending order, so the first zero marks the start of the unused colours,
    // which are dropped.
    for (int k = 0; k < FCount; ++k)
        if (histogram[k].first == 0) {
            FCount = k;
            break;
        }
    ColorsChanged();
    return true;
}

// ---- The two kinds ---------------------------------------------------------------------------------

namespace {

// Calls Body for every frame of the image whose active map is Map.
template <class F>
void ForFramesUsing(TGIFImage* Image, const TGIFColorMap* Map, F Body)
{
    if (!Image)
        return;
    for (int i = 0; i < Image->Images()->ItemCount(); ++i) {
        TGIFSubImage* frame = Image->Images()->Frame(i);
        if (frame->UsedColorMap() == Map)
            Body(*frame);
    }
}

// The histogram has 256 entries so that any pixel byte is a valid index, even one beyond the
// colours in use.
void CountFrameUse(const TGIFSubImage& Frame, std::array<std::pair<int, int>, 256>& Histogram)
{
    for (uint8_t p : Frame.PixelData())
        ++Histogram[p].first;
}

void RemapFrame(TGIFSubImage& Frame, const std::array<uint8_t, 256>& Map)
{
    for (uint8_t& p : Frame.PixelData())
        p = Map[p];
    // The transparent index refers to the same table as the pixels, so it must follow its colour
    // to the new position.
    if (Frame.HasTransparentIndex && Frame.ControlExtension)
        Frame.ControlExtension->StoreTransparentIndex(Map[Frame.ControlExtension->TransparentIndex()]);
}

}  // namespace

void TGIFGlobalColorMap::ReportWarning(int Severity, const QString& Message)
{
    if (FHeader && FHeader->Image())
        FHeader->Image()->ReportWarning(this, Severity, Message);
}

void TGIFGlobalColorMap::CountUse(std::array<std::pair<int, int>, 256>& Histogram)
{
    ForFramesUsing(FHeader->Image(), this, [&](TGIFSubImage& f) { CountFrameUse(f, Histogram); });
    // The screen's background colour stays in the map even when no pixel shows it.
    if (FHeader->BackgroundColorIndex < Count())
        ++Histogram[FHeader->BackgroundColorIndex].first;
}

// Frames that use another map are skipped, because their indices refer to different colours.
void TGIFGlobalColorMap::RemapPixels(const std::array<uint8_t, 256>& Map)
{
    ForFramesUsing(FHeader->Image(), this, [&](TGIFSubImage& f) { RemapFrame(f, Map); });
    FHeader->BackgroundColorIndex = Map[FHeader->BackgroundColorIndex];
}

// Needs a header. Without frames there are no pixel counts to sort by, and the sort could drop
// colours merely because nothing had been counted.
bool TGIFGlobalColorMap::SortByUse()
{
    TGIFImage* image = FHeader->Image();
    if (!image || image->Images()->ItemCount() == 0)
        return false;
    return SortColorsByUse();
}

// Unlike the counting and remapping methods, this accepts a missing header or image, so a map
// without an owner can still be edited.
void TGIFGlobalColorMap::ColorsChanged()
{
    if (FHeader && FHeader->Image())
        FHeader->Image()->SetPalette(nullptr);
}

void TGIFLocalColorMap::ReportWarning(int Severity, const QString& Message)
{
    if (FFrame && FFrame->Image())
        FFrame->Image()->ReportWarning(this, Severity, Message);
}

// Needs an owning frame, and counts that frame alone.
void TGIFLocalColorMap::CountUse(std::array<std::pair<int, int>, 256>& Histogram)
{
    CountFrameUse(*FFrame, Histogram);
}

void TGIFLocalColorMap::RemapPixels(const std::array<uint8_t, 256>& Map) { RemapFrame(*FFrame, Map); }

bool TGIFLocalColorMap::SortByUse() { return SortColorsByUse(); }

// Resets the palette of the owning frame only; a map without a frame has nothing to reset.
void TGIFLocalColorMap::ColorsChanged()
{
    if (FFrame)
        FFrame->ResetFramePalette();
}

}  // namespace brs
