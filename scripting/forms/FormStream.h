// Designed forms in the component stream: the form as the root record with its properties, then one child
// record per component (class name, name, properties, its own children): the non-visual components first,
// then the controls, each nested in the record of the control that holds it; menu items nest in the record of
// their menu or of the item above them. Classes are stored under their registry names (FormClassName).
//
// Reading creates only classes of the form-class registry (the palette, the scripter, the event saver); any
// other class name fails the read with a message that names it. Names must be identifiers and unique.
#pragma once

#include "ScriptControls.h"

#include <QByteArray>

namespace brs::script {

// The form and the components it owns that forms store (the registry's classes).
QByteArray WriteForm(TForm& Form);

// Reads a stream written by WriteForm into Form, which should hold no stored components yet: sets the form's
// values, creates the components owned by it, then lets each scripter finish loading. Raises EReadError
// (or the stream's own errors) on damaged data or a class forms may not create; what was created before the
// error stays with the form.
void ReadForm(const QByteArray& Data, TForm& Form);

}  // namespace brs::script
