// Message boxes and the one-line input dialog: Say (a notice with OK), Ask (a question answering the
// button pressed), MessageDlg, InputQuery and InputBox. They go through one small interface, the dialog
// service: the widget library installs the service that shows real dialogs, tests and unattended work
// install one that answers without a window. Callers translate their texts before they pass them.
#pragma once

#include "foundation/objects/TypInfo.h"
#include "foundation/base/Variant.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace brs {

BRS_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
BRS_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp)
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

// The vocabulary of the dialogs, untranslated: the control name, caption and modal result of a button
// (the Help button's result is mrNone: it opens help and closes nothing), and the caption of a dialog type
// (empty for mtCustom, which shows the application's title).
QString MsgDlgButtonName(TMsgDlgBtn button);
QString MsgDlgButtonCaption(TMsgDlgBtn button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);
QString MsgDlgTypeCaption(TMsgDlgType type);
// The buttons of a set in the order they appear.
std::vector<TMsgDlgBtn> MsgDlgButtonList(TMsgDlgButtons buttons);
// Enter presses the default button: OK, else Yes, else Retry. Escape presses the cancel button: Cancel,
// else No, else OK; without one, Escape does nothing and closing the window answers mrCancel.
std::optional<TMsgDlgBtn> MsgDlgDefaultButton(TMsgDlgButtons buttons);
std::optional<TMsgDlgBtn> MsgDlgCancelButton(TMsgDlgButtons buttons);
TModalResult MsgDlgEscapeResult(TMsgDlgButtons buttons);
// The text Ctrl+C copies from a message dialog: caption, message and button captions between rules.
QString MessageDialogText(const QString& caption, const QString& message, const std::vector<QString>& buttonCaptions);

// One message dialog to show. X and Y place its left and top edge (-1: none; with both -1 it is centred on
// the monitor of the active window).
struct TMessageDialogRequest {
    QString Message;
    TMsgDlgType DlgType = mtInformation;
    TMsgDlgButtons Buttons;
    int HelpCtx = 0;
    int X = -1;
    int Y = -1;
    QString HelpFileName;
    // Shown below the message in a scrolling box the user opens (long lists); none when empty.
    QString DetailedText;
};

// One ask-once dialog to show (AskOnce, SayOnce): the message (the label's rich text, shown centred), the
// buttons, either OK and Cancel or Yes and No, or OK alone for a notice, and the check box "do not show this
// again", unticked.
struct TAskOnceRequest {
    QString Key;
    QString Message;
    TMsgDlgButtons Buttons;
};
// The modal result of the button pressed (closing the window answers as Escape: Cancel, else No, else OK)
// and whether the user ticked the check box.
struct TAskOnceAnswer {
    TModalResult Result = mrCancel;
    bool DoNotShowAgain = false;
};

// The dialog service.
class IMessageDialogs {
public:
    virtual ~IMessageDialogs() = default;
    // Shows the dialog modally and answers the modal result of the button pressed.
    virtual TModalResult ShowMessageDialog(const TMessageDialogRequest& request) = 0;
    // Shows the one-line input dialog: true and the edited value on OK, false and the value unchanged
    // otherwise.
    virtual bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // Shows an ask-once dialog modally. A service without a window answers as Escape, the box unticked.
    virtual TAskOnceAnswer ShowAskOnce(const TAskOnceRequest& request);
};

// The service in use; it is not owned. Without one installed (or after installing null) a service without
// a window answers: notices go to the error output, questions answer as Escape would, input is cancelled.
IMessageDialogs& MessageDialogs();
// Installs a service and answers the one it replaces.
IMessageDialogs* SetMessageDialogs(IMessageDialogs* dialogs);

