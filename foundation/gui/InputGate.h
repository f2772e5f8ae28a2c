// TInputGate: while a long operation runs on the GUI thread and processes events to keep the interface alive,
// the user's input reaches only the windows that belong to the operation (its progress dialog, the questions
// it asks). Clicks, keys, wheel turns, drops, shortcuts and close requests meant for any other window are
// dropped, so no command can free or change what the operation holds. An Esc meant for a blocked window is
// taken and remembered for the operation to read (`EscPressed`).
//
//   TInputGate gate({progressDialog});
//   for (...) { Work(); progressDialog->SetPos(i); if (progressDialog->Cancel() || gate.EscPressed()) break; }
//
// Gates nest: a window one gate opens is open for all of them, as is every modal window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace brs {

class TInputGate : public QObject {
public:
    explicit TInputGate(std::initializer_list<QWidget*> Open = {});
    ~TInputGate() override;
    TInputGate(const TInputGate&) = delete;
    TInputGate& operator=(const TInputGate&) = delete;

    // Lets the user's input reach this window (and its children) too.
    void Open(QWidget* Window);
    // Lets the user's input reach every window but those shown now: the work's own windows, which it shows
    // later, are open; the windows behind it are not.
    void OpenAllButThoseShown();
    // True once an Esc was pressed in a blocked window.
    bool EscPressed() const { return FEscPressed; }

    // True while any gate is up.
    static bool Active();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Opens(const QWidget* Top) const;
    static bool IsOpenWindow(QWidget* Top);

    std::vector<QPointer<QWidget>> FOpen;
    bool FAllButBehind = false;
    std::vector<QPointer<QWidget>> FBehind;  // the windows shown when OpenAllButThoseShown was called
    bool FEscPressed = false;
};

}  // namespace brs
