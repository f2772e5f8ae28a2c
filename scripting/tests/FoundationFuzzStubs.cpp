#include "FoundationFuzzStubs.h"

#include "scripting/ap_Libraries.h"

namespace brs::script::test {

namespace {

// Unit routines that reach files, settings, dialogs, programs or the desktop.
const char* const OutsideRoutines[] = {
    "RunApp", "ShellDoExecute", "OpenHTTPAddress", "RegisterDLL", "UnregisterDLL", "WriteToRegistry",
    "DeleteFromRegistry", "ReadFromRegistry", "SetApplicationCode", "SetCompany", "BackupFile", "LoadFileAsString",
    "SizeOfFile", "FileStamp", "FileStampGMT", "FileMimeType", "GetFileIcon", "UniqueFileName", "GetLongFilename",
    "GetDefaultBrowser", "InternetConnected", "ForceForegroundWindow", "Enable", "Disable", "SetState",
    "SetMainMenuInToolbar", "EnumSubDirs", "SearchFolder", "SelectFolder", "AskOnce", "SayOnce", "ReadLanguage",
    "ReadSupportedExtentions", "GetVolumeInformation", "GetMediumType", "ShowSplash", "ReadProxySettingsFromWindows",
    "TemplateDir", "TextureDir", "MaskDir", "FramesDir", "FramesFile", "FramesInstFile", "CatalogDir", "CatalogFile",
    "OptionsFile", "DetailProfileFile", "SupportedExtentions", "ShowTipOfTheDay", "UseMediaCache",
    "CatalogThumbStorageLevel", "TimeZoneOffset", "ResourceFileBitmap", "FolderBitmap", "LockBitmap",
};

// Methods of classes that read or write files.
const char* const OutsideMethods[][2] = {{"TXOMModel", "Save"}, {"TXOMModel", "Load"}};

void Nothing(TatCall&) {}

}  // namespace

void AddStubbedFoundationLibraries(TatPascalScripter& s)
{
    LinkFoundationLibraries();
    for (const char* name : {"omPublic", "XOM", "PublicTypes", "uPeriods", "uPublic"}) s.AddLibrary(QString::fromLatin1(name));
    for (const auto& lib : s.Libraries())
        for (const char* name : OutsideRoutines)
            if (auto* r = const_cast<TatRoutine*>(lib->FindRoutine(QString::fromLatin1(name)))) {
                r->Proc = Nothing;
                r->Setter = Nothing;   // a global of the program stays as it is
            }
    for (const auto& [cls, method] : OutsideMethods)
        if (const TatScriptClass* c = s.FindClass(QString::fromLatin1(cls)))
            if (auto* m = const_cast<TatRoutine*>(c->FindMethod(QString::fromLatin1(method)))) m->Proc = Nothing;
}

}  // namespace brs::script::test
