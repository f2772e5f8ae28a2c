/*
 * Feeds sound blocks from an input device through gain and level metering into a WAV file, and
 * plays that file back. Control runs from a window action to a TVoiceRecorder command and on to
 * the device; data and state changes come back through hooks, from which the window redraws its
 * labels and meters and queues a button refresh. A recording and a volume test run the same input,
 * and FWriting alone tells them apart. FStopping marks a stop in progress. An input or output is
 * closed before it is opened anew.
 */
#include "dialogVoiceRecording.h"

#include "dialogWaveFormat.h"
#include "uViewerLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAction>
#include <QApplication>
#include <QDial>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs {

// ---- TVoiceRecorder ----------------------------------------------------------------------------------

TVoiceRecorder::TVoiceRecorder(TAudioDevices& Devices) : FInput(Devices.NewInput()), FOutput(Devices.NewOutput())
{
    FInput->OnData = [this](const QByteArray& Pcm) { InputData(Pcm); };
    FInput->OnStateChange = [this] {
        // The device stopped by itself (an error) while writing: the recording ends as with Stop, keeping
        // what was written, and the error is reported.
        if (FWriting && !FInput->IsRecording() && !FStopping) {
            FFormatChosen = false;
            StopRec();
            Fail(TranslateText(QStringLiteral("The sound input device stopped while recording.")));
            return;
        }
        Changed();
    };
    FOutput->OnData = [this](const QByteArray& Pcm) {
        FOutputLevels = PeakLevels(Pcm, FPlayFormat);
        if (OnProgress) OnProgress();
    };
    FOutput->OnStateChange = [this] {
        if (!FOutput->IsPlaying()) FOutputLevels = TPeakLevels();
        Changed();
    };
    FreeSpaceOf = [](const QString& Folder) { return int64_t(QStorageInfo(Folder).bytesAvailable()); };
}

TVoiceRecorder::~TVoiceRecorder()
{
    // The device hooks capture this, so they are unset before closing the devices can raise them.
    FInput->OnData = nullptr;
    FInput->OnStateChange = nullptr;
    FOutput->OnData = nullptr;
    FOutput->OnStateChange = nullptr;
    FInput->Close();
    FOutput->Close();
    FWriter.Close();
}

void TVoiceRecorder::SetFileName(const QString& FileName)
{
    FFileName = FileName;
    FFormatChosen = false;
    FWriter.Close();
}

QString TVoiceRecorder::FormatLine() const
{
    return TranslateText(QStringLiteral("Format: %1 %2")).arg(WaveFormatName(FInputFormat), WaveFormatDetails(FInputFormat));
}

// InputData reads FVolume for each block, so a turn of the wheel takes effect from the next block,
// even during a recording. The clamp keeps the gain between 0 and 32768 / 16384 = 2.
void TVoiceRecorder::SetVolume(int Value) { FVolume = std::clamp(Value, 0, MaxVolume); }

std::optional<TWaveFormatEx> TVoiceRecorder::RecordingFileFormat() const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const TWaveLayout layout = WalkWaveFile(file);
    if (!layout.Valid) return std::nullopt;
    return TWaveFormatEx::Of(layout);
}

// Stopping first closes the writer before the file is read for its starting format. A cancelled
// choice leaves FInputFormat and FFormatChosen as they were.
void TVoiceRecorder::SelectFormat()
{
    if (Recording()) StopRec();
    if (Playing()) StopSnd();
    const std::optional<TWaveFormatEx> start = RecordingFileFormat();
    const std::optional<TWaveFormatEx> chosen = ChooseFormat ? ChooseFormat(start ? &*start : nullptr) : std::nullopt;
    if (!chosen) return;
    FInputFormat = *chosen;
    FFormatChosen = true;
    Changed();
}

void TVoiceRecorder::CloseDevices()
{
    if (Recording()) StopRec();
    FInput->Close();
    FOutput->Close();
    FWriter.Close();
}

