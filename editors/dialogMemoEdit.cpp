/*
 * Builds a dialog around one unwrapped text memo, with a labelled combo box beneath it that stays
 * hidden until a choice is offered. Text enters as a list of lines joined by line feeds and is
 * split the same way when read.
 */
#include "dialogMemoEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brs::editors {

TdlgMemoEdit::TdlgMemoEdit(QWidget* Owner) : TSettingsDialog(Owner, "dlgMemoEdit", "Customize...")
{
    // A plain text dialog appears at once.
    AlphaShow()->SetSpeedSetting(asNone);
    mmMemo = NewControl<QPlainTextEdit>(this, "mmMemo");
    mmMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    cbChoice = NewControl<QComboBox>(this, "cbChoice");
    auto* choiceLabel = NewControl<QLabel>(this, "lblChoice");
    choiceLabel->setBuddy(cbChoice);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(choiceLabel);
    choiceRow->addWidget(cbChoice);
    choiceRow->addStretch(1);
    cbChoice->hide();
    choiceLabel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mmMemo, 1);
    layout->addLayout(choiceRow);
    layout->addWidget(Buttons());
    resize(480, 320);
    FinishCreate();
}

TdlgMemoEdit::~TdlgMemoEdit() = default;

QStringList TdlgMemoEdit::GetLines() const
{
    // Splitting always yields at least one entry, so last() is valid even for an empty memo, which
    // returns no lines. "a\nb\n" splits into "a", "b" and "" and returns two lines.
    QStringList lines = mmMemo->toPlainText().split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void TdlgMemoEdit::SetLines(const QStringList& Lines) { mmMemo->setPlainText(Lines.join(u'\n')); }

void TdlgMemoEdit::OfferChoice(const QString& Caption, const QStringList& Choices, int Current)
{
    // No member holds the label, so the name must match the constructor's.
    auto* label = findChild<QLabel*>(QStringLiteral("lblChoice"));
    label->setText(Caption);
    label->show();
    cbChoice->clear();
    cbChoice->addItems(Choices);
    cbChoice->setCurrentIndex(Current);
    cbChoice->show();
}

int TdlgMemoEdit::Choice() const { return cbChoice->currentIndex(); }

}  // namespace brs::editors
