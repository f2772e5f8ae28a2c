/*
 * Holds the parts of sound handling that need no particular device: format records, gain, peak
 * levels, the registry of installed devices and a player that waits. PlaySoundAndWait decodes a
 * wave, takes a new output from the registry and runs a local event loop until the output reports
 * its end, the user stops it or a guard timer fires. The registry is a single static pointer;
 * while it is null, devices that refuse to open take its place, so callers need no null test.
 */
#include "uAudioDevices.h"

#include "uViewerLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brs {

namespace {

// Shifting puts the lowest byte first whatever the byte order of the machine: 22050 is 0x5622 and
// becomes 22 56 00 00 with Size 4. Higher bytes than Size covers are dropped.
void PutLe(QByteArray& Bytes, uint32_t Value, int Size)
{
    for (int i = 0; i < Size; ++i) Bytes.append(char((Value >> (8 * i)) & 0xFF));
}

// Devices that are not there: nothing opens.
class TNoInput : public TAudioInput {
public:
    bool Open(const TWaveFormatEx&, QString& Error) override
    {
        Error = QStringLiteral("There is no sound input device.");
        return false;
    }
    // Goes through Open only to give the same message; the empty format is not looked at.
    bool Start(QString& Error) override { return Open({}, Error); }
    void Stop() override {}
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool IsRecording() const override { return false; }
};
class TNoOutput : public TAudioOutput {
public:
    bool Open(const TPcmSound&, QString& Error) override
    {
        Error = QStringLiteral("There is no sound output device.");
        return false;
    }
    bool Start(QString& Error) override { return Open({}, Error); }
    void Stop() override {}
    void Close() override {}
    bool IsPlaying() const override { return false; }
};
class TNoDevices : public TAudioDevices {
public:
    std::unique_ptr<TAudioInput> NewInput() override { return std::make_unique<TNoInput>(); }
    std::unique_ptr<TAudioOutput> NewOutput() override { return std::make_unique<TNoOutput>(); }
};

// Returns a reference to the pointer itself, so that SetAudioDevices can exchange it. As a local
// static it is ready even when first used during static initialisation.
TAudioDevices*& InstalledDevices()
{
    static TAudioDevices* devices = nullptr;
    return devices;
}

// A sample at a byte offset as a fraction of full scale (-1 to 1).
double SampleAt(const char* p, int Bits)
{
    switch (Bits) {
    // 8-bit samples are unsigned with silence at 128: byte 0 gives -1, 128 gives 0 and 255 gives
    // 127/128.
    case 8: return (int(uint8_t(p[0])) - 128) / 128.0;
    case 16: {
        int16_t v;
        // Copied rather than read through a cast pointer, since the byte offset need not be
        // aligned for the type.
        std::memcpy(&v, p, 2);
        return v / 32768.0;
    }
    case 32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    default: return 0;
    }
}

// Zero never reaches the logarithm. A peak of 0.5 gives about -6 dB, and peaks below about
// 0.000016 are held at MinLevelDb.
double ToDb(double Peak) { return Peak <= 0 ? MinLevelDb : std::max(MinLevelDb, 20 * std::log10(Peak)); }

}  // namespace

QByteArray TWaveFormatEx::Bytes() const
{
    // Written field by field because the struct in memory may carry padding, while the record has
    // exactly 2+2+4+4+2+2+2 = 18 bytes.
    QByteArray b;
    PutLe(b, FormatTag, 2);
    PutLe(b, Channels, 2);
    PutLe(b, SamplesPerSec, 4);
    PutLe(b, AvgBytesPerSec, 4);
    PutLe(b, BlockAlign, 2);
    PutLe(b, BitsPerSample, 2);
    PutLe(b, ExtraSize, 2);
    return b;
}

TWaveFormatEx TWaveFormatEx::Pcm(int Channels, uint32_t Rate, int Bits)
{
    TWaveFormatEx f;
    f.FormatTag = PcmTag;
    f.Channels = uint16_t(Channels);
    f.BitsPerSample = uint16_t(Bits);
    f.SamplesPerSec = Rate;
    // Must be set before the bytes per second, which build on it: 16-bit stereo at 44100 Hz gives
    // 2 * 16 / 8 = 4 and then 176400.
    f.BlockAlign = uint16_t(Channels * Bits / 8);
    f.AvgBytesPerSec = f.BlockAlign * Rate;
    return f;
}

TWaveFormatEx TWaveFormatEx::Of(const TWaveLayout& Layout)
{
    // ExtraSize is not taken from the layout and stays 0.
    TWaveFormatEx f;
    f.FormatTag = Layout.FormatTag;
    f.Channels = Layout.Channels;
    f.SamplesPerSec = Layout.SamplesPerSec;
    f.AvgBytesPerSec = Layout.AvgBytesPerSec;
    f.BlockAlign = Layout.BlockAlign;
    f.BitsPerSample = Layout.BitsPerSample;
    return f;
}

QString WaveFormatName(const TWaveFormatEx& Format)
{
    return Format.FormatTag == TWaveFormatEx::PcmTag ? QStringLiteral("PCM")
                                                     : QStringLiteral("Format tag %1").arg(Format.FormatTag);
}

QString WaveFormatDetails(const TWaveFormatEx& Format)
{
    const QString channels = Format.Channels == 1   ? QStringLiteral("Mono")
                             : Format.Channels == 2 ? QStringLiteral("Stereo")
                                                    : QStringLiteral("%1 Channels").arg(Format.Channels);
    return QStringLiteral("%1 Hz, %2 Bit, %3").arg(Format.SamplesPerSec).arg(Format.BitsPerSample).arg(channels);
}

