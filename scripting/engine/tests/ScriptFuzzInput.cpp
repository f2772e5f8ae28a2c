/*
 * Drives one input through a fresh scripter: the top-level code runs first, then Main if the
 * source has one, and last the compiled code is saved and loaded into a second scripter. A script
 * error at any stage skips the stages after it and is swallowed here, while other exception types
 * pass through to the caller.
 */
#include "ScriptFuzzInput.h"

#include "scripting/engine/ScriptRuntime.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QBuffer>

namespace brs::script::test {

void ExerciseScript(QByteArrayView source, const std::function<void(TatPascalScripter&)>& prepare, QString* runError)
{
    // The run-time libraries without files or Sleep; dialogs answer as Escape without a window.
    TScriptedMessageDialogs dialogs;
    // The dialogs and their scopes are declared before the scripter, so they outlive it and still
    // answer while it is being destroyed.
    TMessageDialogsScope scope(&dialogs);
    TScriptedFileDialogs fileDialogs;
    TFileDialogsScope fileScope(&fileDialogs);
    TatPascalScripter s;
    InstallRuntimeLibraries(s, TRuntimeAccess::NoFiles);
    s.StepBudget = 20000;
    s.MaxCallDepth = 64;
    s.DefineMethod(QStringLiteral("Echo"), 1, true, [](TatCall& c) { c.Result = c.Arg(0); });
    s.DefineMethod(QStringLiteral("Fail"), 1, false, [](TatCall& c) { throw EConvertError(c.Arg(0).ToString()); });
    s.DefineMethod(QStringLiteral("Swap"), 2, false, [](TatCall& c) { std::swap(c.ArgRef(0), c.ArgRef(1)); }).ByRef({0, 1});
    if (prepare) prepare(s);
    // Input that starts with a Basic comment is Basic-syntax source.
    if (source.startsWith('\'')) s.SetLanguage(slBasic);
    s.SetSourceText(QString::fromUtf8(source.data(), source.size()));
    if (runError) runError->clear();
    try {
        try {
            s.Execute(Variant(7));
            if (s.RoutineExists(QStringLiteral("Main"))) {
                // Main gets these two arguments whatever parameters it declares.
                std::vector<Variant> args{Variant(1), Variant(QStringLiteral("x"))};
                s.ExecuteSubroutine(QStringLiteral("Main"), args);
            }
        } catch (const EScriptError& e) {
            if (runError) *runError = QStringLiteral("%1 at %2:%3").arg(e.Message()).arg(e.Line).arg(e.Col);
            // Rethrown so that the outer handler ends the call and a failed script never reaches
            // the round trip.
            throw;
        }
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        s.SaveCodeToStream(buf);
        // Writing left the position at the end; without the rewind the load would find no data.
        buf.seek(0);
        TatPascalScripter again;
        again.SetLanguage(s.Language());
        again.StepBudget = 100;
        again.LoadCodeFromStream(buf);
    } catch (const EScriptError&) {
        // a compile or run-time error of the script: the expected way out
    }
}

}  // namespace brs::script::test