// Asks for a format only while none is chosen, so later recordings reuse it until a failure or a
// new file name clears FFormatChosen. A step that fails closes what the earlier ones opened.
void TVoiceRecorder::StartRec()
{
    if (FFileName.isEmpty()) return;
    if (!FFormatChosen) {
        SelectFormat();
        if (!FFormatChosen) return;
    }
    CloseDevices();
    QString error;
    if (!FInput->Open(FInputFormat, error)) {
        // The format stays unchosen, so that the next recording asks for one again.
        FFormatChosen = false;
        Fail(error);
        return;
    }
    try {
        FWriter.Open(FFileName, FInputFormat.Channels, int(FInputFormat.SamplesPerSec), FInputFormat.BitsPerSample,
                     Software);
    } catch (const Exception& e) {
        // A file error leaves the format chosen: the input has already opened with it, so the next
        // try does not ask again.
        FInput->Close();
        Fail(e.Message());
        return;
    }
    FDataSize = 0;
    FInputBytes = 0;
    FGauge = 0;
    // Measured once and kept as the gauge's fixed base for the whole recording.
    FFreeSpace = FreeSpaceOf ? FreeSpaceOf(QFileInfo(FFileName).absolutePath()) : 0;
    // Set before Start, so that a block delivered as soon as the input runs is written and not
    // just metered.
    FWriting = true;
    if (!FInput->Start(error)) {
        FWriting = false;
        FWriter.Close();
        FInput->Close();
        FFormatChosen = false;
        Fail(error);
        return;
    }
    Changed();
}

// Takes the blocks of a recording and of a volume test alike. Gain, the byte count behind TimeText
// and the levels apply to both; only the file and the gauge depend on FWriting.
void TVoiceRecorder::InputData(const QByteArray& Pcm)
{
    // A copy, because the gain is applied in place and the device's block is const. With FVolume
    // at 8192 the gain is 8192 / 16384 = 0.5.
    QByteArray pcm = Pcm;
    ApplyGain(pcm, FInputFormat, double(FVolume) / UnityVolume);
    FInputBytes += pcm.size();
    // Measured after the gain, so the meters show the level as it is recorded.
    FInputLevels = PeakLevels(pcm, FInputFormat);
    if (FWriting) {
        try {
            FWriter.Write(pcm);
            // The 0.51 added below lifts the percentage to the next whole number: 1 MB written of
            // 1000 MB free is 0.1 + 0.51 = 0.61, shown as 1. The clamp holds the gauge at 100 once
            // the file outgrows the space measured at the start.
            FDataSize = FWriter.DataSize();
            // A full gauge when nothing is free.
            FGauge = FFreeSpace <= 0 ? 100 : std::clamp(Round(double(FDataSize) * 100 / double(FFreeSpace) + 0.51), 0, 100);
        } catch (const Exception& e) {
            WriteFailed(e.Message());
        }
    }
    if (OnProgress) OnProgress();
}

// FWriting goes off before StopRec, because stopping delivers the blocks still buffered and
// InputData would try to write them to the failed file.
void TVoiceRecorder::WriteFailed(const QString& Message)
{
    FWriting = false;
    FFormatChosen = false;
    StopRec();
    Fail(Message);
}

void TVoiceRecorder::StopRec()
{
    // A write failure among the last blocks calls StopRec again from inside FInput->Stop(); the
    // flag lets only the outer call do the work. It also tells OnStateChange that this stop was
    // asked for and is no device error.
    if (FStopping) return;
    FStopping = true;
    FInput->Stop();  // what is still buffered is written first
    // Must stay after Stop: with the flag already off, InputData would only meter the last blocks
    // and the end of the recording would be lost.
    FWriting = false;
    FWriter.Close();
    FInput->Close();
    // FDataSize and FInputBytes keep their values, so the labels still show the size and length of
    // the finished recording.
    FGauge = 0;
    FInputLevels = TPeakLevels();
    FStopping = false;
    if (OnProgress) OnProgress();
    Changed();
}

