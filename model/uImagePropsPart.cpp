#include "uImagePropsPart.h"

#include <utility>

namespace brs {

namespace {

TImagePropsPartFactory& StoredFactory()
{
    static TImagePropsPartFactory factory;
    return factory;
}

TIPTCEditorRun& StoredIPTCEditorRun()
{
    static TIPTCEditorRun run;
    return run;
}

}  // namespace

void SetImagePropsPartFactory(TImagePropsPartFactory Factory) { StoredFactory() = std::move(Factory); }
const TImagePropsPartFactory& ImagePropsPartFactory() { return StoredFactory(); }

void SetIPTCEditorRun(TIPTCEditorRun Run) { StoredIPTCEditorRun() = std::move(Run); }
const TIPTCEditorRun& IPTCEditorRun() { return StoredIPTCEditorRun(); }

}  // namespace brs
