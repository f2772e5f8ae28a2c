/*
 * Connects a parameter designer to one XMP packet: the packet's XMPDesign is the design shown and
 * XMPModel the model behind it. SetXMP comes first, then Refresh to rebuild the tree; edits and
 * deletions are reported through the designer's own events.
 */
#include "ufXMPTree.h"

#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"

#include <QVBoxLayout>

namespace brs::editors {

TfraXMPTree::TfraXMPTree(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraXMPTree"));
    fraDesigner = new TfraMacroParamDesigner(this);
    fraDesigner->setObjectName(QStringLiteral("fraDesigner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fraDesigner);
    fraDesigner->ShowArrayContent = true;
    UseValueEditor();
}

TfraXMPTree::~TfraXMPTree() = default;

// Run by the constructor and again after each change of packet, so both settings hold whatever
// design and model were just set.
void TfraXMPTree::UseValueEditor()
{
    fraDesigner->EditorKind = 1;
    fraDesigner->AllowDrag = false;
}

void TfraXMPTree::SetXMP(TXMP* Value)
{
    FXMP = Value;
    fraDesigner->SetDesign(FXMP ? FXMP->XMPDesign() : nullptr);
    fraDesigner->SetModel(XMPModel);
    UseValueEditor();
}

void TfraXMPTree::Refresh(const TPersistent* Select)
{
    if (FXMP) fraDesigner->RefreshTree(Select);
}

TMacroParam* TfraXMPTree::SelectedParam() const { return fraDesigner->SelectedParam(); }

void TfraXMPTree::SetOnAfterEdit(TfraMacroParamDesigner::TParamEvent Event) { fraDesigner->OnAfterEdit = std::move(Event); }

void TfraXMPTree::SetOnAfterDelete(TfraMacroParamDesigner::TParamEvent Event)
{
    fraDesigner->OnAfterDelete = std::move(Event);
}

}  // namespace brs::editors
