// Records from the default sound input while a tone plays on the default output, then plays the recording
// back through the data model's sound player while recording again, all through Qt Multimedia. The test
// runs it against a PulseAudio server whose null sink's monitor is the default input, so what is played is
// what is recorded. Usage: brs_viewer_audio_program <recording.wav> <milliseconds>
// Prints "recorded <bytes> <peak dB>", then "replayed <milliseconds waited> <peak dB>"; exit code 0, else
// 2 for a device error and 3 when the devices never delivered.
#include "viewer/dialogVoiceRecording.h"
#include "viewer/uAudioDevices.h"

#include "model/uWaveFiles.h"
#include "testing/TsanOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace brs;

namespace {

// A 440 Hz tone at half scale, 16-bit stereo at 44100 Hz.
TPcmSound Tone(int Milliseconds)
{
    TPcmSound tone;
    tone.Channels = 2;
    tone.SampleRate = 44100;
    const int frames = tone.SampleRate * Milliseconds / 1000;
    tone.Samples.resize(qsizetype(frames) * 4);
    auto* samples = reinterpret_cast<int16_t*>(tone.Samples.data());
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(16384 * std::sin(2 * M_PI * 440 * i / tone.SampleRate));
    return tone;
}

// Runs the event loop until Done answers true; false after 20 seconds.
bool RunUntil(const std::function<bool()>& Done)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > 20000) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A recorder of the default input in 16-bit mono at 22050 Hz that stops the program on a device error.
std::unique_ptr<TVoiceRecorder> NewRecorder(const QString& FileName, double& Peak)
{
    auto recorder = std::make_unique<TVoiceRecorder>(AudioDevices());
    recorder->SetFileName(FileName);
    recorder->ChooseFormat = [](const TWaveFormatEx*) { return std::optional(TWaveFormatEx::Pcm(1, 22050, 16)); };
    recorder->OnError = [](const QString& Message) {
        std::printf("device error: %s\n", qPrintable(Message));
        std::exit(2);
    };
    TVoiceRecorder* r = recorder.get();
    recorder->OnProgress = [r, &Peak] { Peak = std::max(Peak, r->InputLevels().Left); };
    return recorder;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: brs_viewer_audio_program <recording.wav> <milliseconds>\n");
        return 1;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    const int ms = std::atoi(argv[2]);
    UseQtAudioDevices();

    // The tone plays while the first recording runs.
    std::unique_ptr<TAudioOutput> player = AudioDevices().NewOutput();
    QString error;
    if (!player->Open(Tone(ms + 3000), error) || !player->Start(error)) {
        std::printf("device error: %s\n", qPrintable(error));
        return 2;
    }
    double peak = MinLevelDb;
    auto recorder = NewRecorder(fileName, peak);
    recorder->StartRec();
    const int64_t wanted = int64_t(22050) * 2 * ms / 1000;
    if (!RunUntil([&] { return recorder->DataSize() >= wanted; })) {
        std::printf("timeout: %lld bytes recorded\n", static_cast<long long>(recorder->DataSize()));
        return 3;
    }
    recorder->StopRec();
    player->Close();
    std::printf("recorded %lld %.1f\n", static_cast<long long>(recorder->DataSize()), peak);
    recorder.reset();

    // The recording played back through the sound player, recorded again meanwhile.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray wave = file.readAll();
    double replayPeak = MinLevelDb;
    auto again = NewRecorder(fileName + QStringLiteral(".again.wav"), replayPeak);
    again->StartRec();
    QElapsedTimer clock;
    clock.start();
    SoundPlayer()(wave);
    const qint64 waited = clock.elapsed();
    again->StopRec();
    std::printf("replayed %lld %.1f\n", static_cast<long long>(waited), replayPeak);
    return 0;
}