// Reads the whole file into memory and decodes it before the output opens. A failure to decode or
// to start the device clears FFormatChosen, so the next StartRec asks for a format.
void TVoiceRecorder::PlaySnd()
{
    if (Recording()) StopRec();
    if (Playing()) StopSnd();
    FOutput->Close();
    QFile file(FFileName);
    TPcmSound sound;
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !DecodeSoundData(file.readAll(), sound)) {
        FFormatChosen = false;
        Fail(TranslateText(QStringLiteral("The recording cannot be played.")));
        return;
    }
    // Set before the output starts, because its OnData hook measures the levels with this format.
    FPlayFormat = TWaveFormatEx::Pcm(sound.Channels, uint32_t(sound.SampleRate), 16);
    if (!FOutput->Open(sound, error) || !FOutput->Start(error)) {
        FOutput->Close();
        FFormatChosen = false;
        Fail(error);
        return;
    }
    Changed();
}

void TVoiceRecorder::StopSnd()
{
    if (Playing()) FOutput->Stop();
}

// Runs the input with FWriting off and never opens the writer, so an earlier recording survives a
// test. No format is asked for; FInputFormat is used as it stands.
void TVoiceRecorder::TestRecVol()
{
    if (FFileName.isEmpty()) return;
    CloseDevices();
    QString error;
    FWriting = false;
    FInputBytes = 0;
    if (!FInput->Open(FInputFormat, error) || !FInput->Start(error)) {
        FInput->Close();
        Fail(error);
        return;
    }
    Changed();
}

// Each rule needs a file name, and recording and playing exclude each other, so at most one of the
// two stop commands is enabled at a time.
bool TVoiceRecorder::CanStartRec() const { return !FFileName.isEmpty() && !Recording() && !Playing(); }
bool TVoiceRecorder::CanStopRec() const { return !FFileName.isEmpty() && Recording() && !Playing(); }
bool TVoiceRecorder::CanPlaySnd() const
{
    // The dialog creates the file empty, so its size, not its presence, shows that there is
    // something to play.
    return !FFileName.isEmpty() && !Recording() && !Playing() && QFileInfo(FFileName).size() > 0;
}
bool TVoiceRecorder::CanStopSnd() const { return !FFileName.isEmpty() && !Recording() && Playing(); }
bool TVoiceRecorder::CanTestRecVol() const { return !FFileName.isEmpty() && !Recording() && !Playing(); }

TRecorderCommand TVoiceRecorder::RecordButton() const
{
    // During a volume test this stays StartRec, which CanStartRec disables; Stop is then on the
    // test button.
    return Recording() && FWriting ? TRecorderCommand::StopRec : TRecorderCommand::StartRec;
}
TRecorderCommand TVoiceRecorder::TestButton() const
{
    return Recording() && !FWriting ? TRecorderCommand::StopRec : TRecorderCommand::TestRecVol;
}
TRecorderCommand TVoiceRecorder::PlayButton() const
{
    return Playing() ? TRecorderCommand::StopSnd : TRecorderCommand::PlaySnd;
}

// Runs from done() and again from the dialog's destructor, so each step must bear being repeated.
void TVoiceRecorder::Close()
{
    StopRec();
    StopSnd();
    FInput->Close();
    FOutput->Close();
    FWriter.Close();
}

QString TVoiceRecorder::BytesText() const { return QString::number(FDataSize) + TranslateText(QStringLiteral(" Bytes")); }

QString TVoiceRecorder::TimeText() const
{
    // At 16-bit mono 22050 Hz a second takes 44100 bytes, so 110250 bytes give 2, rounded down.
    // The lower bound of 1 prevents a division by zero.
    const int64_t perSecond = std::max<int64_t>(1, FInputFormat.AvgBytesPerSec);
    return QString::number(FInputBytes / perSecond) + TranslateText(QStringLiteral(" second"));
}

