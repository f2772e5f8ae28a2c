// The base of the embedded editors of one macro param: a borderless frame in its parent's colour and
// font that translates itself when made, holds the param it edits and shows itself on refresh. The class
// is known to the component streaming by name from the start of the editors' library.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QFrame>

namespace brs::macros {
class TMacroParam;
}

namespace brs::editors {

class TMacroParamEditorFrame : public QFrame, public TPersistent {
    Q_OBJECT
    BRS_CLASS(TMacroParamEditorFrame, TPersistent)

public:
    explicit TMacroParamEditorFrame(QWidget* Parent = nullptr);

    macros::TMacroParam* Param() const { return FParam; }
    // Stores the param to edit, nothing more (the param is not owned).
    virtual void SetParam(macros::TMacroParam* Value);
    // Shows the frame when it is not visible.
    virtual void RefreshContent();

private:
    macros::TMacroParam* FParam = nullptr;
};

// Makes the editors' classes known to the component streaming by name; runs when the application starts
// and may be called again.
void RegisterEditorClasses();

}  // namespace brs::editors
