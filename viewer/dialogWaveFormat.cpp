/*
 * Lets the user pick channels, sample size and sample rate and builds a PCM format from them.
 * Clicks change FChoice, which holds the real values and not button indexes; ShowChoice goes the
 * other way and checks the button for each value. A caller sets the starting wave, runs the
 * dialog, checks that it was accepted and then reads WaveFormatEx().
 */
#include "dialogWaveFormat.h"

#include "foundation/gui/omPublic_translateform.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brs {

namespace {

// A titled radio group with one button per text, ids 0, 1, ...
QButtonGroup* RadioGroup(QWidget* Owner, QVBoxLayout* Into, const QString& Title, const QStringList& Texts)
{
    auto* box = new QGroupBox(Title, Owner);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(Owner);
    for (int i = 0; i < Texts.size(); ++i) {
        auto* button = new QRadioButton(Texts[i], box);
        layout->addWidget(button);
        // The id is the entry's index, which the click handlers pass to FChoice, so the order of
        // the rate texts must match Rates.
        group->addButton(button, i);
    }
    Into->addWidget(box);
    return group;
}

}  // namespace

// Values are kept as given: a 24-bit wave shows as 16 bit, since 24 / 8 - 1 = 2 is clamped to 1,
// but Format() still gives 24 bits until a size is clicked.
void TWaveFormatChoice::StartFrom(const TWaveFormatEx* Format)
{
    if (Format && Format->FormatTag == TWaveFormatEx::PcmTag) {
        FChannels = Format->Channels;
        FBits = Format->BitsPerSample;
        FRate = Format->SamplesPerSec;
    } else {
        FChannels = 1;
        FBits = 8;
        FRate = 11025;
    }
}

// Only picks the button to show: 44100 gives 4, while 10500 lies between two ranges and gives 5.
int TWaveFormatChoice::RateIndex(uint32_t Rate)
{
    if (Rate >= 8000 && Rate <= 10099) return 0;
    if (Rate >= 11000 && Rate <= 21999) return 1;
    if (Rate >= 22000 && Rate <= 31999) return 2;
    if (Rate >= 32000 && Rate <= 39999) return 3;
    if (Rate >= 40000 && Rate <= 44150) return 4;
    return 5;
}

TWaveFormatEx TWaveFormatChoice::Format() const
{
    return TWaveFormatEx::Pcm(FChannels, FRate, FBits);
}

TdlgWaveFormat::TdlgWaveFormat(QWidget* Owner) : TCorvitForm(Owner)
{
    setObjectName(QStringLiteral("dlgWaveFormat"));
    setWindowTitle(QStringLiteral("Select Format"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    rgChannels = RadioGroup(this, left, QStringLiteral(" Channels "), {QStringLiteral("&Mono"), QStringLiteral("&Stereo")});
    rgSampleSize = RadioGroup(this, left, QStringLiteral(" Sample Size "), {QStringLiteral("&8 Bit"), QStringLiteral("1&6 Bit")});
    rgSampleRate = RadioGroup(this, right, QStringLiteral(" Sample Rate "),
                              {QStringLiteral("&8000 Hz"), QStringLiteral("&11025 Hz"), QStringLiteral("&22050 Hz"),
                               QStringLiteral("&32000 Hz"), QStringLiteral("&44100 Hz"), QStringLiteral("&48000 Hz")});
    groups->addLayout(left);
    groups->addLayout(right);
    layout->addLayout(groups);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // idClicked comes from user clicks, not from setChecked(), so ShowChoice cannot overwrite a
    // starting rate that lies between the entries.
    connect(rgChannels, &QButtonGroup::idClicked, this, [this](int id) { FChoice.SetChannelIndex(id); });
    connect(rgSampleSize, &QButtonGroup::idClicked, this, [this](int id) { FChoice.SetSizeIndex(id); });
    connect(rgSampleRate, &QButtonGroup::idClicked, this, [this](int id) { FChoice.SetRateIndex(id); });
    TranslateForm(this);
    SetWave(nullptr);
}

void TdlgWaveFormat::SetWave(const TWaveFormatEx* Format)
{
    FChoice.StartFrom(Format);
    ShowChoice();
}

void TdlgWaveFormat::ShowChoice()
{
    rgChannels->button(FChoice.ChannelIndex())->setChecked(true);
    rgSampleSize->button(FChoice.SizeIndex())->setChecked(true);
    rgSampleRate->button(FChoice.RateIndex())->setChecked(true);
}

// Runs on Cancel as well as OK, so only the result of exec() tells whether the stored format was
// accepted.
void TdlgWaveFormat::hideEvent(QHideEvent* Event)
{
    FWaveFormatEx = FChoice.Format();
    TCorvitForm::hideEvent(Event);
}

}  // namespace brs
