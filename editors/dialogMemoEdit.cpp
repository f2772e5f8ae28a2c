#include "dialogMemoEdit.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brs::editors {

TdlgMemoEdit::TdlgMemoEdit(QWidget* Owner) : TSettingsDialog(Owner, "dlgMemoEdit", "Customize...")
{
    // A plain text dialog appears at once.
    AlphaShow()->SetSpeedSetting(asNone);
    mmMemo = NewControl<QPlainTextEdit>(this, "mmMemo");
    mmMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mmMemo, 1);
    layout->addWidget(Buttons());
    resize(480, 320);
    FinishCreate();
}

TdlgMemoEdit::~TdlgMemoEdit() = default;

QStringList TdlgMemoEdit::GetLines() const
{
    QStringList lines = mmMemo->toPlainText().split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void TdlgMemoEdit::SetLines(const QStringList& Lines) { mmMemo->setPlainText(Lines.join(u'\n')); }

}  // namespace brs::editors
