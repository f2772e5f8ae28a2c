// ThreadSanitizer builds (BRS_TSAN_SUPPRESSIONS names testing/tsan.supp): reports whose racing accesses lie
// inside the uninstrumented system and Qt libraries (their locks and atomics are invisible to it) are
// suppressed by that file, and the tests' child processes may run after a fork. TSAN_OPTIONS given at the run
// add to these. Included once per program: by the test main and by the programs the tests start.
#pragma once

#ifdef BRS_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" BRS_TSAN_SUPPRESSIONS " die_after_fork=0";
}
#endif