void TVoiceRecorder::Fail(const QString& Message)
{
    qCWarning(lcViewer) << "voice recorder:" << Message;
    if (OnError) OnError(Message);
    Changed();
}

void TVoiceRecorder::Changed()
{
    if (OnDevicesChanged) OnDevicesChanged();
}

// ---- TdlgVoiceRecording ------------------------------------------------------------------------------

namespace {

// A round glyph in a colour (the record button's).
QIcon Dot(const QColor& Colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pixmap);
}

QAction* NewAction(QWidget* Owner, const char* Name, const QString& Caption, const QString& Hint, const QIcon& Icon)
{
    auto* action = new QAction(Icon, Caption, Owner);
    action->setObjectName(QLatin1String(Name));
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
    Owner->addAction(action);
    return action;
}

QProgressBar* NewBar(QWidget* Owner, const char* Name, int Maximum)
{
    auto* bar = new QProgressBar(Owner);
    bar->setObjectName(QLatin1String(Name));
    bar->setRange(0, Maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QToolButton* NewButton(QWidget* Owner, const char* Name)
{
    auto* button = new QToolButton(Owner);
    button->setObjectName(QLatin1String(Name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumWidth(90);
    return button;
}

// A level in dB as a bar position from 0 (silence) to 96 (full scale).
int BarOf(double Db) { return Round(std::clamp(Db - MinLevelDb, 0.0, -MinLevelDb)); }

}  // namespace

// FRecordingFile is declared before FRecorder and so is destroyed after it: the recorder closes
// its writer before the temporary file is removed.
TdlgVoiceRecording::TdlgVoiceRecording(QWidget* Owner, TAudioDevices& Devices)
    : TCorvitForm(Owner), FRecordingFile(QDir::tempPath() + QStringLiteral("/brisval-XXXXXX.wav")), FRecorder(Devices)
{
    setObjectName(QStringLiteral("dlgVoiceRecording"));
    setWindowTitle(QStringLiteral("Voice Recorder"));
    const QStyle* style = QApplication::style();
    actStartRec = NewAction(this, "actStartRec", QStringLiteral("&Record"), QStringLiteral("start recording..."), Dot(Qt::red));
    actStopRec = NewAction(this, "actStopRec", QStringLiteral("&Stop"), QStringLiteral("stop recording..."),
                           style->standardIcon(QStyle::SP_MediaStop));
    actPlaySnd = NewAction(this, "actPlaySnd", QStringLiteral("&Play"), QStringLiteral("play the recording..."),
                           style->standardIcon(QStyle::SP_MediaPlay));
    actStopSnd = NewAction(this, "actStopSnd", QStringLiteral("&Stop"), QStringLiteral("stop the recording..."),
                           style->standardIcon(QStyle::SP_MediaStop));
    actTestRecVol = NewAction(this, "actTestRecVol", QStringLiteral("&Test"), QStringLiteral("test the recording volume..."),
                              Dot(Qt::darkGreen));
    actSelectFormat = NewAction(this, "actSelectFormat", QStringLiteral("Select Format"),
                                QStringLiteral("select a recording format..."), style->standardIcon(QStyle::SP_FileDialogDetailedView));

    auto* layout = new QVBoxLayout(this);
    auto* formatRow = new QHBoxLayout;
    pnlFormat = new QLabel(this);
    pnlFormat->setObjectName(QStringLiteral("pnlFormat"));
    pnlFormat->setFrameShape(QFrame::StyledPanel);
    pbNew = NewButton(this, "pbNew");
    formatRow->addWidget(pnlFormat, 1);
    formatRow->addWidget(pbNew);
    layout->addLayout(formatRow);

    auto* grid = new QGridLayout;
    whlRecVol = new QDial(this);
    whlRecVol->setObjectName(QStringLiteral("whlRecVol"));
    whlRecVol->setRange(0, TVoiceRecorder::MaxVolume);
    whlRecVol->setValue(TVoiceRecorder::UnityVolume);
    whlRecVol->setToolTip(QStringLiteral("set recording volume..."));
    whlRecVol->setFixedSize(64, 64);
    grid->addWidget(whlRecVol, 0, 0, 4, 1);
    // The range matches BarOf: a level of -6 dB becomes -6 + 96 = 90.
    Meter1 = NewBar(this, "Meter1", int(-MinLevelDb));
    Meter2 = NewBar(this, "Meter2", int(-MinLevelDb));
    MMLevel1 = NewBar(this, "MMLevel1", int(-MinLevelDb));
    MMLevel2 = NewBar(this, "MMLevel2", int(-MinLevelDb));
    grid->addWidget(Meter1, 0, 1, 1, 3);
    grid->addWidget(Meter2, 1, 1, 1, 3);
    grid->addWidget(MMLevel1, 2, 1, 1, 3);
    grid->addWidget(MMLevel2, 3, 1, 1, 3);
    auto* bytesCaption = new QLabel(QStringLiteral("Bytes:"), this);
    lblBytes = new QLabel(this);
    lblBytes->setObjectName(QStringLiteral("lblBytes"));
    auto* timeCaption = new QLabel(QStringLiteral("Time:"), this);
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    grid->addWidget(bytesCaption, 4, 0);
    grid->addWidget(lblBytes, 4, 1);
    grid->addWidget(timeCaption, 4, 2);
    grid->addWidget(lblTime, 4, 3);
    Gauge1 = NewBar(this, "Gauge1", 100);
    Gauge1->setTextVisible(true);
    grid->addWidget(Gauge1, 5, 0, 1, 4);
    layout->addLayout(grid);

    auto* buttonRow = new QHBoxLayout;
    pbRecord = NewButton(this, "pbRecord");
    pbPlay = NewButton(this, "pbPlay");
    pbTestRecVol = NewButton(this, "pbTestRecVol");
    buttonRow->addWidget(pbRecord);
    buttonRow->addWidget(pbPlay);
    buttonRow->addWidget(pbTestRecVol);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // accept() is virtual, so OK reaches this class's version, which stops the recording first.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(actStartRec, &QAction::triggered, this, [this] {
        FRecorder.SetVolume(whlRecVol->value());
        FRecorder.StartRec();
    });
    connect(actStopRec, &QAction::triggered, this, [this] { FRecorder.StopRec(); });
    connect(actPlaySnd, &QAction::triggered, this, [this] { FRecorder.PlaySnd(); });
    connect(actStopSnd, &QAction::triggered, this, [this] { FRecorder.StopSnd(); });
    connect(actTestRecVol, &QAction::triggered, this, [this] {
        FRecorder.SetVolume(whlRecVol->value());
        FRecorder.TestRecVol();
    });
    connect(actSelectFormat, &QAction::triggered, this, [this] { FRecorder.SelectFormat(); });
    connect(whlRecVol, &QDial::valueChanged, this, [this](int Value) { FRecorder.SetVolume(Value); });

    FRecorder.ChooseFormat = [this](const TWaveFormatEx* Start) -> std::optional<TWaveFormatEx> {
        // The dialog stores its format when it hides, which has happened by the time exec()
        // returns.
        TdlgWaveFormat dialog(this);
        dialog.SetWave(Start);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.WaveFormatEx();
    };
    FRecorder.OnError = [](const QString& Message) { MessageDlg(Message, mtError, {mbOK}); };
    // Refreshing the buttons is queued, once for any number of changes before it runs.
    FRecorder.OnDevicesChanged = [this] {
        ShowFormat();
        // One command can report several changes, as StartRec does when CloseDevices has to stop a
        // running input. With this as the context object, Qt drops the queued call if the dialog
        // is destroyed first.
        if (FRefreshQueued) return;
        FRefreshQueued = true;
        QMetaObject::invokeMethod(this, [this] { RefreshButtons(); }, Qt::QueuedConnection);
    };
    FRecorder.OnProgress = [this] { ShowProgress(); };

    // The recording file: private to the user, made now and removed with the dialog.
    if (FRecordingFile.open()) {
        // Closing keeps the file and its name, by which the recorder opens it later. If the file
        // cannot be made, the name stays empty and all the Can rules answer false, so the commands
        // stay disabled.
        FRecordingFile.close();
        FRecorder.SetFileName(FRecordingFile.fileName());
    } else {
        qCWarning(lcViewer) << "no recording file could be made:" << FRecordingFile.errorString();
    }
    pbNew->setDefaultAction(actSelectFormat);
    TranslateForm(this);
    ShowFormat();
    ShowProgress();
    RefreshButtons();
}

TdlgVoiceRecording::~TdlgVoiceRecording()
{
    // Close raises these hooks through StopRec, and they reach into the window's widgets, so they
    // are unset first.
    FRecorder.OnDevicesChanged = nullptr;
    FRecorder.OnProgress = nullptr;
    FRecorder.OnError = nullptr;
    FRecorder.Close();
}

QAction* TdlgVoiceRecording::ActionOf(TRecorderCommand Command) const
{
    switch (Command) {
    case TRecorderCommand::StartRec: return actStartRec;
    case TRecorderCommand::StopRec: return actStopRec;
    case TRecorderCommand::PlaySnd: return actPlaySnd;
    case TRecorderCommand::StopSnd: return actStopSnd;
    case TRecorderCommand::TestRecVol: return actTestRecVol;
    }
    return actStartRec;
}

void TdlgVoiceRecording::RefreshButtons()
{
    // Cleared first, so that a change from here on queues another refresh.
    FRefreshQueued = false;
    actStartRec->setEnabled(FRecorder.CanStartRec());
    actStopRec->setEnabled(FRecorder.CanStopRec());
    actPlaySnd->setEnabled(FRecorder.CanPlaySnd());
    actStopSnd->setEnabled(FRecorder.CanStopSnd());
    actTestRecVol->setEnabled(FRecorder.CanTestRecVol());
    actSelectFormat->setEnabled(FRecorder.CanSelectFormat());
    // A button takes its text, icon and enabled state from its action. During a recording pbRecord
    // carries the enabled actStopRec, while pbTestRecVol and pbPlay carry the disabled
    // actTestRecVol and actPlaySnd.
    pbRecord->setDefaultAction(ActionOf(FRecorder.RecordButton()));
    pbTestRecVol->setDefaultAction(ActionOf(FRecorder.TestButton()));
    pbPlay->setDefaultAction(ActionOf(FRecorder.PlayButton()));
}

void TdlgVoiceRecording::ShowFormat() { pnlFormat->setText(FRecorder.FormatLine()); }

void TdlgVoiceRecording::ShowProgress()
{
    lblBytes->setText(FRecorder.BytesText());
    lblTime->setText(FRecorder.TimeText());
    Gauge1->setValue(FRecorder.GaugePercent());
    Meter1->setValue(BarOf(FRecorder.InputLevels().Left));
    Meter2->setValue(BarOf(FRecorder.InputLevels().Right));
    MMLevel1->setValue(BarOf(FRecorder.OutputLevels().Left));
    MMLevel2->setValue(BarOf(FRecorder.OutputLevels().Right));
}

void TdlgVoiceRecording::accept()
{
    // Without this, done() would refuse to close during a recording or test and OK would only
    // beep.
    FRecorder.StopRec();
    TCorvitForm::accept();
}

// Cancel comes here without the stop made in accept(), so during a recording or test the window
// stays open. Otherwise the writer and devices are closed before the caller gets the result.
void TdlgVoiceRecording::done(int Result)
{
    if (!FRecorder.CanClose()) {
        QApplication::beep();
        return;
    }
    FRecorder.Close();
    TCorvitForm::done(Result);
}

}  // namespace brs
