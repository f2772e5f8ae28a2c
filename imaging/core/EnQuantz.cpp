#include "EnQuantz.h"

#include <vector>

namespace brs {

namespace {

constexpr int CellCount = 32768;
constexpr int64_t FullScore = int64_t(1) << 30;

struct TCandidate {
    uint8_t Red, Green, Blue;
};

int Distance(const TCandidate& a, const TCandidate& b)
{
    return ColorDistance(a.Red, a.Green, a.Blue, b.Red, b.Green, b.Blue);
}

// Counters of the 15-bit colour cells (red div 8 + 32 x green div 8 + 1024 x blue div 8), saturating at
// 65535; returns the number of distinct cells.
int BuildHistogram(const TDibGraphic& graphic, std::vector<uint16_t>& counts)
{
    int distinct = 0;
    if (graphic.IsEmpty()) return 0;
    std::vector<TRgb> line(static_cast<size_t>(graphic.Width()));
    for (int y = 0; y < graphic.Height(); ++y) {
        graphic.ReadRgbRow(y, line.data());
        for (const TRgb& c : line) {
            uint16_t& n = counts[(c.Red >> 3) | (c.Green >> 3) << 5 | (c.Blue >> 3) << 10];
            if (n < 65535 && ++n == 1) ++distinct;
        }
    }
    return distinct;
}

// Cells seen at most this often are dropped; the more distinct cells, the higher the bar.
int ThresholdFor(int distinct)
{
    static constexpr struct {
        int Below, Threshold;
    } table[] = {{1250, 2}, {2500, 5}, {5000, 10}, {10000, 15}};
    for (const auto& row : table)
        if (distinct < row.Below) return row.Threshold;
    return 20;
}

std::vector<TCandidate> Candidates(const std::vector<uint16_t>& counts, int threshold)
{
    std::vector<TCandidate> list;
    for (int cell = 0; cell < CellCount; ++cell)
        if (counts[cell] > threshold)
            list.push_back({uint8_t((cell & 31) * 8), uint8_t((cell >> 5 & 31) * 8), uint8_t((cell >> 10 & 31) * 8)});
    return list;
}

// Brings Count candidates to the front: first the one nearest to white, then each time the candidate
// whose score (the sum over the colours chosen so far of 2^30 / distance; 2^30 when it equals one of them)
// is lowest below 2^30, the first on equal scores, or the next in line when none is below. Each score is
// kept up to date as colours are chosen, so a pick costs one pass over the candidates.
void Reduce(std::vector<TCandidate>& list, int count, uint8_t& lastPercent, const TVavuvuroProgressEvent& event)
{
    const int n = static_cast<int>(list.size());
    const TCandidate white{255, 255, 255};
    int pick = 0;
    for (int j = 1; j < n; ++j)
        if (Distance(list[j], white) < Distance(list[pick], white)) pick = j;

    std::vector<int64_t> score(static_cast<size_t>(n), 0);
    std::vector<bool> equalsChosen(static_cast<size_t>(n), false);
    for (int i = 0; i < count; ++i) {
        lastPercent = ReportPercentProgress(nullptr, i, 0, event, count, lastPercent);
        std::swap(list[i], list[pick]);
        std::swap(score[i], score[pick]);
        const bool chosenEqual = equalsChosen[i];
        equalsChosen[i] = equalsChosen[pick];
        equalsChosen[pick] = chosenEqual;

        int best = -1;
        int64_t bestScore = FullScore;
        for (int j = i + 1; j < n; ++j) {
            if (!equalsChosen[j]) {
                const int d = Distance(list[i], list[j]);
                if (d == 0)
                    equalsChosen[j] = true;
                else
                    score[j] += FullScore / d;
            }
            const int64_t s = equalsChosen[j] ? FullScore : score[j];
            if (s < bestScore) {
                bestScore = s;
                best = j;
            }
        }
        pick = best >= 0 ? best : i + 1;
    }
}

}  // namespace

void BuildOptimizedPalette(const TDibGraphic& Graphic, TMaxLogPalette& Palette, uint16_t Count, uint8_t& LastPercent,
                           const TVavuvuroProgressEvent& Event)
{
    const int count = qMin<int>(Count, 256);
    std::vector<uint16_t> counts(CellCount, 0);
    const int distinct = BuildHistogram(Graphic, counts);
    std::vector<TCandidate> list = Candidates(counts, ThresholdFor(distinct));
    if (static_cast<int>(list.size()) > count) Reduce(list, count, LastPercent, Event);

    Palette = TMaxLogPalette{};
    Palette.palVersion = 0x300;
    Palette.palNumEntries = static_cast<uint16_t>(count);
    const int used = qMin<int>(count, static_cast<int>(list.size()));
    for (int i = 0; i < used; ++i) Palette.palPalEntry[i] = {list[i].Red, list[i].Green, list[i].Blue, 0};
}

}  // namespace brs
