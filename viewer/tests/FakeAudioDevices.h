// Sound devices for the tests: the input records what the test feeds it, the output keeps what it was given
// and reaches the sound's end when the test says (or, when set, on the next turn of the event loop).
#pragma once

#include "viewer/uAudioDevices.h"

#include <QTimer>
#include <functional>
#include <vector>

namespace brs::test {

class TFakeAudioDevices;

class TFakeInput : public TAudioInput {
public:
    explicit TFakeInput(TFakeAudioDevices& Devices) : FDevices(Devices) {}
    ~TFakeInput() override;
    bool Open(const TWaveFormatEx& Format, QString& Error) override;
    bool Start(QString& Error) override
    {
        if (!FOpen) return false;
        FRecording = true;
        if (OnStateChange) OnStateChange();
        return true;
    }
    void Stop() override
    {
        if (!FRecording) return;
        FRecording = false;
        if (OnStateChange) OnStateChange();
    }
    void Close() override
    {
        Stop();
        if (!FOpen) return;
        FOpen = false;
        if (OnStateChange) OnStateChange();
    }
    bool IsOpen() const override { return FOpen; }
    bool IsRecording() const override { return FRecording; }
    // A buffer the device filled; nothing when it does not record.
    void Feed(const QByteArray& Pcm)
    {
        if (FRecording && OnData) OnData(Pcm);
    }
    // The device stops by itself (a driver error).
    void Fail()
    {
        FRecording = false;
        if (OnStateChange) OnStateChange();
    }
    TWaveFormatEx Format;

private:
    TFakeAudioDevices& FDevices;
    bool FOpen = false;
    bool FRecording = false;
};

class TFakeOutput : public TAudioOutput {
public:
    explicit TFakeOutput(TFakeAudioDevices& Devices) : FDevices(Devices) {}
    ~TFakeOutput() override;
    bool Open(const TPcmSound& Sound, QString& Error) override;
    bool Start(QString& Error) override;
    void Stop() override { Finish(); }
    void Close() override { Finish(); }
    bool IsPlaying() const override { return FPlaying; }
    // The end of the sound.
    void Finish()
    {
        if (!FPlaying) return;
        FPlaying = false;
        if (OnStateChange) OnStateChange();
    }
    TPcmSound Sound;

private:
    TFakeAudioDevices& FDevices;
    bool FPlaying = false;
};

class TFakeAudioDevices : public TAudioDevices {
public:
    std::unique_ptr<TAudioInput> NewInput() override
    {
        auto input = std::make_unique<TFakeInput>(*this);
        Input = input.get();
        return input;
    }
    std::unique_ptr<TAudioOutput> NewOutput() override
    {
        auto output = std::make_unique<TFakeOutput>(*this);
        Output = output.get();
        return output;
    }
    // The formats the input takes (all unless set); whether an output plays at all.
    std::function<bool(const TWaveFormatEx&)> InputTakes;
    bool OutputPresent = true;
    // Outputs reach the end of their sound on the next turn of the event loop.
    bool FinishQueued = false;

    TFakeInput* Input = nullptr;    // the last made and still alive
    TFakeOutput* Output = nullptr;
    std::vector<TPcmSound> Played;  // every sound an output started
};

inline TFakeInput::~TFakeInput()
{
    if (FDevices.Input == this) FDevices.Input = nullptr;
}

inline bool TFakeInput::Open(const TWaveFormatEx& Wanted, QString& Error)
{
    if (FDevices.InputTakes && !FDevices.InputTakes(Wanted)) {
        Error = QStringLiteral("The sound input device cannot use the format %1 %2.")
                    .arg(WaveFormatName(Wanted), WaveFormatDetails(Wanted));
        return false;
    }
    Format = Wanted;
    FOpen = true;
    if (OnStateChange) OnStateChange();
    return true;
}

inline TFakeOutput::~TFakeOutput()
{
    if (FDevices.Output == this) FDevices.Output = nullptr;
}

inline bool TFakeOutput::Open(const TPcmSound& Wanted, QString& Error)
{
    if (!FDevices.OutputPresent) {
        Error = QStringLiteral("There is no sound output device.");
        return false;
    }
    Sound = Wanted;
    return true;
}

inline bool TFakeOutput::Start(QString& Error)
{
    FPlaying = true;
    FDevices.Played.push_back(Sound);
    if (OnStateChange) OnStateChange();
    if (FDevices.FinishQueued) QTimer::singleShot(0, [this, alive = &FDevices] {
            if (alive->Output == this) Finish();
        });
    return true;
}

// Installs the devices for the life of the scope.
class TAudioDevicesScope {
public:
    explicit TAudioDevicesScope(TAudioDevices* Devices) : FPrevious(SetAudioDevices(Devices)) {}
    ~TAudioDevicesScope() { SetAudioDevices(FPrevious); }
    TAudioDevicesScope(const TAudioDevicesScope&) = delete;
    TAudioDevicesScope& operator=(const TAudioDevicesScope&) = delete;

private:
    TAudioDevices* FPrevious;
};

}  // namespace brs::test
