// What the label windows share: the dialogs' button row and fade-in, their commands (an action with caption, hint and shortcut key, whose handler
// reports a failure of the catalogue to the user instead of letting it leave the event loop), and the
// enabling rule that takes a disabled command's shortcut away.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace brs {

class TAlphaShow;

// An action of the owner, reachable by its key while the focus lies in the owner.
QAction* NewCommand(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Key,
                    std::function<void()> Handler);
// Enables the command, with its shortcut only while enabled.
void SetCommandEnabled(QAction* Command, bool Enabled);
// The dialog's buttons, right-aligned in a row: OK (the default button, accepts) and Cancel (the dialog's
// reject), with their object names.
QHBoxLayout* NewButtonRow(QDialog* Dialog, QPushButton*& Ok, const char* OkName, QPushButton*& Cancel,
                          const char* CancelName);
// The form's fade-in at the fast speed.
std::unique_ptr<TAlphaShow> NewFastFade(QWidget* Form);
// Runs the work; a failure (the catalogue's or another of the program's errors) is logged and shown.
void RunReported(const std::function<void()>& Work);

}  // namespace brs
