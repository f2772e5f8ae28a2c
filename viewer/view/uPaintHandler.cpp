// The paint handler's processing step.
#include "viewer/view/uPaintHandler.h"

namespace brs {

bool TPaintHandler::Execute()
{
    bool apply = true;
    if (OnBeforeProcessing)
        OnBeforeProcessing(this);
    if (OnExecute)
        OnExecute(this, apply);
    return apply;
}

}  // namespace brs
