// Resampling filters and the separable two-pass resampler of 24-bit and 8-bit grey rows: for each
// destination column and each destination row a list of contributors (source pixel, weight) is built once
// and then used for every row and every column of the passes; the column lists are laid out as runs of
// weights (TWeightRuns) that the horizontal pass sums eight destination pixels of several rows at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace brs {

// One resampling filter: its value at the distance t = |x| (in source pixels) and its support radius.
struct TResampleFilter {
    const char* Name;
    float Support;
    float (*Function)(float t);
};

constexpr int CResampleFilterCount = 6;
// By filter index: triangle, Hermite, bell, B-spline, Lanczos3, Mitchell.
extern const TResampleFilter ResampleFilters[CResampleFilterCount];

// One source pixel and its weight in a destination pixel.
struct TContributor {
    int Pixel;
    float Weight;
};

// The contributors of every destination pixel along one axis, stored back to back. No weight is 0, and the
// weights of a destination pixel add up to 1. A list holds at most MaxContributors entries (far more than
// any real resize needs); the builders below raise EVavuvuroError "Image too large to resize", before
// allocating, for a list that could grow longer.
class TContributorList {
public:
    static constexpr double MaxContributors = 1 << 24;
    int Count() const { return static_cast<int>(FStart.size()) - 1; }
    const TContributor* Begin(int i) const { return FItems.data() + FStart[i]; }
    const TContributor* End(int i) const { return FItems.data() + FStart[i + 1]; }

    // Building: the contributors of destination pixel 0, then Close, then pixel 1 ...
    void Add(int pixel, float weight)
    {
        if (weight != 0.0f)
            FItems.push_back({pixel, weight});
    }
    void Close();  // ends the current destination pixel and brings its weights to a sum of 1
    void Reserve(double Entries, int Pixels);  // room for about that many, within reason

    // Raises "Image too large to resize" when a list may hold more than MaxContributors entries.
    static void CheckSize(double MostEntries);
    // The contributors of destination pixels First .. First + Count - 1 (0 <= First, First + Count <= Count()),
    // numbered from 0: the part of a resize that a window of the destination needs.
    TContributorList Slice(int First, int Count) const;
    // The lowest and highest source pixel of the list (Lo > Hi when it has none), and every pixel moved by
    // Offset: a list over columns Lo .. Hi only, numbered from 0, after Shift(-Lo).
    void PixelRange(int& Lo, int& Hi) const;
    void Shift(int Offset);

private:
    std::vector<TContributor> FItems;
    std::vector<int> FStart{0};
};

// The filtered contributors: destination pixel i is centred on source position i / scale with
// scale = (DestSize - 1) / (SourceSize - 1) (DestSize for a 1-pixel source), so that the first and last
// pixels of both sides line up. Reducing widens the filter by 1 / scale. Source positions outside the
// image are mirrored back at the edges. Needs DestSize >= 2.
TContributorList FilterContributors(const TResampleFilter& Filter, int SourceSize, int DestSize);
// The nearest source pixel of each destination pixel's centre, weight 1 (a plain stretch copy).
TContributorList NearestContributors(int SourceSize, int DestSize);
// Each destination pixel averages the source area it covers, partly covered pixels by their share.
TContributorList AreaContributors(int SourceSize, int DestSize);
// The same lists for destination pixels First .. First + Count - 1 only (0 <= First, First + Count <=
// DestSize), numbered from 0: equal to Slice(First, Count) of the whole list, at the cost of the part. They
// raise for the same sizes as the whole lists.
TContributorList FilterContributors(const TResampleFilter& Filter, int SourceSize, int DestSize, int First, int Count);
TContributorList NearestContributors(int SourceSize, int DestSize, int First, int Count);
TContributorList AreaContributors(int SourceSize, int DestSize, int First, int Count);

// A contributor list laid out for the horizontal pass, built once per resize and shared by every row and
// thread: each destination pixel whose sources ascend gets a run of Taps weights (the longest such span in
// the list) from source pixel First, with weight 0 where the list has none, so its sum takes the same
// steps as the list's; the others (mirrored at an edge) have First -1 and are summed from the list. Taps is
// 0 (every pixel from the list) when a run would be longer than the source.
struct TWeightRuns {
    int Taps = 0;
    std::vector<int> First;      // by destination pixel
    std::vector<float> Weights;  // Taps per destination pixel
};
TWeightRuns MakeWeightRuns(const TContributorList& List, int SourceSize);

// A picture read as rows of blue, green, red bytes (3 x Width bytes per row), or, with Channels 1, of
// one grey byte per pixel.
struct TBgrSource {
    int Width = 0, Height = 0;
    // Row y: a pointer into the picture, or Scratch (Channels x Width bytes) filled by the callee. Called
    // from several threads at once.
    std::function<const uint8_t*(int y, uint8_t* Scratch)> Row;
    int Channels = 3;
    // When set: the source of columns First .. First + Count - 1 only, numbered from 0 (a resize to a window
    // of the result reads no more of each row than its columns need).
    std::function<TBgrSource(int First, int Count)> Columns;
};

// Receives destination row y as blue, green, red bytes (grey bytes for a one-channel source); called from
// several threads at once.
using TBgrSink = std::function<void(int y, const uint8_t* Bgr)>;

// Progress, from the calling thread: Done of Total rows of Pass 0 (the horizontal pass), Pass 1 (the
// vertical pass) or Pass 2 (destination rows of both passes at once).
using TResampleProgress = std::function<void(int Pass, int Done, int Total)>;

// Resamples Source to Columns.Count() x Rows.Count() pixels: the horizontal pass sums each channel of a
// source row over the column contributors into a row of bytes (rounded, halves to even, bounded to
// 0..255), the vertical pass sums those rows over the row contributors likewise. Column pixels index
// Source's columns, row pixels its rows. The horizontal rows are kept only while destination rows still
// need them (a ring of rows per band of destination rows) unless each destination row spans so much of
// the source that bands would sum it over and over; then all of them are made first. Rows run in
// parallel (MaxThreads as ParallelRows); the result does not depend on the number of threads.
void ResampleBgr(const TBgrSource& Source, const TContributorList& Columns, const TContributorList& Rows,
                 const TBgrSink& Sink, int MaxThreads, const TResampleProgress& Progress = {});

// On one thread (MaxThreads 1) ResampleBgr asks Source.Row for rows from the top down, never for a row this
// many rows or more above the lowest row it has asked for so far: a source read in order (a decoder's
// rows) needs to keep only that many rows.
int ResampleRowWindow(const TContributorList& Rows, int SourceHeight);

}  // namespace brs
