/*
 * Routes message, ask-once and input dialogs to the installed service, or to a fallback that
 * writes messages to stderr and answers as Escape would. The free functions build a request and
 * pass it on, so replacing the service changes how all of them are answered. The rules for which
 * button Enter and Escape stand for are kept here as ordered lists, which the fallback and the
 * scripted service both use. The scripted service records what it was asked and takes one answer
 * per dialog from a single queue.
 */
#include "omPublic_msgdlg.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace brs {

namespace {

// One row per button, found by using the enum value as the index, so a new button needs its row at
// the matching position.
struct TButtonInfo {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

// In the order of TMsgDlgBtn, which is the order the buttons appear in.
constexpr std::array<TButtonInfo, 11> ButtonInfo{{
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
}};

// In the order of TMsgDlgType.
constexpr std::array<const char*, 5> TypeCaption{"Warning", "Error", "Information", "Confirm", ""};

// Searched from the front, so the order is the priority: with Yes, No and Cancel, Enter means Yes
// and Escape means Cancel.
constexpr std::array<TMsgDlgBtn, 3> DefaultOrder{mbOK, mbYes, mbRetry};
// OK comes last so that a box with only an OK button can still be closed with Escape, which then
// gives mrOk.
constexpr std::array<TMsgDlgBtn, 3> CancelOrder{mbCancel, mbNo, mbOK};

// The first button in the priority list that is also in the set; none when they share no button,
// as with Ignore alone.
template <size_t N>
std::optional<TMsgDlgBtn> FirstOf(TMsgDlgButtons buttons, const std::array<TMsgDlgBtn, N>& order)
{
    for (TMsgDlgBtn b : order)
        if (buttons.Contains(b))
            return b;
    return std::nullopt;
}

// The service without a window.
class TNoWindowDialogs : public IMessageDialogs {
public:
    TModalResult ShowMessageDialog(const TMessageDialogRequest& request) override
    {
        const QString caption = MsgDlgTypeCaption(request.DlgType);
        // The separator is printed only after a caption, so a type with an empty caption gives
        // just the message.
        std::fprintf(stderr, "%s%s%s\n", qUtf8Printable(caption), caption.isEmpty() ? "" : ": ",
                     qUtf8Printable(request.Message));
        return MsgDlgEscapeResult(request.Buttons);
    }
    bool ShowInputQuery(const QString&, const QString&, QString&) override { return false; }
    TAskOnceAnswer ShowAskOnce(const TAskOnceRequest& request) override
    {
        std::fprintf(stderr, "Info: %s\n", qUtf8Printable(request.Message));
        // The qualified call runs the base class's answer; an unqualified one would come back to
        // this override without end.
        return IMessageDialogs::ShowAskOnce(request);
    }
};

TNoWindowDialogs NoWindowDialogs;
std::atomic<IMessageDialogs*> InstalledDialogs{nullptr};

}  // namespace

// The lookups use at(), so a value outside the table throws std::out_of_range instead of reading
// past its end.
QString MsgDlgButtonName(TMsgDlgBtn button) { return QLatin1String(ButtonInfo.at(button).Name); }
QString MsgDlgButtonCaption(TMsgDlgBtn button) { return QLatin1String(ButtonInfo.at(button).Caption); }
TModalResult MsgDlgButtonResult(TMsgDlgBtn button) { return ButtonInfo.at(button).Result; }
QString MsgDlgTypeCaption(TMsgDlgType type) { return QLatin1String(TypeCaption.at(type)); }

// Walks the table, not the set, so the result comes out in display order.
std::vector<TMsgDlgBtn> MsgDlgButtonList(TMsgDlgButtons buttons)
{
    std::vector<TMsgDlgBtn> result;
    for (size_t b = 0; b < ButtonInfo.size(); ++b)
        if (buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            result.push_back(static_cast<TMsgDlgBtn>(b));
    return result;
}

std::optional<TMsgDlgBtn> MsgDlgDefaultButton(TMsgDlgButtons buttons) { return FirstOf(buttons, DefaultOrder); }
std::optional<TMsgDlgBtn> MsgDlgCancelButton(TMsgDlgButtons buttons) { return FirstOf(buttons, CancelOrder); }

// Falls back to mrCancel when no button stands for Escape. Yes and No give mrNo; Abort, Retry and
// Ignore give mrCancel although there is no Cancel button.
TModalResult MsgDlgEscapeResult(TMsgDlgButtons buttons)
{
    const auto cancel = MsgDlgCancelButton(buttons);
    return cancel ? MsgDlgButtonResult(*cancel) : mrCancel;
}

QString MessageDialogText(const QString& caption, const QString& message, const std::vector<QString>& buttonCaptions)
{
    const QString rule = QStringLiteral("---------------------------\r\n");
    QString buttons;
    // Accelerator marks are removed and three spaces follow each caption, the last included:
    // "&Yes" and "&No" give "Yes   No   ".
    for (const QString& c : buttonCaptions)
        buttons += QString(c).remove(QLatin1Char('&')) + QStringLiteral("   ");
    return rule + caption + QStringLiteral("\r\n") + rule + message + QStringLiteral("\r\n") + rule + buttons
           + QStringLiteral("\r\n") + rule;
}

// The default for a service without an ask-once dialog of its own: the Escape result, with the box
// left unticked.
TAskOnceAnswer IMessageDialogs::ShowAskOnce(const TAskOnceRequest& request)
{
    return TAskOnceAnswer{MsgDlgEscapeResult(request.Buttons), false};
}

IMessageDialogs& MessageDialogs()
{
    IMessageDialogs* installed = InstalledDialogs.load();
    return installed ? *installed : NoWindowDialogs;
}

// Returns the service replaced, so that the caller can put it back; ownership does not change
// hands.
IMessageDialogs* SetMessageDialogs(IMessageDialogs* dialogs) { return InstalledDialogs.exchange(dialogs); }

// Each call uses up one answer whatever kind of dialog asks, so an answer that does not suit the
// dialog is spent and not kept for a later one.
std::optional<TScriptedMessageDialogs::TAnswer> TScriptedMessageDialogs::NextAnswer()
{
    if (FAnswers.empty())
        return std::nullopt;
    TAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

TModalResult TScriptedMessageDialogs::ResultOf(const std::optional<TAnswer>& answer, TMsgDlgButtons buttons)
{
    // A typed text means nothing to a box with only buttons, so it counts as Escape, as does an
    // empty queue.
    if (!answer || answer->Kind == TAnswer::Escape || answer->Kind == TAnswer::Typed)
        return MsgDlgEscapeResult(buttons);
    if (answer->Kind == TAnswer::Enter) {
        const auto def = MsgDlgDefaultButton(buttons);
        // With no default button among those offered, Enter gives mrNone.
        return def ? MsgDlgButtonResult(*def) : mrNone;
    }
    // A scripted button that the dialog does not offer also ends as Escape, so a test cannot get a
    // result from a button that was not there.
    return buttons.Contains(answer->Btn) ? MsgDlgButtonResult(answer->Btn) : MsgDlgEscapeResult(buttons);
}

TModalResult TScriptedMessageDialogs::ShowMessageDialog(const TMessageDialogRequest& request)
{
    Requests.push_back(request);
    return ResultOf(NextAnswer(), request.Buttons);
}

TAskOnceAnswer TScriptedMessageDialogs::ShowAskOnce(const TAskOnceRequest& request)
{
    AskOnceRequests.push_back(request);
    const auto answer = NextAnswer();
    // The tick is taken from the answer separately from the button, so it can be set together with
    // Escape; without an answer it is false.
    return TAskOnceAnswer{ResultOf(answer, request.Buttons), answer && answer->Tick};
}

bool TScriptedMessageDialogs::ShowInputQuery(const QString&, const QString& prompt, QString& value)
{
    Prompts << prompt;
    const auto answer = NextAnswer();
    // Only a typed answer confirms. Anything else cancels and leaves value as it was passed in.
    if (!answer || answer->Kind != TAnswer::Typed)
        return false;
    // Longer texts are cut, so a scripted text of 300 characters arrives as its first 255.
    value = answer->Text.left(255);
    return true;
}

void Say(const Variant& Message, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    MessageDlg(Val(Message).ToString(), DlgType, Buttons, 0);
}

// Goes straight to the service because the parameters of MessageDlg have no place for the details.
void SayDetailed(const QString& Message, const QString& Details, TMsgDlgType DlgType)
{
    TMessageDialogRequest request;
    request.Message = Message;
    request.DlgType = DlgType;
    request.Buttons = {mbOK};
    request.DetailedText = Details;
    MessageDialogs().ShowMessageDialog(request);
}

TModalResult Ask(const Variant& Message, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    return MessageDlg(Val(Message).ToString(), DlgType, Buttons, 0);
}

TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    return MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, -1, -1, QString());
}

TModalResult MessageDlgPosHelp(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X,
                               int Y, const QString& HelpFileName)
{
    // The values are matched to the request's fields by position, so a change in the order of
    // those fields must be repeated here.
    return MessageDialogs().ShowMessageDialog(TMessageDialogRequest{Msg, DlgType, Buttons, HelpCtx, X, Y, HelpFileName, {}});
}

void ShowMessage(const QString& Msg)
{
    MessageDlgPosHelp(Msg, mtCustom, {mbOK}, 0, -1, -1, QString());
}

bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    return MessageDialogs().ShowInputQuery(Caption, Prompt, Value);
}

QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default)
{
    QString value = Default;
    // Returns Default on a cancel instead of value, so whatever the service may have written to
    // value before then is ignored.
    return InputQuery(Caption, Prompt, value) ? value : Default;
}

}  // namespace brs
