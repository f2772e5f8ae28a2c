// Added noise and the mask.
#include "QelEnTransf.h"

#include "QelEnTransf_frame.h"

#include <cstring>
#include <random>

namespace brs {

using namespace qel_frame;

// Adds random noise to the colour values, or turns pixels white by a threshold. Both transforms
// hand a row function to ApplyThroughCopy and MapRows. The noise draws of a row depend only on the
// seed and the row number, so a given seed yields the same picture whatever the number of threads.
BRS_PUBLISHED(TNoiseTransform)
BRS_PUBLISHED(TMaskTransform)

namespace {

// The draws of one row: SplitMix64 started from the transform's seed and the row.
class TRowRandom {
public:
    TRowRandom(uint64_t Seed, int Row) : FState(Seed ^ (uint64_t(Row) + 1) * 0xD1B54A32D192ED03ull) {}
    // Uniform in 0 .. Range - 1.
    int Below(int Range) { return int((Next() >> 32) * uint64_t(Range) >> 32); }

private:
    // Below scales the upper 32 bits of this to its range: 0x80000000 with Range 20 gives 10.
    uint64_t Next()
    {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t FState;
};

}  // namespace

void TNoiseTransform::Apply(TDibGraphic* Graphic)
{
    ApplyThroughCopy(*this, Graphic, nullptr, [this](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        const int amount = Amount, half = Amount / 2;
        // Settled once, before the rows start, so that all rows share it; 0 asks for a new random
        // seed on each run.
        const uint64_t seed = Seed != 0 ? Seed : (uint64_t(std::random_device{}()) << 32 | std::random_device{}());
        const size_t values = size_t(source.Width()) * 3;
        MapRows(source, result, MaxThreads, progress, [&](int y, const uint8_t* in, uint8_t* out) {
            // An Amount of 1 could only draw 0 with half 0, so the row is copied.
            if (amount <= 1) {
                std::memcpy(out, in, values);
                return;
            }
            // An Amount of 20 adds -10 to 9; 250 + 9 is held at 255.
            TRowRandom random(seed, y);
            for (size_t i = 0; i < values; ++i)
                out[i] = uint8_t(BoundInteger(in[i] + random.Below(amount) - half, 0, 255));
        });
    });
}

void TMaskTransform::Apply(TDibGraphic* Graphic)
{
    ApplyThroughCopy(*this, Graphic, "Masking only works for 24-bit bitmaps",
                     [this](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
                         const int w = source.Width(), threshold = Threshold;
                         MapRows(source, result, MaxThreads, progress, [&](int, const uint8_t* in, uint8_t* out) {
                             for (int i = 0; i < 3 * w; i += 3) {
                                 // The third byte alone decides: with Threshold 200, a pixel (10,
                                 // 20, 201) turns white and (10, 20, 200) stays.
                                 const bool white = in[i + 2] > threshold;
                                 out[i] = white ? 255 : in[i];
                                 out[i + 1] = white ? 255 : in[i + 1];
                                 out[i + 2] = white ? 255 : in[i + 2];
                             }
                         });
                     });
}

}  // namespace brs
