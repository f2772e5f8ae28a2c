// The widget side of the message boxes: the dialog service that shows QMessageBox and the one-line input
// dialog, forced to the front and opened on the monitor of the active window, and the two placement
// helpers ForceForegroundWindow and MoveFormToMonitor.
#pragma once

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QPoint>
#include <QRect>
#include <functional>

class QDialog;
class QMessageBox;
class QScreen;
class QWidget;

namespace brs {

// A form's placement mode, kept in the form's "Position" property (poDesigned when unset).
BRS_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
         poMainFormCenter, poOwnerFormCenter)
TPosition FormPosition(const QWidget* form);
void SetFormPosition(QWidget* form, TPosition position);

// The monitor a window lies on (by its centre), else the primary monitor.
QScreen* MonitorOf(const QWidget* window);
// The monitor of the active window, else the primary monitor.
QScreen* ActiveMonitor();

// The top-left of a form of the given size centred on a monitor.
QPoint CentreOnMonitor(const QSize& form, const QRect& monitor);
// Where a form moves from one monitor to another: its offset from the monitor's top-left scaled by the
// monitors' widths and heights (rounded halves to even), or centred on the target when centred is set.
QPoint MonitorPlacement(const QRect& form, const QRect& from, const QRect& to, bool centred);

// Restores a minimised window, raises and activates it; true when it is the active window afterwards.
bool ForceForegroundWindow(QWidget* window);
// Moves a form onto another monitor at the same relative place (centred when its position mode is
// poScreenCenter); nothing when it is there already.
void MoveFormToMonitor(QWidget* form, QScreen* monitor);

// The message dialog laid out but not shown: caption and icon by type, the buttons in their fixed order
// with their control names, captions translated, the default and cancel buttons set. The caller owns it.
QMessageBox* CreateMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

// The dialog service with windows. Called from another thread, it shows the dialog on the GUI thread and
// waits for the answer.
class TWidgetMessageDialogs : public IMessageDialogs {
public:
    TModalResult ShowMessageDialog(const TMessageDialogRequest& request) override;
    bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value) override;
    // Shows TdlgAskOnce (dialogAskOnce.h), once shown and hidden so that it comes to the front, then modally.
    TAskOnceAnswer ShowAskOnce(const TAskOnceRequest& request) override;

    // Called when a dialog's Help button is pressed; the dialog stays open. While it is empty (no help
    // installed) message boxes leave the Help button out.
    std::function<void(int HelpCtx, const QString& HelpFileName)> OnHelp;
};

// Runs a piece of GUI work on the GUI thread, waiting for it when called from another thread.
void OnGuiThread(const std::function<void()>& Work);

// Shows a dialog modally in front of the active window (its transient parent, which gets the activation
// back when the dialog closes), takes the answer and deletes it; nothing is answered when the dialog went
// with its parent meanwhile.
void ExecInFrontOfActiveWindow(QDialog* Dialog, const std::function<void()>& Answer);

// Installs one TWidgetMessageDialogs as the process's dialog service.
void UseWidgetMessageDialogs();

}  // namespace brs
