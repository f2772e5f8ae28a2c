// The program-wide set-up that runs before the main window exists, and the values and routines it leaves
// for the rest of the program and for scripts: the settings key, the language, the user's data folders
// (seeded from the installed data), the supported image extensions, the version text, a few settings,
// named resources, the system proxy and the time zone offset. main() holds a TPublicSetup while the
// application runs.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <mutex>

namespace brs {

class TGraphic;

// Held while the set-up and the tear-down run.
std::recursive_mutex& InitCritical();

extern QStringList SupportedExtentions;  // ".JPG", ".PNG" ... each once, in the picture registry's order
extern QString VersionCode;              // FileVersion()
extern int CatalogThumbStorageLevel;     // "Catalog" / "CatalogThumbStorageLevel", default 3
extern bool ShowTipOfTheDay;             // "Tips" / "Show", default true; written back at tear-down
extern QString TemplateDir, TextureDir, MaskDir, FramesDir, FramesFile, FramesInstFile;
extern QString CatalogDir;               // "CatalogDir" when that folder exists, else <data>/Catalog
extern QString CatalogFile;              // empty; scripts set it
extern QString OptionsFile, DetailProfileFile;
extern int TimeZoneOffset;               // the local offset from UTC in whole hours, toward zero

// The set-up, in its order, and the tear-down; both hold InitCritical.
void InitializePublic();
void FinalizePublic();
// Runs the set-up for its lifetime: main() declares one after the application object.
struct TPublicSetup {
    TPublicSetup() { InitializePublic(); }
    ~TPublicSetup() { FinalizePublic(); }
    TPublicSetup(const TPublicSetup&) = delete;
    TPublicSetup& operator=(const TPublicSetup&) = delete;
};

// The folder of the user's writable program files: $XDG_DATA_HOME/Velkin/BRS/, with a trailing slash.
QString UserDataDir();
// Where the installed defaults are: <prefix>/share/brisval beside the program, else the build tree's data/
// (empty when neither is known).
QString InstalledDataDir();
// Copies the files of Source (and its sub-folders) that Target lacks; a user's files are never replaced.
// Target is created with its missing parents.
void SeedFolder(const QString& Source, const QString& Target);

// The program's version text ("2.3.0", "2.3.0.17"); empty when it cannot be read.
QString FileVersion();
// Rebuilds SupportedExtentions from the picture registry.
void ReadSupportedExtentions();

// Copies the resource Name of type Type into Stream and rewinds it; nothing for a missing stream or
// resource. Resources live at ":/brisval/<Type>/<Name>".
void LoadResourceStream(const QString& Name, const QString& Type, QIODevice* Stream);
// The text of resource Name of type "TEXT", or with Scrambled of type "ENCTEXT" decoded; empty when there
// is no such resource or it does not decode.
void LoadResourceString(const QString& Name, bool Scrambled, QString& Text);
// Loads the built-in sample photograph ("SAMPLEIMAGE", a JPEG with EXIF data) into Graphic; nothing for
// a missing graphic.
void EnumSampleGraphic(TGraphic* Graphic);

// The proxy the system uses for http (the http_proxy variable and the desktop's settings), with the
// logged-on user's name; the password stays empty.
void ReadProxySettingsFromWindows(bool& UseProxy, QString& Host, int& Port, QString& User, QString& Password);
// A proxy text: "host:port", or a list "http=host:port;https=..." of which the http entry counts; a text
// without colon is the host with port 80. False (and no proxy) for a list without an http entry.
bool ParseProxyText(const QString& Text, QString& Host, int& Port);

// The system time zone's offset from UTC now, in whole hours toward zero (UTC+5:30 gives 5).
int SystemTimeZoneOffset();

}  // namespace brs
