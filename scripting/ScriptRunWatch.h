// TScriptRunWatch: keeps the program answering while a script runs on the GUI thread. The engine breathes
// every few thousand steps and inside its waiting routines; the watch then handles the program's pending
// events (no user input at first), and once the script has run for ShowAfterMs without pause it shows the
// small application-modal window "Script running..." with a Stop button (Esc and closing the window stop
// too). Stop cancels the run as the user's: it ends with the script error "Script stopped by the user.".
// From the run's start to its end an input gate holds the windows that were shown when it started: input
// meant for them is dropped, never kept for after the run; the windows the run shows itself take input.
// Runs on other threads, and processes without a widget application, are not watched.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QDialog;

namespace brs {
class TInputGate;
}

namespace brs::script {

class TatPascalScripter;

class TScriptRunWatch {
public:
    explicit TScriptRunWatch(TatPascalScripter& scripter);
    ~TScriptRunWatch();
    TScriptRunWatch(const TScriptRunWatch&) = delete;
    TScriptRunWatch& operator=(const TScriptRunWatch&) = delete;

    // Around each outermost run.
    void Start();
    void Stop();
    // The engine's breath (OnBreathe).
    void Breathe();

    // The window's object name, for those that look for it.
    static constexpr const char* WindowName = "ScriptRunningWindow";
    // How long a run goes on before the window shows.
    static inline int ShowAfterMs = 1000;

private:
    void ShowWindow();

    TatPascalScripter& FScripter;
    bool FActive = false;
    QElapsedTimer FClock;
    qint64 FBusySince = 0;    // the script has run without a long pause since then
    qint64 FLastBreath = 0;
    qint64 FLastEvents = -1;
    QPointer<QDialog> FWindow;
    std::unique_ptr<TInputGate> FGate;
};

}  // namespace brs::script
