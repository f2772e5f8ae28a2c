// The voice recorder "Voice Recorder": records a sound comment into a private temporary WAV file in a
// chosen PCM format, plays it back and tests the recording volume. TVoiceRecorder holds the recorder's
// logic over the sound devices, which tests drive without a window; TdlgVoiceRecording is its window.
#pragma once

#include "uAudioDevices.h"

#include "foundation/gui/uCorvitForm.h"
#include "model/uWaveFiles.h"

#include <QTemporaryFile>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QDial;
class QToolButton;
class QPushButton;

namespace brs {

// The command a button carries.
enum class TRecorderCommand { StartRec, StopRec, PlaySnd, StopSnd, TestRecVol };

class TVoiceRecorder {
public:
    static constexpr int MaxVolume = 32768;
    static constexpr int UnityVolume = 16384;  // the wheel's start: a gain of 1
    static inline const QString Software = QStringLiteral("Brisval");

    // The devices give one input and one output for the recorder's life.
    explicit TVoiceRecorder(TAudioDevices& Devices);
    ~TVoiceRecorder();
    TVoiceRecorder(const TVoiceRecorder&) = delete;
    TVoiceRecorder& operator=(const TVoiceRecorder&) = delete;

    // Stores the recording file's name, clears the format-chosen flag and closes the file being written.
    void SetFileName(const QString& FileName);
    const QString& FileName() const { return FFileName; }
    bool FormatChosen() const { return FFormatChosen; }
    // The format the input records in: 16-bit mono 22050 Hz until one is chosen.
    const TWaveFormatEx& InputFormat() const { return FInputFormat; }
    // "Format: " + the format's name and details.
    QString FormatLine() const;
    // The recording volume (the wheel), 0 to 32768; the sound is scaled by Volume / 16384.
    int Volume() const { return FVolume; }
    void SetVolume(int Value);

    // Hooks the window fills. ChooseFormat shows the format choice starting from the recording file's wave
    // (none: it holds none yet) and answers the format, or nothing when cancelled; unset: cancelled.
    std::function<std::optional<TWaveFormatEx>(const TWaveFormatEx* Start)> ChooseFormat;
    // A message for the user (a device or file error).
    std::function<void(const QString& Message)> OnError;
    // A device started, stopped or closed: the buttons are to be refreshed (the window queues it).
    std::function<void()> OnDevicesChanged;
    // Bytes, time, gauge or levels changed.
    std::function<void()> OnProgress;
    // The free bytes of the folder's file system (QStorageInfo unless set).
    std::function<int64_t(const QString& Folder)> FreeSpaceOf;

    // The commands.
    void SelectFormat();
    void StartRec();
    void StopRec();
    void PlaySnd();
    void StopSnd();
    void TestRecVol();

    // The enabling rules.
    bool CanStartRec() const;
    bool CanStopRec() const;
    bool CanPlaySnd() const;
    bool CanStopSnd() const;
    bool CanTestRecVol() const;
    bool CanSelectFormat() const { return !FFileName.isEmpty(); }

    // What the buttons carry: pbRecord Stop while recording with writing on, else Record; pbTestRecVol Stop
    // while a test runs (recording without writing), else Test; pbPlay Stop while playing, else Play.
    TRecorderCommand RecordButton() const;
    TRecorderCommand TestButton() const;
    TRecorderCommand PlayButton() const;

    bool Recording() const { return FInput->IsRecording(); }
    bool Writing() const { return FWriting; }
    bool Playing() const { return FOutput->IsPlaying(); }
    // The window may close unless writing is on or the input records.
    bool CanClose() const { return !FWriting && !Recording(); }
    // Both stop commands, then both devices and both files are closed.
    void Close();

    // What the labels, gauge and meters show.
    int64_t DataSize() const { return FDataSize; }
    QString BytesText() const;   // "<data size> Bytes"
    QString TimeText() const;    // "<whole seconds> second"
    int GaugePercent() const { return FGauge; }
    int64_t FreeSpace() const { return FFreeSpace; }
    const TPeakLevels& InputLevels() const { return FInputLevels; }
    const TPeakLevels& OutputLevels() const { return FOutputLevels; }

private:
    void InputData(const QByteArray& Pcm);
    void CloseDevices();
    void Fail(const QString& Message);
    void Changed();
    std::optional<TWaveFormatEx> RecordingFileFormat() const;
    void WriteFailed(const QString& Message);

    std::unique_ptr<TAudioInput> FInput;
    std::unique_ptr<TAudioOutput> FOutput;
    TWaveWriter FWriter;
    QString FFileName;
    bool FFormatChosen = false;
    bool FWriting = false;
    bool FStopping = false;
    TWaveFormatEx FInputFormat = TWaveFormatEx::Pcm(1, 22050, 16);
    int FVolume = UnityVolume;
    int64_t FDataSize = 0;
    int64_t FInputBytes = 0;
    int64_t FFreeSpace = 0;
    int FGauge = 0;
    TPeakLevels FInputLevels;
    TPeakLevels FOutputLevels;
    TWaveFormatEx FPlayFormat;
};

class TdlgVoiceRecording : public TCorvitForm {
    Q_OBJECT

public:
    // Makes the private temporary recording file (empty) and the recorder over the devices.
    explicit TdlgVoiceRecording(QWidget* Owner = nullptr, TAudioDevices& Devices = AudioDevices());
    // Closes the devices; the recording file goes with the dialog.
    ~TdlgVoiceRecording() override;

    // The recording file, for the caller after OK.
    QString FileName() const { return FRecorder.FileName(); }
    TVoiceRecorder& Recorder() { return FRecorder; }

    QAction* actStartRec;
    QAction* actStopRec;
    QAction* actPlaySnd;
    QAction* actStopSnd;
    QAction* actTestRecVol;
    QAction* actSelectFormat;
    QToolButton* pbRecord;
    QToolButton* pbPlay;
    QToolButton* pbTestRecVol;
    QToolButton* pbNew;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QDial* whlRecVol;
    QLabel* lblBytes;
    QLabel* lblTime;
    QLabel* pnlFormat;
    QProgressBar* Gauge1;
    QProgressBar* Meter1;
    QProgressBar* Meter2;
    QProgressBar* MMLevel1;
    QProgressBar* MMLevel2;

    // OK: stops the recording (keeping what was written) and closes.
    void accept() override;
    // Closing is refused, with a beep, while the recorder writes or the input records.
    void done(int Result) override;
    // Applies the enabling rules and what the buttons carry.
    void RefreshButtons();

private:
    void ShowProgress();
    void ShowFormat();
    QAction* ActionOf(TRecorderCommand Command) const;

    QTemporaryFile FRecordingFile;
    TVoiceRecorder FRecorder;
    bool FRefreshQueued = false;
};

}  // namespace brs
