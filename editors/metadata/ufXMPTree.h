// TfraXMPTree shows the design tree of an XMP packet (every property of one image, array elements as child
// nodes) on the parameter designer, edited one param at a time in the value editor dialog; dragging is off.
// The root node is captioned with the schema model's name.
#pragma once

#include "editors/params/ufMacroParamDesigner.h"

#include <QWidget>

namespace brs {
class TXMP;
}

namespace brs::editors {

class TfraXMPTree : public QWidget {
    Q_OBJECT

public:
    explicit TfraXMPTree(QWidget* Parent = nullptr);
    ~TfraXMPTree() override;

    TXMP* XMP() const { return FXMP; }
    // Shows the packet's design against XMPModel (not owned).
    void SetXMP(TXMP* Value);
    // Nothing without a packet; else rebuilds the tree selecting the object.
    void Refresh(const TPersistent* Select = nullptr);
    TMacroParam* SelectedParam() const;
    void SetOnAfterEdit(TfraMacroParamDesigner::TParamEvent Event);
    void SetOnAfterDelete(TfraMacroParamDesigner::TParamEvent Event);

    TfraMacroParamDesigner* fraDesigner;

private:
    void UseValueEditor();

    TXMP* FXMP = nullptr;
};

}  // namespace brs::editors
