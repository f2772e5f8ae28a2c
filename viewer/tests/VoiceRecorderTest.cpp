// The voice recorder over fake sound devices: the format asked for before the first recording, the wave
// written from the buffers fed (checked with soxi and exiftool), the gain of the wheel, the labels and the
// gauge, the enabling rules and the buttons, device refusals, playback, and the window's OK and closing.
#include "FakeAudioDevices.h"

#include "model/tests/WaveTestSupport.h"
#include "viewer/dialogVoiceRecording.h"

#include <QAction>
#include <QCoreApplication>
#include <QDial>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

// Drives a recorder by hand: a test sets the format answer, starts a recording, pushes bytes into
// the fake input, stops, and then compares the recorder's state and the finished file with worked
// values. The fixture's callbacks link the two sides, as they read the answer and the free space
// from its fields and collect the starting formats and error messages there. Answers and free
// space therefore have to be set before the recording starts, and the file is read back after the
// stop. The window tests run a whole dialog over the same fake devices, with its own recorder and
// file.
QByteArray FileBytes(const QString& FileName)
{
    QFile f(FileName);
    // A file that cannot be opened gives the same empty array as an empty file, so callers check
    // the layout or the content rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 16-bit samples, little-endian.
QByteArray Samples16(std::initializer_list<int> Values)
{
    QByteArray b;
    // Narrowing to 16 bits before widening keeps the sign from filling the upper half: -2 becomes
    // 0xFFFE, not 0xFFFFFFFE.
    for (int v : Values) AppendLe(b, uint32_t(uint16_t(int16_t(v))), 2);
    return b;
}

// Members are built in the order declared and destroyed in reverse, so the devices exist before
// the recorder takes them, and the recorder is gone before the devices and the temporary folder
// are.
class VoiceRecorderTest : public ::testing::Test {
protected:
    VoiceRecorderTest()
    {
        Recorder.SetFileName(Dir.filePath(QStringLiteral("rec.wav")));
        Recorder.ChooseFormat = [this](const TWaveFormatEx* Start) {
            // The starting format is kept as a copy, and a null pointer as an empty entry, so the
            // tests can count the questions asked as well as see what each started from.
            Starts.push_back(Start ? std::optional(*Start) : std::nullopt);
            return Answer;
        };
        Recorder.OnError = [this](const QString& Message) { Errors << Message; };
        // Free is read at the time of the call, so a test can change it between recordings.
        Recorder.FreeSpaceOf = [this](const QString&) { return Free; };
    }
    // Records the bytes fed in pieces of Piece bytes in the format chosen, and stops.
    void Record(const TWaveFormatEx& Format, const QByteArray& Pcm, int Piece = 333)
    {
        // The answer counts only if the recorder asks for a format. After an earlier recording
        // under the same file name it keeps the format chosen then, so a caller that wants another
        // one has to set a new name first.
        Answer = Format;
        Recorder.StartRec();
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Recorder.Recording());
        // The default piece of 333 bytes is odd, so a longer 16-bit recording is cut in the middle
        // of samples. The last piece is simply shorter.
        for (int at = 0; at < Pcm.size(); at += Piece) Devices.Input->Feed(Pcm.mid(at, Piece));
        Recorder.StopRec();
    }
    QTemporaryDir Dir;
    TFakeAudioDevices Devices;
    TVoiceRecorder Recorder{Devices};
    std::optional<TWaveFormatEx> Answer;  // what the format choice answers (nothing: cancelled)
    std::vector<std::optional<TWaveFormatEx>> Starts;
    QStringList Errors;
    // 2^40 bytes, so that a test not concerned with the gauge has ample space; the cast comes
    // first because the shift would overflow an int.
    int64_t Free = int64_t(1) << 40;
};

