// TDialogEffectEditors' editors of single batch steps whose dialogs live in this folder.
#include "editors/EffectEditors.h"
#include "dialogReloading.h"

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

namespace brs::editors {

// Edit is changed only after eaOK: any other answer returns first and leaves the caller's values
// as they were.
TEditorAnswer TDialogEffectEditors::EditReload(TReloadEdit& Edit, const TEditorPlace& Place)
{
    const auto dialog = std::make_unique<TdlgReloading>();
    dialog->cbFastRAWLoading->setChecked(Edit.FastRaw);
    dialog->cbFromFile->setChecked(Edit.LoadFromFile);
    dialog->dfFileName->setText(Edit.FileName);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    if (answer != eaOK) return answer;
    Edit.FastRaw = dialog->cbFastRAWLoading->isChecked();
    Edit.LoadFromFile = dialog->cbFromFile->isChecked();
    // Read through FileName() and not from the edit, so a name left in the edit under an unchecked
    // "Load from file" is stored as an empty string.
    Edit.FileName = dialog->FileName();
    return answer;
}

}  // namespace brs::editors