void ApplyGain(QByteArray& Pcm, const TWaveFormatEx& Format, double Gain)
{
    // Returns before data(), which would detach the array from any copy sharing its bytes.
    if (Gain == 1.0) return;
    const int bits = Format.BitsPerSample;
    char* p = Pcm.data();
    const qsizetype n = Pcm.size();
    // A sample size other than 8, 16 or 32 matches no branch, and the samples stay as they are.
    if (bits == 8) {
        for (qsizetype i = 0; i < n; ++i) {
            // The gain has to work around the silence value 128: byte 192 is +64, a gain of 3
            // makes it 192, the clamp 127, and byte 255 is stored.
            const double v = (int(uint8_t(p[i])) - 128) * Gain;
            p[i] = char(uint8_t(std::clamp(std::lround(v), -128L, 127L) + 128));
        }
    } else if (bits == 16) {
        // An incomplete sample at the end is left alone.
        for (qsizetype i = 0; i + 2 <= n; i += 2) {
            int16_t s;
            std::memcpy(&s, p + i, 2);
            // Clamped before the narrowing: 20000 at gain 2 becomes 32767, where a bare cast would
            // wrap 40000 to -25536.
            s = int16_t(std::clamp(std::lround(s * Gain), -32768L, 32767L));
            std::memcpy(p + i, &s, 2);
        }
    } else if (bits == 32) {
        for (qsizetype i = 0; i + 4 <= n; i += 4) {
            int32_t s;
            std::memcpy(&s, p + i, 4);
            // Uses long long because long has only 32 bits on Windows and could not hold a product
            // beyond full scale.
            s = int32_t(std::clamp<long long>(std::llround(s * Gain), INT32_MIN, INT32_MAX));
            std::memcpy(p + i, &s, 4);
        }
    }
}

TPeakLevels PeakLevels(const QByteArray& Pcm, const TWaveFormatEx& Format)
{
    const int bits = Format.BitsPerSample;
    const int bytes = bits / 8;
    const int channels = Format.Channels;
    // Answers silence for a format that cannot be measured. This also keeps frame above 0, without
    // which the loop would not advance.
    if ((bits != 8 && bits != 16 && bits != 32) || channels < 1) return {};
    const qsizetype frame = qsizetype(bytes) * channels;
    double left = 0, right = 0;
    // Steps over whole frames and ignores a partial one at the end. In 16-bit stereo a frame is 4
    // bytes with the right sample at offset 2; channels after the second are not measured.
    for (qsizetype at = 0; at + frame <= Pcm.size(); at += frame) {
        left = std::max(left, std::fabs(SampleAt(Pcm.constData() + at, bits)));
        if (channels > 1) right = std::max(right, std::fabs(SampleAt(Pcm.constData() + at + bytes, bits)));
    }
    if (channels == 1) right = left;
    return {ToDb(left), ToDb(right)};
}

TAudioDevices& AudioDevices()
{
    static TNoDevices none;
    TAudioDevices* devices = InstalledDevices();
    return devices ? *devices : none;
}

TAudioDevices* SetAudioDevices(TAudioDevices* Devices)
{
    // Hands back the previous devices so that the caller can restore them; neither set is deleted.
    // Null brings back the devices that refuse to open.
    return std::exchange(InstalledDevices(), Devices);
}

namespace {

// While a sound plays: Esc or a mouse click stops it; every other input the user gives meanwhile is dropped,
// so that nothing else runs inside the wait.
class TStopOnUserInput : public QObject {
public:
    explicit TStopOnUserInput(std::function<void()> Stop) : FStop(std::move(Stop)) {}
    // Returning true consumes the event. Paint, timer and other events fall to the default and
    // pass, so the output can go on working during the wait.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) FStop();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            FStop();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    std::function<void()> FStop;
};

}  // namespace

void PlaySoundAndWait(const QByteArray& Wave)
{
    TPcmSound sound;
    if (!DecodeSoundData(Wave, sound)) return;  // logged
    if (!QCoreApplication::instance()) {
        qCInfo(lcViewer) << "no application: a sound is not played";
        return;
    }
    std::unique_ptr<TAudioOutput> output = AudioDevices().NewOutput();
    QString error;
    QEventLoop loop;
    output->OnStateChange = [&loop, &output] {
        // The report of a start also comes through here and must not end the wait, hence the test.
        if (!output->IsPlaying()) loop.quit();
    };
    if (!output->Open(sound, error) || !output->Start(error)) {
        qCInfo(lcViewer) << "a sound is not played:" << error;
        return;
    }
    // A device that never reports its end is given up a while after the sound's length.
    const int64_t frames = sound.Samples.size() / (2 * sound.Channels);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] {
        qCWarning(lcViewer) << "the sound device did not report the end of a sound";
        loop.quit();
    });
    // Multiplied in 64 bits before dividing: 22050 frames at 22050 Hz give 1000 + 10000 = 11000
    // ms. The cap keeps the value within the int a timer takes.
    guard.start(int(std::min<int64_t>(frames * 1000 / sound.SampleRate + 10000, INT32_MAX)));
    TStopOnUserInput stopper([&output, &loop] {
        output->Stop();
        // Quits the loop itself, so the wait ends even if the output reports no state change on
        // Stop.
        loop.quit();
    });
    // On the application object the filter sees the events of all widgets, and it stays there only
    // for the length of the wait.
    QCoreApplication::instance()->installEventFilter(&stopper);
    // The sound may have ended inside Start. The quit() made then had no running loop to end, so
    // entering the loop now would last until the guard fires.
    if (output->IsPlaying()) loop.exec();
    QCoreApplication::instance()->removeEventFilter(&stopper);
    // The callback refers to the local loop and is dropped before Close, which may report another
    // state change.
    output->OnStateChange = nullptr;
    output->Close();
}

}  // namespace brs