TEST_F(VoiceRecorderTest, TheFirstRecordingAsksForAFormatAndStartsOnlyWithOne)
{
    EXPECT_FALSE(Recorder.FormatChosen());
    EXPECT_EQ(Recorder.FormatLine(), "Format: PCM 22050 Hz, 16 Bit, Mono");
    Answer = std::nullopt;  // cancelled
    Recorder.StartRec();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_FALSE(Starts[0]);  // no recording yet: the choice starts from nothing
    EXPECT_FALSE(Recorder.Recording());
    EXPECT_FALSE(Devices.Input->IsOpen());
    // QFileInfo also gives 0 for a file that does not exist, so this holds whether the cancelled
    // start left an empty file or none.
    EXPECT_EQ(QFileInfo(Recorder.FileName()).size(), 0);

    Answer = TWaveFormatEx::Pcm(2, 44100, 16);
    Recorder.StartRec();
    EXPECT_EQ(Starts.size(), 2u);
    EXPECT_TRUE(Recorder.FormatChosen());
    EXPECT_TRUE(Recorder.Recording());
    EXPECT_TRUE(Recorder.Writing());
    EXPECT_EQ(Devices.Input->Format, TWaveFormatEx::Pcm(2, 44100, 16));
    EXPECT_EQ(Recorder.FormatLine(), "Format: PCM 44100 Hz, 16 Bit, Stereo");
    Recorder.StopRec();
    Recorder.StartRec();  // chosen: not asked again
    EXPECT_EQ(Starts.size(), 2u);
    Recorder.StopRec();
    // Choosing again starts from the recording's own format.
    Recorder.SelectFormat();
    // Stops the test before Starts[2] is read out of range.
    ASSERT_EQ(Starts.size(), 3u);
    ASSERT_TRUE(Starts[2]);
    EXPECT_EQ(*Starts[2], TWaveFormatEx::Pcm(2, 44100, 16));
    // A new file name forgets the choice.
    Recorder.SetFileName(Dir.filePath(QStringLiteral("other.wav")));
    EXPECT_FALSE(Recorder.FormatChosen());
}

TEST_F(VoiceRecorderTest, WritesTheFedBuffersInTheChosenFormatWithTheSoftwareEntry)
{
    // Samples are counted per channel, so bytes are divided by the block size: 176400 * 3 + 4000 =
    // 533200 bytes, at 4 bytes a frame, are 133300. The time is cut to whole seconds: 20000 bytes
    // at 8000 a second are 2.5 seconds and show as 2.
    struct TCase {
        TWaveFormatEx Format;
        int Bytes;
        const char* Samples;
        const char* Time;
    } cases[] = {
        {TWaveFormatEx::Pcm(1, 8000, 8), 20000, "20000", "2 second"},
        {TWaveFormatEx::Pcm(2, 44100, 16), 176400 * 3 + 4000, "133300", "3 second"},
        {TWaveFormatEx::Pcm(1, 22050, 16), 1000, "500", "0 second"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(WaveFormatDetails(c.Format).toStdString());
        const QByteArray pcm = Ramp(c.Bytes);
        // The new name makes the recorder ask again; without it the second case would be recorded
        // in the first case's format.
        Recorder.SetFileName(Dir.filePath(QStringLiteral("rec%1.wav").arg(c.Bytes)));
        // 4099 bytes leave a remainder of 3 when divided by the 4-byte stereo frame, so buffers
        // end inside a frame and the file must still come out unbroken.
        Record(c.Format, pcm, 4096 + 3);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_FALSE(Recorder.Recording());
        EXPECT_FALSE(Recorder.Writing());
        EXPECT_EQ(Recorder.DataSize(), c.Bytes);
        EXPECT_EQ(Recorder.BytesText(), QStringLiteral("%1 Bytes").arg(c.Bytes));
        EXPECT_EQ(Recorder.TimeText(), c.Time);
        const QString file = Recorder.FileName();
        EXPECT_EQ(Soxi(QStringLiteral("-c"), file), QString::number(c.Format.Channels));
        EXPECT_EQ(Soxi(QStringLiteral("-r"), file), QString::number(c.Format.SamplesPerSec));
        EXPECT_EQ(Soxi(QStringLiteral("-b"), file), QString::number(c.Format.BitsPerSample));
        EXPECT_EQ(Soxi(QStringLiteral("-s"), file), c.Samples);
        EXPECT_TRUE(ExifSoftware(file).startsWith(QStringLiteral("Brisval"))) << ExifSoftware(file).toStdString();
        const QByteArray bytes = FileBytes(file);
        const TWaveLayout layout = WalkWaveChunks(bytes);
        // The offset and size are used only once the chunks were walked successfully.
        ASSERT_TRUE(layout.Valid);
        EXPECT_EQ(bytes.mid(layout.DataOffset, layout.DataSize), pcm);  // at the wheel's start: as fed
    }
}

TEST_F(VoiceRecorderTest, TheWheelScalesWhatIsWrittenAndMetered)
{
    const QByteArray fed = Samples16({1000, -1000, 16384, -20000, 32767});
    // A volume of 16384 leaves samples as they are, and others scale by Volume / 16384. At 8192
    // the sample 32767 gives 16383.5, written as 16384. At 32768 the sample -20000 would give
    // -40000 and is held at -32768. The level comes from the largest magnitude after scaling, so
    // that -32768 reads as exactly 0 dB, and silence reads as MinLevelDb.
    struct TCase {
        int Volume;
        QByteArray Written;
        double LeftDb;
    } cases[] = {
        {16384, fed, 20 * std::log10(32767 / 32768.0)},
        {8192, Samples16({500, -500, 8192, -10000, 16384}), 20 * std::log10(16384 / 32768.0)},
        {32768, Samples16({2000, -2000, 32767, -32768, 32767}), 0.0},  // clipped at full scale
        {0, Samples16({0, 0, 0, 0, 0}), MinLevelDb},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Volume);
        Recorder.SetVolume(c.Volume);
        Answer = TWaveFormatEx::Pcm(1, 8000, 16);
        Recorder.StartRec();
        Devices.Input->Feed(fed);
        // The levels are read while the recording still runs. The tolerance covers rounding in the
        // logarithm.
        EXPECT_NEAR(Recorder.InputLevels().Left, c.LeftDb, 0.01);
        EXPECT_EQ(Recorder.InputLevels().Right, Recorder.InputLevels().Left);  // mono: both meters
        Recorder.StopRec();
        const QByteArray bytes = FileBytes(Recorder.FileName());
        const TWaveLayout layout = WalkWaveChunks(bytes);
        // The passes share one file name, so equality also shows that a new recording replaces the
        // earlier data instead of adding to it.
        EXPECT_EQ(bytes.mid(layout.DataOffset, layout.DataSize), c.Written);
    }
    // A value beyond the range is held at the top, not ignored: the volume was 0 before this call.
    Recorder.SetVolume(40000);
    EXPECT_EQ(Recorder.Volume(), TVoiceRecorder::MaxVolume);
}

