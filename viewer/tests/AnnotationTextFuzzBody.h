// The body of the annotation text's fuzz target, shared with the test that runs it over the seeds: the bytes
// read as an annotation text by an editor over a 64 x 48 picture, written, read and written again (the two
// texts must be equal), and every mark painted.
#pragma once

#include <QByteArrayView>

namespace brs::sample {

// Answers how many marks the text gave; aborts when writing what was read does not read back the same.
int ExerciseAnnotationText(QByteArrayView Input);

}  // namespace brs::sample
