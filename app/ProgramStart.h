// The program's start as main() runs it, shared with the end-to-end tests: the process prepared before the
// application object exists, then every subsystem brought up in its fixed order, the shell's seams filled
// and the main unit initialised. The main window is made by the caller once Started() holds.
#pragma once

#include <memory>

namespace brs::app {

// Before the QApplication: signals the writers report themselves, the heap kept for pictures.
void PrepareProcess();

// Held while the program runs (after the QApplication exists); the subsystems go in reverse order.
class TProgramStart {
public:
    TProgramStart();
    ~TProgramStart();
    TProgramStart(const TProgramStart&) = delete;
    TProgramStart& operator=(const TProgramStart&) = delete;

    // False when the main unit's start failed: no window may be made then.
    bool Started() const { return FStarted; }

private:
    struct TSubsystems;
    std::unique_ptr<TSubsystems> FSubsystems;
    bool FStarted = false;
};

}  // namespace brs::app
