// The sound devices of the viewer behind a small interface: an input that records PCM and hands over each
// buffer it fills, an output that plays decoded sound, and the set of devices in use (Qt Multimedia in the
// program, a fake in tests). Also the PCM helpers the recorder needs: the wave format record, its names, a
// gain stage and peak levels. Every callback runs on the thread that owns the device (the GUI thread).
#pragma once

#include "model/uWaveFiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace brs {

// A wave format as the 18 bytes of the platform's record (little-endian: tag, channels, samples per second,
// average bytes per second, block align, bits per sample, extra size).
struct TWaveFormatEx {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;
    static constexpr uint16_t PcmTag = 1;
    QByteArray Bytes() const;
    bool operator==(const TWaveFormatEx&) const = default;
    // PCM with block align and bytes per second worked out.
    static TWaveFormatEx Pcm(int Channels, uint32_t Rate, int Bits);
    // The format of a wave's "fmt " chunk.
    static TWaveFormatEx Of(const TWaveLayout& Layout);
};

// The format's name ("PCM", else "Format tag <n>") and its details ("22050 Hz, 16 Bit, Mono").
QString WaveFormatName(const TWaveFormatEx& Format);
QString WaveFormatDetails(const TWaveFormatEx& Format);

// Scales PCM samples (8-bit unsigned, 16 or 32-bit signed) by Gain, clipping at full scale.
void ApplyGain(QByteArray& Pcm, const TWaveFormatEx& Format, double Gain);
// The peak of the first (left) and second (right; a mono sound repeats the left) channel in dB of full
// scale: 0 at full scale, MinLevelDb for silence.
constexpr double MinLevelDb = -96.0;
struct TPeakLevels {
    double Left = MinLevelDb;
    double Right = MinLevelDb;
};
TPeakLevels PeakLevels(const QByteArray& Pcm, const TWaveFormatEx& Format);

// A sound input. Open takes a PCM format; OnData gets every buffer recorded while started.
class TAudioInput {
public:
    virtual ~TAudioInput() = default;
    // False with a message naming the format when there is no device or it refuses the format.
    virtual bool Open(const TWaveFormatEx& Format, QString& Error) = 0;
    virtual bool Start(QString& Error) = 0;
    // Hands over what is still buffered, then stops.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsRecording() const = 0;

    std::function<void(const QByteArray& Pcm)> OnData;
    // After every start, stop and close, also one the device makes itself (an error).
    std::function<void()> OnStateChange;
};

// A sound output playing one decoded sound from its start. It stops by itself at the sound's end.
class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;
    virtual bool Open(const TPcmSound& Sound, QString& Error) = 0;
    virtual bool Start(QString& Error) = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool IsPlaying() const = 0;

    // The samples being played now (16-bit PCM of the sound's channels), for level bars.
    std::function<void(const QByteArray& Pcm)> OnData;
    std::function<void()> OnStateChange;
};

class TAudioDevices {
public:
    virtual ~TAudioDevices() = default;
    virtual std::unique_ptr<TAudioInput> NewInput() = 0;
    virtual std::unique_ptr<TAudioOutput> NewOutput() = 0;
};

// The devices in use (not owned). Without any installed there are none: inputs and outputs refuse to open.
TAudioDevices& AudioDevices();
TAudioDevices* SetAudioDevices(TAudioDevices* Devices);

// Plays a sound file held in memory on a new output of the devices in use and returns when it has finished
// or the user stopped it with Esc or a mouse click (a local event loop runs meanwhile, taking no other input). At once, logged, when it cannot be decoded or no output plays it.
void PlaySoundAndWait(const QByteArray& Wave);

// Installs Qt Multimedia's default input and output as the devices in use and PlaySoundAndWait as the
// data model's sound player. The devices live until the process ends.
void UseQtAudioDevices();

}  // namespace brs