TEST_F(VoiceRecorderTest, TheGaugeShowsTheShareOfTheFreeSpaceTakenAtTheStart)
{
    // The percentage is 100 * bytes / free + 0.51, rounded to the nearest whole number and held at
    // 100. For 1000 of 100000 bytes that is 1.51, shown as 2; 2 bytes of 2^40 give about 0.51,
    // shown as 1.
    struct TCase {
        int64_t Free;
        int Bytes;
        int Percent;
    } cases[] = {
        {0, 100, 100},             // nothing free: full
        {100000, 1000, 2},         // 1 % + 0.51
        {1000000, 1000, 1},        // 0.1 % + 0.51
        {10000, 5000, 51},         // 50 % + 0.51 = 50.51
        {10000, 20000, 100},       // more than is free: full, no more
        {int64_t(1) << 40, 2, 1},  // a trace: one percent
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Free);
        // Has to come before StartRec, which takes the free space the gauge is measured against.
        Free = c.Free;
        Answer = TWaveFormatEx::Pcm(1, 8000, 8);
        Recorder.StartRec();
        EXPECT_EQ(Recorder.FreeSpace(), c.Free);
        // With no byte recorded the gauge is 0, even where nothing is free; the added 0.51 has no
        // effect yet.
        EXPECT_EQ(Recorder.GaugePercent(), 0);
        // 128 is silence in unsigned 8-bit samples, and at one byte a sample the count fed is the
        // count recorded.
        Devices.Input->Feed(QByteArray(c.Bytes, char(128)));
        EXPECT_EQ(Recorder.GaugePercent(), c.Percent);
        Recorder.StopRec();
        EXPECT_EQ(Recorder.GaugePercent(), 0);  // reset when the recording stops
    }
}

