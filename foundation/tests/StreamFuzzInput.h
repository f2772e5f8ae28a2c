// One input for the component-stream fuzzing: read as a stream into sample objects, converted to
// text, and read as text. Shared by the libFuzzer target and the mutation test.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <random>

namespace brs::sample {

// Every failure must be an error of ours; anything read must write and read back again.
void ExerciseStreamInput(QByteArrayView data);

// One to four random damages of the bytes: flipped bits, tag-like bytes, truncation, a huge length inserted,
// a repeated or a removed run.
QByteArray MutateInput(QByteArray b, std::mt19937& rng);

}  // namespace brs::sample
