// Damaged input for the metadata fuzz bodies: tags of every format with odd counts and short data, and
// deterministic damages of a stored document, must never crash, abort or half-load (the libFuzzer targets
// dig deeper).
#include "foundation/ComponentStream.h"
#include "TifSample.h"

#include <gtest/gtest.h>
#include <random>

namespace brs {
namespace {

// One to three damages: flipped bytes, a truncation, or a removed run.
QByteArray Damaged(QByteArray b, std::mt19937& rng)
{
    const int damages = 1 + int(rng() % 3);
    for (int i = 0; i < damages && !b.isEmpty(); ++i) {
        const qsizetype at = qsizetype(rng() % b.size());
        switch (rng() % 3) {
        case 0: b[at] = char(rng()); break;
        case 1: b.truncate(at); break;
        default: b.remove(at, qsizetype(1 + rng() % 16)); break;
        }
    }
    return b;
}

TEST(MetadataFuzz, TagsOfEveryFormatCountAndLength)
{
    std::mt19937 rng(19);
    for (int format = 0; format < 16; ++format)
        for (const int32_t count : {0, 1, 2, 3, -1, 0x7FFFFFFF})
            for (int length : {0, 1, 3, 8, 17}) {
                QByteArray input(7, 0);
                input[0] = char(format);
                const uint16_t pick = uint16_t(rng() % 700);
                input[1] = char(pick & 0xFF);
                input[2] = char(pick >> 8);
                for (int i = 0; i < 4; ++i) input[3 + i] = char((uint32_t(count) >> (8 * i)) & 0xFF);
                for (int i = 0; i < length; ++i) input.append(char(rng()));
                sample::ExerciseTagInput(input);
            }
}

TEST(MetadataFuzz, DamagedDocumentModelsNeverHalfLoad)
{
    TOwnedPtr<TTifModel> model(NewObject<TTifModel>());
    sample::FillCanon(*model->Tifs()->Add());
    TModelStream plain, packed;
    model->ToStream(plain, false);
    model->ToStream(packed, true);
    const QList<QByteArray> seeds = {plain.data(), packed.data()};
    for (const QByteArray& s : seeds) sample::ExerciseTifModelInput(s);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) sample::ExerciseTifModelInput(Damaged(seeds[i % 2], rng));
}

}  // namespace
}  // namespace brs
