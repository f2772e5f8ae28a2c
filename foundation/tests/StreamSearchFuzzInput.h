// One input for fuzzing the stream search and line reading: FindStringInStream (both directions, any
// occurrence, small blocks so their borders fall anywhere) and ReadLine are checked against naive
// references over the same bytes. Shared by the libFuzzer target and a test over random inputs.
#pragma once

#include <QByteArrayView>

namespace brs::sample {

// Aborts when a result differs from the reference.
void ExerciseStreamSearchInput(QByteArrayView Data);

}  // namespace brs::sample
