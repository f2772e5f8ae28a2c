// The foundation's script libraries for fuzzing: added to a scripter with every routine that reaches
// outside the process (files, folders, settings, dialogs, programs, the desktop, model files) replaced by
// one that does nothing and answers nothing, so arbitrary scripts exercise the bindings and the object
// model without touching the machine.
#pragma once

namespace brs::script {
class TatPascalScripter;
}

namespace brs::script::test {

void AddStubbedFoundationLibraries(TatPascalScripter& s);

}  // namespace brs::script::test
