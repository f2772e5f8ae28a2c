/*
 * Gives the base list dialog a captions frame and a new caption list to edit.
 */
#include "dialogImageCaptions.h"

namespace brs::editors {

TdlgImageCaptions::TdlgImageCaptions()
    : TOverlayListDialog("dlgImageCaptions", "Captions...", new TfraCaptions, NewObject<TImageCaptions>())
{
    fraCaptions1 = static_cast<TfraCaptions*>(Frame());
}

}  // namespace brs::editors
