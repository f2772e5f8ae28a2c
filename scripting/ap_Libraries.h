// The script libraries of the foundation's units (omPublic, XOM, PublicTypes, uPeriods, uPublic) and the
// engine's Printers over Qt Print Support. Each
// registers itself in the library catalogue at start; the scripter calls LinkFoundationLibraries so that
// the linker keeps their units.
#pragma once

#include "scripting/ScriptBinding.h"
#include "scripting/ScriptRecords.h"

#include "foundation/system/VolumeInfo.h"

#include <QStringList>

class QPainter;

namespace brs::script {

// ShowSplash and SplashIsVisible of "uPublic" call these (the splash window is the shell's; the program
// installs its routines at start). Without them ShowSplash does nothing and SplashIsVisible is false.
struct TSplashRoutines {
    std::function<void(int Delay)> Show;
    std::function<bool()> IsVisible;
};
void InstallSplashRoutines(TSplashRoutines routines);

// The volume-information record in scripts.
class TVolumeInformationWrapper : public TatRecordWrapper {
    BRS_CLASS(TVolumeInformationWrapper, TatRecordWrapper)
public:
    TVolumeInformationWrapper() = default;
    explicit TVolumeInformationWrapper(const TVolumeInformation& v) : Value(v) {}
    TVolumeInformation Value;
};

// The lock of the program's set-up, opaque to scripts.
class TCriticalSectionObject : public TPersistent {
    BRS_CLASS(TCriticalSectionObject, TPersistent)
};

namespace binding {

// A volume-information argument: a wrapper's fields; an unassigned variable (an out argument) is empty.
template <>
struct Conv<TVolumeInformation> {
    static TVolumeInformation From(const Variant& v, int index)
    {
        if (v.IsEmptyOrNull()) return {};
        return RecordArg<TVolumeInformationWrapper>(v, index).Value;
    }
    static Variant To(const TVolumeInformation& v) { return Variant(static_cast<TPersistent*>(new TVolumeInformationWrapper(v))); }
};

}  // namespace binding

// A unit variable over a list of the program's (an extension list): it reads as a string list of the
// program's that follows the global, and a write copies the script's list into it (nil or an object that is
// no list is a script error). Libraries naming the same global share one list object.
TatRoutine& DefineListVariable(TatLibrary& lib, const QString& name, QStringList& global);
// The object model's service object as scripts see it (the XOM library's).
TPersistent* ScriptOMService();

void LinkOmPublicLibrary();
void LinkXOMLibrary();
void LinkPublicTypesLibrary();
void LinkUPeriodsLibrary();
void LinkUPublicLibrary();
void LinkPrintersLibrary();

// Printers' pages go to this PDF file instead of the system's default printer (empty: the printer again).
void SetScriptPrinterOutput(const QString& pdfFile);

inline void LinkFoundationLibraries()
{
    LinkOmPublicLibrary();
    LinkXOMLibrary();
    LinkPublicTypesLibrary();
    LinkUPeriodsLibrary();
    LinkUPublicLibrary();
    LinkPrintersLibrary();
}

// CenterText of "uWallSched" draws on the painter of the canvas object it is given (null: no canvas).
// Answers the look-up replaced. InstallCanvasResolver sets the bitmap library's canvas objects' painters
// (the program's wiring does; so do the tests that draw through it).
std::function<QPainter*(TPersistent*)> SetCanvasResolver(std::function<QPainter*(TPersistent*)> resolver);
std::function<QPainter*(TPersistent*)> InstallCanvasResolver();

// The object that keeps the turn SetAngle gives a canvas object, and that its text calls read: a picture's
// canvas (a new object at each read of the picture's Canvas) keeps it in its picture, any other canvas in
// itself. "The object was freed" for the canvas of a picture that is gone.
const TPersistent& AngleHolder(const TPersistent& Canvas);

// ExecWait of "EnMisc" starts programs through this when one is installed (tests and the fuzz target record
// instead of running): program, arguments, the exit code to write; answers whether the program ran.
// Without one the program is started without a shell and waited for, a Cancel of the run ending the wait.
using TExecWaitRunner = std::function<bool(const QString& program, const QStringList& arguments, int& exitCode)>;
TExecWaitRunner SetExecWaitRunner(TExecWaitRunner runner);   // answers the one replaced

// The program's binding libraries (the image library's, the data model's and on), kept linked like the
// foundation's.
void LinkEnDiGrphLibrary();
void LinkEnFormatLibraries();
void LinkEnMiscLibrary();
void LinkUWallSchedLibrary();
void LinkUResourcesLibrary();
void LinkUCaptionsLibrary();
void LinkUEffectProcessorLibrary();
void LinkUFileOperationLibrary();
void LinkUCatalogLibrary();
void LinkUkvTifLibrary();
void LinkUXMPLibrary();
void LinkUMacroParserLibrary();
void LinkUMacroParamEditorHandlerLibrary();

inline void LinkProgramLibraries()
{
    LinkEnDiGrphLibrary();
    LinkEnFormatLibraries();
    LinkEnMiscLibrary();
    LinkUWallSchedLibrary();
    LinkUResourcesLibrary();
    LinkUCaptionsLibrary();
    LinkUEffectProcessorLibrary();
    LinkUFileOperationLibrary();
    LinkUCatalogLibrary();
    LinkUkvTifLibrary();
    LinkUXMPLibrary();
    LinkUMacroParserLibrary();
    LinkUMacroParamEditorHandlerLibrary();
}

}  // namespace brs::script
