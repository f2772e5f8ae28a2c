// What the label windows share: their commands (an action with caption, hint and shortcut key, whose handler
// reports a failure of the catalogue to the user instead of letting it leave the event loop), and the
// enabling rule that takes a disabled command's shortcut away.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace brs {

// An action of the owner, reachable by its key while the focus lies in the owner.
QAction* NewCommand(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Key,
                    std::function<void()> Handler);
// Enables the command, with its shortcut only while enabled.
void SetCommandEnabled(QAction* Command, bool Enabled);
// Runs the work; a failure (the catalogue's or another of the program's errors) is logged and shown.
void RunReported(const std::function<void()>& Work);

}  // namespace brs