TEST_F(VoiceRecorderTest, EnablingRulesAndWhatTheButtonsCarry)
{
    using C = TRecorderCommand;
    // The rows form one sequence: Enter acts on the state the row before left behind, so rows
    // cannot be reordered or run alone.
    struct TState {
        const char* Name;
        std::function<void()> Enter;
        bool Start, StopRec, Play, StopSnd, Test, Format;
        C RecordButton, TestButton, PlayButton;
    };
    const QString file = Recorder.FileName();
    Answer = TWaveFormatEx::Pcm(1, 8000, 8);
    // The button that began a capture becomes its stop button: Record while recording, Test while
    // testing, and the other keeps its own command but is disabled. The format can be selected in
    // all states except the one without a file name.
    const TState states[] = {
        {"nothing recorded", [] {}, true, false, false, false, true, true, C::StartRec, C::TestRecVol, C::PlaySnd},
        {"recording", [this] { Recorder.StartRec(); }, false, true, false, false, false, true, C::StopRec, C::TestRecVol, C::PlaySnd},
        {"recorded", [this] { Devices.Input->Feed(QByteArray(100, 'x')); Recorder.StopRec(); },
         true, false, true, false, true, true, C::StartRec, C::TestRecVol, C::PlaySnd},
        {"testing", [this] { Recorder.TestRecVol(); }, false, true, false, false, false, true, C::StartRec, C::StopRec, C::PlaySnd},
        {"test stopped", [this] { Recorder.StopRec(); }, true, false, true, false, true, true, C::StartRec, C::TestRecVol, C::PlaySnd},
        {"playing", [this] { Recorder.PlaySnd(); }, false, false, false, true, false, true, C::StartRec, C::TestRecVol, C::StopSnd},
        {"played", [this] { Devices.Output->Finish(); }, true, false, true, false, true, true, C::StartRec, C::TestRecVol, C::PlaySnd},
        {"no file name", [this] { Recorder.SetFileName(QString()); }, false, false, false, false, false, false, C::StartRec, C::TestRecVol, C::PlaySnd},
    };
    for (const TState& s : states) {
        SCOPED_TRACE(s.Name);
        s.Enter();
        EXPECT_EQ(Recorder.CanStartRec(), s.Start);
        EXPECT_EQ(Recorder.CanStopRec(), s.StopRec);
        EXPECT_EQ(Recorder.CanPlaySnd(), s.Play);
        EXPECT_EQ(Recorder.CanStopSnd(), s.StopSnd);
        EXPECT_EQ(Recorder.CanTestRecVol(), s.Test);
        EXPECT_EQ(Recorder.CanSelectFormat(), s.Format);
        EXPECT_EQ(Recorder.RecordButton(), s.RecordButton);
        EXPECT_EQ(Recorder.TestButton(), s.TestButton);
        EXPECT_EQ(Recorder.PlayButton(), s.PlayButton);
    }
    // A test writes nothing.
    EXPECT_EQ(Recorder.DataSize(), 100);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(VoiceRecorderTest, PlayingHandsTheRecordingToTheOutput)
{
    // Six samples in stereo make three frames, and the 12 bytes fit into a single piece.
    const QByteArray pcm = Samples16({1, -2, 3, -4, 5, -6});
    Record(TWaveFormatEx::Pcm(2, 22050, 16), pcm);
    Recorder.PlaySnd();
    ASSERT_EQ(Devices.Played.size(), 1u);
    EXPECT_EQ(Devices.Played[0].Channels, 2);
    EXPECT_EQ(Devices.Played[0].SampleRate, 22050);
    EXPECT_EQ(Devices.Played[0].Samples, pcm);
    EXPECT_TRUE(Recorder.Playing());
    Recorder.StopSnd();
    EXPECT_FALSE(Recorder.Playing());
    // Stopping playback keeps the chosen format, unlike the errors in the next test.
    EXPECT_TRUE(Recorder.FormatChosen());
}

TEST_F(VoiceRecorderTest, DeviceAndFileErrorsAreReportedAndClearTheFormatChoice)
{
    struct TCase {
        const char* Name;
        std::function<void()> Act;
        const char* Message;  // a part of the message
    } cases[] = {
        {"the input refuses the format",
         [this] {
             // The fake input refuses just this rate, so the message has to name the format that
             // was turned down.
             Devices.InputTakes = [](const TWaveFormatEx& f) { return f.SamplesPerSec != 48000; };
             Answer = TWaveFormatEx::Pcm(2, 48000, 16);
             Recorder.StartRec();
         },
         "PCM 48000 Hz, 16 Bit, Stereo"},
        {"no output to play on",
         [this] {
             Record(TWaveFormatEx::Pcm(1, 8000, 8), QByteArray(10, 'x'));
             // The output is removed only after the recording is made, so that playing is the one
             // step that fails.
             Devices.OutputPresent = false;
             Recorder.PlaySnd();
         },
         "no sound output"},
        {"the recording is no sound",
         [this] {
             Record(TWaveFormatEx::Pcm(1, 8000, 8), QByteArray(10, 'x'));
             QFile f(Recorder.FileName());
             // Opening for writing alone empties the finished recording, leaving seven bytes
             // without a wave header.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("damaged");
             // Closing flushes the text to disk before the recorder reads the file.
             f.close();
             Recorder.PlaySnd();
         },
         "cannot be played"},
        {"the input stops by itself",
         [this] {
             Answer = TWaveFormatEx::Pcm(1, 8000, 8);
             Recorder.StartRec();
             Devices.Input->Feed(QByteArray(10, 'x'));
             // No StopRec follows: the failure itself has to end the recording and complete the
             // file, or soxi could not count the 10 samples.
             Devices.Input->Fail();
             EXPECT_FALSE(Recorder.Writing());  // the window may close again
             EXPECT_TRUE(Recorder.CanClose());
             EXPECT_EQ(Soxi(QStringLiteral("-s"), Recorder.FileName()), "10");  // what came is kept
         },
         "stopped"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        // Undoes what an earlier case set on the devices. The format needs no reset, since the
        // error before cleared the choice and the next StartRec asks again.
        Devices.InputTakes = nullptr;
        Devices.OutputPresent = true;
        c.Act();
        // Exactly one message: a failure reported twice is wrong too.
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QLatin1String(c.Message), Qt::CaseInsensitive)) << Errors[0].toStdString();
        EXPECT_FALSE(Recorder.FormatChosen());
        EXPECT_FALSE(Recorder.Recording());
        EXPECT_FALSE(Recorder.Playing());
    }
    // A file that cannot be made: reported, nothing records.
    Errors.clear();
    // The folder is never created, so the file cannot be made inside it.
    Recorder.SetFileName(Dir.filePath(QStringLiteral("no/folder/rec.wav")));
    Answer = TWaveFormatEx::Pcm(1, 8000, 8);
    Recorder.StartRec();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(Recorder.Recording());
    EXPECT_FALSE(Devices.Input->IsOpen());
}

