// AskOnce and SayOnce: what is stored and when the dialog is shown; the dialog itself comes from the
// dialog service.
#include "foundation/settings/omPublic.h"
#include "omPublic_msgdlg.h"

namespace brs {

namespace {

const QString Section = QStringLiteral("AskOnce");

QString TickName(const QString& Key) { return QStringLiteral("KV") + Key; }
QString AnswerName(const QString& Key) { return QStringLiteral("KV_Res_") + Key; }

bool ReadTick(const QString& Key) { return ReadStoredNumber(Section, TickName(Key)).value_or(0) != 0; }
void WriteTick(const QString& Key, bool Ticked) { WriteToRegistry(Section, TickName(Key), Ticked); }

// The stored answer of a question with these two buttons; a missing, damaged or foreign one is the first's.
TModalResult StoredAnswer(const QString& Key, TModalResult First, TModalResult Second)
{
    const int stored = ReadStoredNumber(Section, AnswerName(Key)).value_or(First);
    return stored == Second ? Second : First;
}

}  // namespace

TModalResult AskOnce(const QString& Key, const QString& Text, TMsgDlgButtons Buttons, TModalResult DefaultResult)
{
    const bool okCancel = Buttons == TMsgDlgButtons{mbOK, mbCancel};
    const TModalResult first = okCancel ? mrOk : mrYes;
    const TModalResult second = okCancel ? mrCancel : mrNo;
    bool ticked = ReadTick(Key);
    TModalResult result;
    if (ticked) {
        result = DefaultResult == 0 ? StoredAnswer(Key, first, second) : DefaultResult;
    } else {
        const TAskOnceAnswer answer = MessageDialogs().ShowAskOnce(
            TAskOnceRequest{Key, Text, okCancel ? TMsgDlgButtons{mbOK, mbCancel} : TMsgDlgButtons{mbYes, mbNo}});
        result = answer.Result;
        ticked = answer.DoNotShowAgain;
        WriteToRegistry(Section, AnswerName(Key), result);
    }
    WriteTick(Key, ticked);
    return result;
}

bool SayOnce(const QString& Key, const QString& Text)
{
    bool ticked = ReadTick(Key);
    const bool shown = !ticked;
    if (shown)
        ticked = MessageDialogs().ShowAskOnce(TAskOnceRequest{Key, Text, {mbOK}}).DoNotShowAgain;
    WriteTick(Key, ticked);
    return shown;
}

}  // namespace brs
