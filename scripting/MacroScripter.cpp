#include "MacroScripter.h"

#include "metadata/uMacroParser_expand.h"
#include "scripting/ukvScripter.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <utility>

Q_LOGGING_CATEGORY(lcProgramScripting, "brs.script.program")

namespace brs::script {

namespace {

// The program's scripter, made before the interface that runs blocks on it.
struct TProgramScripter {
    TkvScripter Scripter;
};

class TkvMacroScripter : private TProgramScripter, public macros::TMacroScripterOn {
public:
    TkvMacroScripter() : TMacroScripterOn(Scripter) {}
};

}  // namespace

void InstallMacroScripter()
{
    macros::SetMacroScripterFactory([] { return std::unique_ptr<macros::IMacroScripter>(new TkvMacroScripter); });
}

void InstallProgramScripting(TSplashRoutines splash)
{
    // The splash is a window: a script on another thread than the program's main one leaves it alone.
    const auto onMainThread = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    };
    TSplashRoutines guarded;
    if (splash.Show)
        guarded.Show = [show = std::move(splash.Show), onMainThread](int delay) {
            if (onMainThread()) show(delay);
            else qCWarning(lcProgramScripting) << "ShowSplash called off the main thread; nothing shown";
        };
    if (splash.IsVisible)
        guarded.IsVisible = [visible = std::move(splash.IsVisible), onMainThread] { return onMainThread() && visible(); };
    InstallSplashRoutines(std::move(guarded));
    InstallMacroScripter();
}

}  // namespace brs::script
