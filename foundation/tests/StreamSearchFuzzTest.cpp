// Random inputs through the stream-search fuzz check: searches and line reading over bytes from a small
// alphabet, where matches overlap and cross block borders often, must agree with the naive references.
#include "StreamSearchFuzzInput.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>

namespace brs {
namespace {

TEST(StreamSearchFuzz, RandomInputsAgreeWithTheReferences)
{
    std::mt19937 rng(18);
    const char alphabet[] = {'a', 'b', '\r', '\n'};
    for (int run = 0; run < 3000; ++run) {
        QByteArray input(5, 0);
        for (char& c : input) c = char(rng());
        input[3] = char(rng() % 2);  // starts mostly inside the data
        const int length = int(rng() % 600);
        for (int i = 0; i < length; ++i) input += alphabet[rng() % (run % 2 ? 2 : 4)];
        sample::ExerciseStreamSearchInput(input);
    }
}

}  // namespace
}  // namespace brs
