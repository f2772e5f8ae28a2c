// The caption and watermark list dialogs as the data model's editors of a step's captions and watermarks.
#include "dialogImageCaptions.h"
#include "dialogImageWatermarks.h"

#include "editors/EffectEditors.h"

namespace brs::editors {

namespace {

// The list dialog for one call: the step's list assigned in, the record's picture as the sample, relative
// sizes on (the reference stays the screen's size), shown on the monitor; the list assigned back on OK.
template <class D, class L>
TEditorAnswer EditList(L& List, TDibGraphic* Sample, const TEditorPlace& Place, L* (D::*DialogList)() const)
{
    D dialog;
    (dialog.*DialogList)()->Assign(&List);
    if (Sample && !Sample->IsEmpty()) dialog.SetSampleImage(Sample);
    dialog.SetRelativeSizes(true);
    const TEditorAnswer answer = ShowEditorDialog(dialog, Place.Monitor);
    if (answer == eaOK) List.Assign((dialog.*DialogList)());
    return answer;
}

}  // namespace

TEditorAnswer TDialogEffectEditors::EditCaptions(TImageCaptions& Captions, TDibGraphic* Sample, const TEditorPlace& Place)
{
    return EditList<TdlgImageCaptions>(Captions, Sample, Place, &TdlgImageCaptions::Captions);
}

TEditorAnswer TDialogEffectEditors::EditWatermarks(TImageWatermarks& Watermarks, TDibGraphic* Sample, const TEditorPlace& Place)
{
    return EditList<TdlgImageWatermarks>(Watermarks, Sample, Place, &TdlgImageWatermarks::Watermarks);
}

}  // namespace brs::editors