// ---- The window ----

class VoiceRecordingDialogTest : public ::testing::Test {
protected:
    // The dialogs are local to the tests and so are destroyed before the devices they use.
    TFakeAudioDevices Devices;
};

TEST_F(VoiceRecordingDialogTest, MakesAPrivateRecordingFileThatGoesWithIt)
{
    QString file;
    {
        TdlgVoiceRecording dialog(nullptr, Devices);
        EXPECT_EQ(dialog.windowTitle(), "Voice Recorder");
        file = dialog.FileName();
        EXPECT_TRUE(file.endsWith(QLatin1String(".wav")));
        EXPECT_TRUE(QFileInfo::exists(file));
        // The mask keeps only the group's and others' rights; nothing left means that the owner
        // alone can read or write the recording.
        EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_EQ(dialog.pnlFormat->text(), "Format: PCM 22050 Hz, 16 Bit, Mono");
        EXPECT_EQ(dialog.pbNew->defaultAction(), dialog.actSelectFormat);
        EXPECT_EQ(dialog.pbRecord->defaultAction(), dialog.actStartRec);
        EXPECT_EQ(dialog.pbPlay->defaultAction(), dialog.actPlaySnd);
        EXPECT_EQ(dialog.pbTestRecVol->defaultAction(), dialog.actTestRecVol);
        EXPECT_FALSE(dialog.actPlaySnd->isEnabled());  // nothing recorded yet
        EXPECT_EQ(dialog.whlRecVol->toolTip(), "set recording volume...");
    }
    // The inner block has destroyed the dialog by now, and its file has to be gone with it.
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(VoiceRecordingDialogTest, OkWhileRecordingKeepsWhatWasWrittenAndCancelWaitsForTheStop)
{
    TdlgVoiceRecording dialog(nullptr, Devices);
    // Answers at once, so the recording starts without a format window to click through.
    dialog.Recorder().ChooseFormat = [](const TWaveFormatEx*) { return std::optional(TWaveFormatEx::Pcm(1, 11025, 16)); };
    dialog.show();
    dialog.actStartRec->trigger();
    ASSERT_TRUE(dialog.Recorder().Recording());
    QCoreApplication::processEvents();  // the queued refresh of the buttons
    EXPECT_EQ(dialog.pbRecord->defaultAction(), dialog.actStopRec);
    EXPECT_FALSE(dialog.actStartRec->isEnabled());
    // 11025 Hz in 16-bit mono is 22050 bytes a second, so this is exactly two seconds. The labels
    // are checked without running events in between, so they have to change during the feed
    // itself.
    Devices.Input->Feed(Ramp(22050 * 2));
    EXPECT_EQ(dialog.lblBytes->text(), "44100 Bytes");
    EXPECT_EQ(dialog.lblTime->text(), "2 second");

    dialog.reject();  // Cancel, Escape or the window's close: refused while recording
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Recorder().Recording());

    // 100 bytes more are 50 samples: 44200 bytes in all, which is the 22100 samples expected
    // below.
    Devices.Input->Feed(Ramp(100, 1));
    // Accepting has to stop the recording and complete the file before the window closes, so that
    // the last bytes fed are counted too.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Recorder().Recording());
    // Read while the dialog still exists, as its file is removed with it.
    EXPECT_EQ(Soxi(QStringLiteral("-s"), dialog.FileName()), "22100");
    EXPECT_EQ(Soxi(QStringLiteral("-r"), dialog.FileName()), "11025");
}

}  // namespace
}  // namespace brs::test
