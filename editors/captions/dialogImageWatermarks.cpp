/*
 * Gives the base list dialog a watermarks frame and a new watermark list to edit.
 */
#include "dialogImageWatermarks.h"

namespace brs::editors {

TdlgImageWatermarks::TdlgImageWatermarks()
    : TOverlayListDialog("dlgImageWatermarks", "Watermarks...", new TfraWatermarks,
                         NewObject<TImageWatermarks>())
{
    fraWatermarks1 = static_cast<TfraWatermarks*>(Frame());
}

}  // namespace brs::editors