// Installs a service for the life of the scope and puts the one before back.
class TMessageDialogsScope {
public:
    explicit TMessageDialogsScope(IMessageDialogs* dialogs) : FPrevious(SetMessageDialogs(dialogs)) {}
    ~TMessageDialogsScope() { SetMessageDialogs(FPrevious); }
    TMessageDialogsScope(const TMessageDialogsScope&) = delete;
    TMessageDialogsScope& operator=(const TMessageDialogsScope&) = delete;

private:
    IMessageDialogs* FPrevious;
};

// A service that answers from a queue of presses without any window, and records what was asked. With the
// queue empty it presses Escape. Tests use it, and so can work that must not wait for a user.
class TScriptedMessageDialogs : public IMessageDialogs {
public:
    // DoNotShowAgain ticks the check box of an ask-once dialog first.
    void Press(TMsgDlgBtn button, bool DoNotShowAgain = false)
    {
        FAnswers.push_back(TAnswer{TAnswer::Button, button, {}, DoNotShowAgain});
    }
    void PressEnter() { FAnswers.push_back(TAnswer{TAnswer::Enter, mbOK, {}}); }
    void PressEscape(bool DoNotShowAgain = false) { FAnswers.push_back(TAnswer{TAnswer::Escape, mbOK, {}, DoNotShowAgain}); }
    void Type(const QString& text) { FAnswers.push_back(TAnswer{TAnswer::Typed, mbOK, text}); }

    TModalResult ShowMessageDialog(const TMessageDialogRequest& request) override;
    bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value) override;
    TAskOnceAnswer ShowAskOnce(const TAskOnceRequest& request) override;

    std::vector<TMessageDialogRequest> Requests;   // every message dialog asked for
    QStringList Prompts;                           // every input prompt asked for
    std::vector<TAskOnceRequest> AskOnceRequests;  // every ask-once dialog shown

private:
    struct TAnswer {
        enum TKind { Button, Enter, Escape, Typed } Kind;
        TMsgDlgBtn Btn;
        QString Text;
        bool Tick = false;
    };
    std::optional<TAnswer> NextAnswer();
    // The result of a press (none: Escape) in a dialog with these buttons.
    static TModalResult ResultOf(const std::optional<TAnswer>& answer, TMsgDlgButtons buttons);
    std::deque<TAnswer> FAnswers;
};

// The value unchanged; the two boxes pass their message through it.
inline Variant Val(const Variant& value) { return value; }

// A notice: the message as text.
void Say(const Variant& Message, TMsgDlgButtons Buttons = {mbOK}, TMsgDlgType DlgType = mtInformation);
// A notice whose long part (Details) shows in a scrolling box below the message.
void SayDetailed(const QString& Message, const QString& Details, TMsgDlgType DlgType = mtInformation);
// A question: the modal result of the button pressed (Escape gives the cancel button's result).
TModalResult Ask(const Variant& Message, TMsgDlgButtons Buttons = {mbYes, mbNo}, TMsgDlgType DlgType = mtConfirmation);

TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
TModalResult MessageDlgPosHelp(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X,
                               int Y, const QString& HelpFileName);
// An mtCustom dialog with OK.
void ShowMessage(const QString& Msg);

bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value);
// The edited text, or the default when cancelled.
QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default);

// ---- Questions and notices the user can switch off --------------------------------------------------------
// Each use has a key chosen by the caller. The section "AskOnce" keeps "KV" + key, whether the user ticked
// "do not show this again" (0 or 1), and "KV_Res_" + key, the last answer given (a modal result).

// The question with two buttons: OK and Cancel when Buttons is exactly those two, Yes and No for any other
// set. Once the box is ticked the question is not shown again and answers DefaultResult, or with
// DefaultResult 0 the stored answer (one that is neither button's result counts as the first button's).
// Otherwise the answer given is stored. The box's state is written back in either case.
TModalResult AskOnce(const QString& Key, const QString& Text, TMsgDlgButtons Buttons, TModalResult DefaultResult);
// The notice with OK alone: true when it was shown, false once the user has ticked the box.
bool SayOnce(const QString& Key, const QString& Text);

}  // namespace brs
