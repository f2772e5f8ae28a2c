// The body of the macro-param editors' fuzz target, shared with the test that runs it over the seeds: the
// bytes read as a param model file (plain and compressed) and as an XMP side file, every top-level param laid
// out by the editor handler on an offscreen scroll box, refreshed, each control's change fired once, reset; the
// XMP input also read by the meta-info frame as a side file (every page filled, saved back to the copy).
#pragma once

#include <QByteArrayView>

namespace brs::sample {

// Answers how many editor controls were laid out.
int ExerciseParamEditorsInput(QByteArrayView Input);

}  // namespace brs::sample
