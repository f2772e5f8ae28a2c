/*
 * Holds two replaceable process-wide callbacks, each in a function-local static that its setter
 * swaps and its getter exposes.
 */
#include "uImagePropsPart.h"

#include <utility>

namespace brs {

namespace {

TImagePropsPartFactory& StoredFactory()
{
    // Constructed on first use, so installing during static initialisation works.
    static TImagePropsPartFactory factory;
    return factory;
}

TIPTCEditorRun& StoredIPTCEditorRun()
{
    static TIPTCEditorRun run;
    return run;
}

}  // namespace

TImagePropsPartFactory SetImagePropsPartFactory(TImagePropsPartFactory Factory)
{
    return std::exchange(StoredFactory(), std::move(Factory));
}
// The reference is to the live slot: a later set changes what it shows.
const TImagePropsPartFactory& ImagePropsPartFactory() { return StoredFactory(); }

TIPTCEditorRun SetIPTCEditorRun(TIPTCEditorRun Run) { return std::exchange(StoredIPTCEditorRun(), std::move(Run)); }
const TIPTCEditorRun& IPTCEditorRun() { return StoredIPTCEditorRun(); }

}  // namespace brs
