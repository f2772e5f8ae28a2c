// One input for the schedule fuzzing: the bytes become a schedule's stored values (any value, as stored
// image records may hold them) and a window, and the schedule lists its occurrences. Shared by the
// libFuzzer target and the random-input test.
#pragma once

#include <QByteArrayView>

namespace brs::sample {

// Runs GetPeriods on the decoded schedule and window: the number of occurrences, or -1 when one breaks the
// rules (a reversed occurrence, one outside the window or before the start, more than the limit allows).
// Windows span at most MaxWindowDays days, so that a run stays quick.
int ExerciseScheduleInput(QByteArrayView data);
inline constexpr double MaxWindowDays = 1500;

}  // namespace brs::sample
