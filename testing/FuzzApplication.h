// What the fuzz targets that need Qt's application share. The application is made once on the offscreen
// platform (no display needed) and lives as long as the process: never destroyed, so that the font caches it
// holds are not torn down behind the leak check at exit. fontconfig keeps a small part of its configuration
// for the life of the process and never frees it, so the leak check passes over it.
// Include this header in one source of a fuzz target only: it defines LeakSanitizer's suppressions.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace brs::fuzz {

// The application of type App (QGuiApplication for fonts, QApplication for widgets), made on the first call
// with the arguments given then, which must last as long as the process (libFuzzer's own do).
template <class App>
App& OffscreenApplication(int& Argc, char** Argv)
{
    static App* const app = [&] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new App(Argc, Argv);
    }();
    return *app;
}

// The same for a target that makes it where it has no arguments at hand: the program's name alone.
template <class App>
App& OffscreenApplication(const char* Name)
{
    static int argc = 1;
    static QByteArray name(Name);
    static char* argv[] = {name.data(), nullptr};
    return OffscreenApplication<App>(argc, argv);
}

}  // namespace brs::fuzz

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
