// The frame library dialog as the data model's editor of a Frame step's design.
#include "dialogFrameModel.h"

#include "editors/EffectEditors.h"

namespace brs::editors {

std::unique_ptr<IFrameDesignDialog> TDialogEffectEditors::CreateFrameDesignDialog()
{
    return std::make_unique<TdlgFrameModel>();
}

}  // namespace brs::editors
