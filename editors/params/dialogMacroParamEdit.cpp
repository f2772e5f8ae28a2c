/*
 * Edits a param's value on a copy that the dialog owns and hands to its frame once, at
 * construction. Openers fill the copy afterwards, so the caption and the editors wait for
 * showEvent, when the name and type are known. EditParamBeside runs the whole sequence: key,
 * place, assign in, show, assign back.
 */
#include "dialogMacroParamEdit.h"

#include "ufMacroParamEdit.h"

#include "foundation/settings/omPublic_translate.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

using namespace macros;

TdlgMacroParamEdit::TdlgMacroParamEdit(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgMacroParamEdit", "Value Editor..."), FParam(NewObject<TMacroParam>(nullptr))
{
    fraEdit = new TfraMacroParamEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraEdit, 1);
    layout->addWidget(Buttons());
    resize(511, 240);
    setMinimumSize(200, 120);
    // Each opener stores the placement under its own key (SetKey); without one, under the dialog's name.
    SetStoreToRegistry(true);
    FinishCreate();
    FCaption = windowTitle();
    fraEdit->SetParam(FParam.get());
}

// Left to the QWidget base destructor, the frame would go after the members, FParam among them,
// while its controls still point at that param.
TdlgMacroParamEdit::~TdlgMacroParamEdit()
{
    // The editors go before the copy they are linked to.
    delete fraEdit;
}

void TdlgMacroParamEdit::SetShowAlternatives(bool Value) { fraEdit->ShowAlternatives = Value; }
void TdlgMacroParamEdit::SetExcludeParam(TMacroParam* Value) { fraEdit->ExcludeParam = Value; }

void TdlgMacroParamEdit::PlaceBeside(const QWidget* Widget)
{
    SetFormPosition(this, poDesigned);
    move(Widget->mapToGlobal(QPoint(0, 0)) + QPoint(10, 10));
}

void TdlgMacroParamEdit::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    setWindowTitle(FCaption + QStringLiteral(" - ") + FParam->ParamName);
    fraEdit->BuildEditors();
}

bool EditParamBeside(TMacroParam* Param, const QWidget* Beside)
{
    std::unique_ptr<TdlgMacroParamEdit> dialog(NewForm<TdlgMacroParamEdit>());
    dialog->SetKey(PlacementKey(Param, true));
    dialog->PlaceBeside(Beside);
    dialog->Param()->Assign(Param);
    // Leaving without OK returns before the assign back, so the caller's param stays as it was.
    if (dialog->exec() != mrOk) return false;
    Param->Assign(dialog->Param());
    return true;
}

QString PlacementKey(const TMacroParam* Param, bool WithType)
{
    QString key = Param->ParamName + Param->ParamCommand;
    if (WithType) key += QString::number(static_cast<int>(Param->ParamType));
    return key;
}

}  // namespace brs::editors
