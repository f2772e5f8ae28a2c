// One input for the component-stream fuzzing: read as a stream into sample objects, converted to
// text, and read as text. Shared by the libFuzzer target and the mutation test.
#pragma once

#include <QByteArrayView>

namespace brs::sample {

// Every failure must be an error of ours; anything read must write and read back again.
void ExerciseStreamInput(QByteArrayView data);

}  // namespace brs::sample
