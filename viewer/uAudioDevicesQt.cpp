// The sound devices over Qt Multimedia: the default input through QAudioSource (push mode: each block it
// has recorded is read on readyRead) and the default output through QAudioSink pulling from a buffer.
#include "uAudioDevices.h"

#include "uViewerLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

namespace brs {

namespace {

// 20 buffers of 4096 bytes.
constexpr qsizetype InputBufferBytes = 20 * 4096;
// Both the time between two level reports and the length of sound each report covers.
constexpr int LevelIntervalMs = 50;

// Turns away other encodings, no channels, a zero rate and unknown sample sizes before the device
// is asked; both Open methods then answer with the Refused message.
bool ToQtFormat(const TWaveFormatEx& Format, QAudioFormat& Qt)
{
    if (Format.FormatTag != TWaveFormatEx::PcmTag || Format.Channels < 1 || Format.SamplesPerSec == 0) return false;
    switch (Format.BitsPerSample) {
    case 8: Qt.setSampleFormat(QAudioFormat::UInt8); break;
    case 16: Qt.setSampleFormat(QAudioFormat::Int16); break;
    case 32: Qt.setSampleFormat(QAudioFormat::Int32); break;
    default: return false;
    }
    Qt.setChannelCount(Format.Channels);
    Qt.setSampleRate(int(Format.SamplesPerSec));
    return true;
}

// The message for a format a device cannot use.
QString Refused(const QAudioDevice& Device, const char* Kind, const TWaveFormatEx& Format)
{
    // One arg() call fills all four places at once, so a percent sign in the device's description
    // is not taken for a place marker.
    return QStringLiteral("The sound %1 device \"%2\" cannot use the format %3 %4.")
        .arg(QLatin1String(Kind), Device.description(), WaveFormatName(Format), WaveFormatDetails(Format));
}

// Recorded sound goes from the source's readyRead through Deliver to OnData. FSource exists from
// Open to Close, FIo only between Start and Stop.
class TQtAudioInput : public QObject, public TAudioInput {
public:
    bool Open(const TWaveFormatEx& Format, QString& Error) override
    {
        // Opening again replaces the earlier source. When the new format is then refused, the
        // input stays closed.
        Close();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            Error = QStringLiteral("There is no sound input device.");
            return false;
        }
        QAudioFormat format;
        if (!ToQtFormat(Format, format) || !device.isFormatSupported(format)) {
            Error = Refused(device, "input", Format);
            return false;
        }
        FSource = std::make_unique<QAudioSource>(device, format);
        // Has to be set before start() to take effect. The 81920 bytes hold about 1.9 seconds of
        // 16-bit mono at 22050 Hz.
        FSource->setBufferSize(InputBufferBytes);
        connect(FSource.get(), &QAudioSource::stateChanged, this, [this](QAudio::State) { Changed(); });
        return true;
    }
    bool Start(QString& Error) override
    {
        if (!FSource) {
            Error = QStringLiteral("The sound input device is not open.");
            return false;
        }
        // Started before start() returns: it reports the new state from inside.
        FRunning = true;
        // The returned device belongs to the source, so FIo is only borrowed and is never deleted
        // here.
        FIo = FSource->start();
        if (!FIo || FSource->error() != QAudio::NoError) {
            // Cleared before stop(), so that a state change reported from inside already finds
            // IsRecording() false.
            FRunning = false;
            Error = QStringLiteral("The sound input device could not start recording (error %1).").arg(int(FSource->error()));
            FSource->stop();
            FIo = nullptr;
            return false;
        }
        connect(FIo, &QIODevice::readyRead, this, &TQtAudioInput::Deliver);
        return true;
    }
    void Stop() override
    {
        // A repeated Stop ends here, which lets Close call it without asking whether a recording
        // runs.
        if (!FSource || !FIo) return;
        // The rest is read before the source stops and FIo is given up, or the end of the
        // recording would be lost.
        Deliver();
        disconnect(FIo, nullptr, this, nullptr);
        FIo = nullptr;
        FRunning = false;
        FSource->stop();
    }
    void Close() override
    {
        if (!FSource) return;
        Stop();
        FSource.reset();
        // Reported after the source is gone, so the listener finds IsOpen() false. A running
        // recording may already have reported its stop from within Stop.
        Changed();
    }
    bool IsOpen() const override { return FSource != nullptr; }
    // FRunning is tested first because FSource is null when closed. If the source stops by itself,
    // FRunning stays set and the state decides.
    bool IsRecording() const override { return FRunning && FSource->state() != QAudio::StoppedState; }

private:
    void Deliver()
    {
        if (!FIo) return;
        const QByteArray data = FIo->readAll();
        if (!data.isEmpty() && OnData) OnData(data);
    }
    void Changed()
    {
        if (OnStateChange) OnStateChange();
    }
    std::unique_ptr<QAudioSource> FSource;
    QIODevice* FIo = nullptr;
    bool FRunning = false;
};

// The sink pulls its samples from FBuffer. FPlaying follows the sink's reported state, and the
// FLevels timer passes the part just played to OnData.
class TQtAudioOutput : public QObject, public TAudioOutput {
public:
    TQtAudioOutput()
    {
        FLevels.setInterval(LevelIntervalMs);
        connect(&FLevels, &QTimer::timeout, this, &TQtAudioOutput::ReportLevels);
    }
    bool Open(const TPcmSound& Sound, QString& Error) override
    {
        Close();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            Error = QStringLiteral("There is no sound output device.");
            return false;
        }
        // The samples of a TPcmSound are 16-bit, so only its channels and rate vary here.
        const TWaveFormatEx wave = TWaveFormatEx::Pcm(Sound.Channels, uint32_t(Sound.SampleRate), 16);
        QAudioFormat format;
        if (!ToQtFormat(wave, format) || !device.isFormatSupported(format)) {
            Error = Refused(device, "output", wave);
            return false;
        }
        FSink = std::make_unique<QAudioSink>(device, format);
        FFrameBytes = 2 * Sound.Channels;
        FRate = Sound.SampleRate;
        // QBuffer ignores setData while it is open, so it is closed first.
        FBuffer.close();
        FBuffer.setData(Sound.Samples);
        connect(FSink.get(), &QAudioSink::stateChanged, this, &TQtAudioOutput::StateChanged);
        return true;
    }
    bool Start(QString& Error) override
    {
        if (!FSink) {
            Error = QStringLiteral("The sound output device is not open.");
            return false;
        }
        // Closing and opening again puts the position back to 0, so each Start plays from the
        // beginning.
        FBuffer.close();
        FBuffer.open(QIODevice::ReadOnly);
        FSink->start(&FBuffer);
        if (FSink->error() != QAudio::NoError) {
            Error = QStringLiteral("The sound output device could not start playing (error %1).").arg(int(FSink->error()));
            FSink->stop();
            return false;
        }
        FPlaying = true;
        FLevels.start();
        return true;
    }
    void Stop() override
    {
        if (FSink && FPlaying) FSink->stop();  // reports the stop through StateChanged
    }
    void Close() override
    {
        if (!FSink) return;
        Stop();
        // The sink goes before its buffer is closed, since it reads from it.
        FSink.reset();
        FBuffer.close();
        if (OnStateChange) OnStateChange();
    }
    bool IsPlaying() const override { return FPlaying; }

private:
    void StateChanged(QAudio::State State)
    {
        // The buffer ran dry: the sound has been played.
        if (State == QAudio::IdleState && FBuffer.atEnd()) {
            // stop() reports StoppedState, which comes back into this method and does the rest,
            // hence the return. Idle with data left in the buffer still counts as playing.
            FSink->stop();
            return;
        }
        const bool playing = State == QAudio::ActiveState || State == QAudio::IdleState;
        if (!playing) FLevels.stop();
        // Drops reports that change nothing, such as Active after Active, but lets a stop through
        // even if FPlaying is already false.
        if (playing == FPlaying && State != QAudio::StoppedState) return;
        FPlaying = playing;
        // An underrun only means that the sink ran out of data, which also happens at the normal
        // end.
        if (FSink && FSink->error() != QAudio::NoError && FSink->error() != QAudio::UnderrunError)
            qCWarning(lcViewer) << "sound output error" << int(FSink->error());
        if (OnStateChange) OnStateChange();
    }
    // The samples of the last interval before the device's position.
    void ReportLevels()
    {
        if (!FSink || !OnData) return;
        // Whole frames are worked out before the factor FFrameBytes, so the slice starts and ends
        // on a frame: 500000 microseconds at 22050 Hz mono are 11025 frames or 22050 bytes.
        const int64_t played = FSink->processedUSecs() * FRate / 1000000 * FFrameBytes;
        // At 22050 Hz mono 50 ms are 1102 frames or 2204 bytes, so with 22050 bytes played the
        // slice begins at 19846. Near the start it is shorter.
        const int64_t span = int64_t(FRate) * LevelIntervalMs / 1000 * FFrameBytes;
        const QByteArray& all = FBuffer.data();
        const int64_t end = std::min<int64_t>(played, all.size());
        const int64_t start = std::max<int64_t>(0, end - span);
        if (end > start) OnData(all.mid(start, end - start));
    }
    std::unique_ptr<QAudioSink> FSink;
    QBuffer FBuffer;
    QTimer FLevels;
    int FFrameBytes = 2;
    int FRate = 1;
    bool FPlaying = false;
};

class TQtAudioDevices : public TAudioDevices {
public:
    std::unique_ptr<TAudioInput> NewInput() override { return std::make_unique<TQtAudioInput>(); }
    std::unique_ptr<TAudioOutput> NewOutput() override { return std::make_unique<TQtAudioOutput>(); }
};

}  // namespace

void UseQtAudioDevices()
{
    // Static because SetAudioDevices keeps only the pointer. A second call installs the same
    // object again.
    static TQtAudioDevices devices;
    SetAudioDevices(&devices);
    SetSoundPlayer(&PlaySoundAndWait);
}

}  // namespace brs
