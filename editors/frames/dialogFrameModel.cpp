/*
 * Hosts the frame library controls and fills them lazily: either the caller runs RefreshDesigns
 * beforehand or the first showing does, and FDesignsShown records that it happened.
 */
#include "dialogFrameModel.h"

#include "editors/EffectEditors.h"
#include "imaging/core/EnDiGrph.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace brs::editors {

TdlgFrameModel::TdlgFrameModel(QWidget* Owner) : TSettingsDialog(Owner, "dlgFrameModel", "Frames")
{
    fraFrameModel1 = new TfraFrameModel(this);
    fraFrameModel1->setObjectName(QStringLiteral("fraFrameModel1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraFrameModel1, 1);
    layout->addWidget(Buttons());
    resize(900, 600);
    FinishCreate();
}

void TdlgFrameModel::RefreshDesigns()
{
    FDesignsShown = true;
    fraFrameModel1->RefreshTree();
}

void TdlgFrameModel::SetExampleImage(TDibGraphic* Picture) { fraFrameModel1->SetExampleImage(Picture); }

TEditorAnswer TdlgFrameModel::Execute(QScreen* Monitor) { return ShowEditorDialog(*this, Monitor); }

void TdlgFrameModel::setVisible(bool Visible)
{
    // The fill comes before the base call so that the window appears with its tree ready; later
    // showings keep what is there.
    if (Visible && !FDesignsShown) RefreshDesigns();
    TSettingsDialog::setVisible(Visible);
}

}  // namespace brs::editors
