// The viewer's sound-comment commands over fake sound devices: recording stores the new comment (asking
// before it replaces one), removing asks first, playing waits for the sound's end, and the enabling rules.
#include "FakeAudioDevices.h"

#include "model/tests/WaveTestSupport.h"
#include "viewer/dialogVoiceRecording.h"
#include "viewer/uAudioComments.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "model/uWallSched.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

// Compared for equality with the request's message, so a change to the wording in the viewer must
// be made here too.
const QString ReplaceQuestion =
    QStringLiteral("The new recording will replace the existing recording. Are you sure you want to continue?");
const QString RemoveQuestion = QStringLiteral("Are you sure you want to remove the attached sound comments for this image?");

// The marker keeps an absent file apart from an empty one: a test can expect "<missing>" where an
// empty byte array would leave both possible.
QByteArray FileBytes(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed open ends this helper but not its caller, because ASSERT_TRUE merely returns from the
// function it stands in. The file is flushed and closed when f goes out of scope, so the command
// under test reads complete bytes.
void PutFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

class AudioCommentsTest : public ::testing::Test {
protected:
    // The data model comes first because the image item is built on it; TearDown goes the other
    // way and releases the image before the model.
    void SetUp() override
    {
        InitializeDataModel();
        Image = std::make_unique<TImageItem>(nullptr);
        Image->FileName = Dir.filePath(QStringLiteral("photo.jpg"));
        PutFile(Image->FileName, "image");
        // The hook reads Medium at the time of the call, so a test can take the medium away later
        // by setting the field.
        ImageItemHooks().MediumLoaded = [this](TImageItem&) { return Medium; };
        Commands.CurrentImage = [this] { return Image.get(); };
        Commands.OnActionsChanged = [this] { ++ActionsChanged; };
    }
    void TearDown() override
    {
        // The playing tests install PlaySoundAndWait outside the fixture's own members; clearing
        // it here keeps it from reaching the next test.
        SetSoundPlayer({});
        ResetImageItemHooks();
        Image.reset();
        FinalizeDataModel();
    }
    // The recorder, shown: records Pcm (when any) in 8-bit mono at 8000 Hz and closes with OK or Cancel.
    void RecordWith(const QByteArray& Pcm, bool Ok)
    {
        // Pcm and Ok are captured by value because the lambda runs later, inside
        // RecordAudioComments, when this function has already returned.
        Commands.ShowRecorder = [this, Pcm, Ok](TdlgVoiceRecording& Recorder) {
            // Kept so that the test can check, once the command is over, that the temporary
            // recording was deleted.
            RecordingFile = Recorder.FileName();
            // Answers the format choice in place of a user. It must be set before the start action
            // is triggered. With one channel of 8 bits a sample is one byte, so the bytes fed
            // equal the data expected in the file.
            Recorder.Recorder().ChooseFormat = [](const TWaveFormatEx*) { return std::optional(TWaveFormatEx::Pcm(1, 8000, 8)); };
            // With empty Pcm the recording is not started at all, which is how the "nothing
            // recorded" case closes with OK and has nothing to store.
            if (!Pcm.isEmpty()) {
                Recorder.actStartRec->trigger();
                Devices.Input->Feed(Pcm);
            }
            if (Ok)
                Recorder.accept();
            else
                Recorder.Recorder().StopRec();
            return Ok;
        };
    }
    // The name takes the upper-case extension a new comment gets. On a case-sensitive file system
    // this is another file than photo.wav.
    QString SoundFile() const { return Dir.filePath(QStringLiteral("photo.WAV")); }

    QTemporaryDir Dir;
    TFakeAudioDevices Devices;
    // Declaration order matters for the scopes: each holds the address of the fake declared before
    // it, and members are destroyed in reverse, so the fake outlives its scope.
    TAudioDevicesScope DevicesScope{&Devices};
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope DialogsScope{&Dialogs};
    QWidget Frame;
    TAudioCommentCommands Commands{&Frame};
    std::unique_ptr<TImageItem> Image;
    bool Medium = true;
    int ActionsChanged = 0;
    QString RecordingFile;
};

TEST_F(AudioCommentsTest, RecordingStoresTheNewCommentAskingBeforeItReplacesOne)
{
    // Stored content that differs from any new recording, so that an unchanged file can be
    // recognised byte for byte.
    const QByteArray old = RecordingWave("old comment", 1, 8000, 8);
    struct TCase {
        const char* Name;
        bool HadComment;
        QByteArray Pcm;
        bool Ok;
        // No value means that no question may appear; the size check below then expects an empty
        // request list.
        std::optional<TMsgDlgBtn> Answer;  // the replace question asked, and answered
        bool Stored;
    } cases[] = {
        {"first comment", false, Ramp(800), true, std::nullopt, true},
        {"replaced", true, Ramp(800), true, mbYes, true},
        {"kept with No", true, Ramp(800), true, mbNo, false},
        {"cancelled", true, Ramp(800), false, std::nullopt, false},
        {"nothing recorded", true, QByteArray(), true, std::nullopt, false},
    };
    // The cases share one folder and one set of fakes, so the sound file, the requests and the
    // counter are reset before the command runs.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(SoundFile());
        if (c.HadComment) PutFile(SoundFile(), old);
        Dialogs.Requests.clear();
        // The answer has to be scripted beforehand, since the question is asked and answered
        // inside the command.
        if (c.Answer) Dialogs.Press(*c.Answer);
        ActionsChanged = 0;
        RecordWith(c.Pcm, c.Ok);
        Commands.RecordAudioComments();

        // An ASSERT, because Requests[0] is read next and would be out of range if nothing had
        // been asked.
        ASSERT_EQ(Dialogs.Requests.size(), c.Answer ? 1u : 0u);
        if (c.Answer) {
            EXPECT_EQ(Dialogs.Requests[0].Message, ReplaceQuestion);
        }
        EXPECT_FALSE(QFileInfo::exists(RecordingFile));  // the recording file is gone in every case
        // One notification is expected after a cancelled or refused recording as well, not just
        // after a stored one.
        EXPECT_EQ(ActionsChanged, 1);
        const QByteArray sound = FileBytes(SoundFile());
        if (c.Stored) {
            // The samples are found by walking the chunks instead of assuming a fixed header
            // length, so other chunks in the file do not disturb the comparison.
            const TWaveLayout layout = WalkWaveChunks(sound);
            ASSERT_TRUE(layout.Valid);
            EXPECT_EQ(sound.mid(layout.DataOffset, layout.DataSize), c.Pcm);
            EXPECT_TRUE(Image->HasWave());
        } else {
            EXPECT_EQ(sound, c.HadComment ? old : QByteArray("<missing>"));
        }
    }
}

TEST_F(AudioCommentsTest, ARecordingReplacesACommentFoundInAnyLetterCase)
{
    const QString lower = Dir.filePath(QStringLiteral("photo.wav"));
    PutFile(lower, RecordingWave("old", 1, 8000, 8));
    Dialogs.Press(mbYes);
    RecordWith(Ramp(100), true);
    Commands.RecordAudioComments();
    // The name list shows that the recording went into the existing photo.wav; a photo.WAV written
    // beside it would appear as a second entry.
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files),
              QStringList{QStringLiteral("photo.wav")});
    const QByteArray sound = FileBytes(lower);
    EXPECT_EQ(sound.mid(WalkWaveChunks(sound).DataOffset, 100), Ramp(100));
}

TEST_F(AudioCommentsTest, RemovingAsksFirst)
{
    for (const TMsgDlgBtn answer : {mbNo, mbYes}) {
        SCOPED_TRACE(answer == mbYes ? "Yes" : "No");
        // Written anew for both answers, because a confirmed removal deletes it.
        PutFile(SoundFile(), RecordingWave("comment", 1, 8000, 8));
        Dialogs.Requests.clear();
        Dialogs.Press(answer);
        Commands.RemoveAudioComments();
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Message, RemoveQuestion);
        // One comparison covers both answers: the file must still exist after No and be gone after
        // Yes.
        EXPECT_EQ(QFileInfo::exists(SoundFile()), answer == mbNo);
    }
}

TEST_F(AudioCommentsTest, PlayingWaitsForTheSoundsEndAndGoesOnWithoutAnOutput)
{
    SetSoundPlayer(&PlaySoundAndWait);
    Devices.FinishQueued = true;
    const QByteArray pcm = Ramp(4000);
    // 4000 bytes in 16-bit stereo are 1000 frames of 4 bytes, about 45 ms at 22050 Hz.
    PutFile(SoundFile(), RecordingWave(pcm, 2, 22050, 16));
    Commands.PlayAudioComments();
    ASSERT_EQ(Devices.Played.size(), 1u);
    EXPECT_EQ(Devices.Played[0].Channels, 2);
    EXPECT_EQ(Devices.Played[0].SampleRate, 22050);
    EXPECT_EQ(Devices.Played[0].Samples, pcm);
    EXPECT_EQ(Devices.Output, nullptr);  // played to its end and closed

    Devices.OutputPresent = false;
    Commands.PlayAudioComments();  // returns at once
    // Played is not cleared between the calls, so a count still at 1 means that nothing further
    // was played.
    EXPECT_EQ(Devices.Played.size(), 1u);
    // The output is back, so that the unreadable file alone can be the reason for silence in the
    // next call.
    Devices.OutputPresent = true;
    PutFile(SoundFile(), "no sound at all");
    Commands.PlayAudioComments();  // unreadable: nothing played, no beep
    EXPECT_EQ(Devices.Played.size(), 1u);
}

// A long comment (ten minutes) plays until the user stops it: Esc or a mouse click ends the wait at once
// (the call stays synchronous; a device that never finishes would otherwise be waited for its whole length).
TEST_F(AudioCommentsTest, ThePlayingCommentStopsOnEscapeOrAClick)
{
    SetSoundPlayer(&PlaySoundAndWait);
    // 8000 one-byte samples a second for 600 seconds give 4,800,000 bytes. 0x80 is the middle
    // value of unsigned 8-bit samples, hence silence.
    PutFile(SoundFile(), RecordingWave(QByteArray(8000 * 600, char(0x80)), 1, 8000, 8));
    // Functions rather than finished events: postEvent takes ownership and deletes the event after
    // delivery, so it needs one allocated on the heap at the moment of sending.
    const std::function<QEvent*()> inputs[] = {
        [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); },
        [] {
            return new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                   Qt::LeftButton, Qt::NoModifier);
        },
    };
    for (const auto& input : inputs) {
        Devices.Played.clear();
        // The command runs the event loop once before it plays: the input goes out once the output plays.
        bool sent = false;
        // PlayAudioComments blocks this function, so the input must come from a timer that the
        // event loop running inside the call can fire.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, &Frame, [&] {
            if (!Devices.Output || !Devices.Output->IsPlaying()) return;
            // Stopped before posting, so that the input is sent once and a second event cannot
            // hide a first one that was ignored.
            user.stop();
            sent = true;
            QCoreApplication::postEvent(&Frame, input());
        });
        user.start(0);
        // Should the input not stop it, the sound ends here rather than after its ten minutes.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, &Frame, [&] {
            ADD_FAILURE() << "the input did not stop the sound";
            if (Devices.Output) Devices.Output->Finish();
        });
        // One minute is far beyond what the input needs, yet well short of the sound's ten;
        // finishing the output lets the blocked call return and the test fail instead of hang.
        rescue.start(60000);
        Commands.PlayAudioComments();
        user.stop();
        rescue.stop();
        // Without this check a call that returned before playing or before the input would look
        // like a successful stop.
        EXPECT_TRUE(sent);
        EXPECT_EQ(Devices.Played.size(), 1u);
        EXPECT_EQ(Devices.Output, nullptr);  // stopped and closed
    }
}

TEST_F(AudioCommentsTest, EnablingRules)
{
    struct TCase {
        const char* Name;
        // ReadOnly concerns the image file, not the sound file. In the table it blocks removing
        // but leaves recording enabled, while an absent medium disables all three actions whatever
        // the rights.
        bool HasImage, HasComment, Medium, ReadOnly;
        int Rights;  // the image rights' level: 100 read, 200 write, 300 delete
        bool Play, Record, Remove;
    } cases[] = {
        {"no image", false, true, true, false, 300, false, false, false},
        {"image without comment", true, false, true, false, 300, false, true, false},
        {"image with comment", true, true, true, false, 300, true, true, true},
        {"read-only file", true, true, true, true, 300, true, true, false},
        {"medium absent", true, true, false, false, 300, false, false, false},
        {"write right only", true, true, true, false, 200, true, true, false},
        {"read right only", true, true, true, false, 100, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(SoundFile());
        if (c.HasComment) PutFile(SoundFile(), RecordingWave("comment", 1, 8000, 8));
        // Set in each round, so the read-only state of one case does not carry over into the next.
        QFile(Image->FileName).setPermissions(c.ReadOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        Medium = c.Medium;
        CurrentUser()->Authorization()->Image()->SetLevel(c.Rights);
        // Replaces the fixture's callback. It refers to c, an element of cases, and so may be
        // called only while this test's table exists.
        Commands.CurrentImage = [this, &c] { return c.HasImage ? Image.get() : nullptr; };
        Commands.UpdateActions();
        EXPECT_EQ(Commands.actPlayAudio->isEnabled(), c.Play);
        EXPECT_EQ(Commands.actRecordAudio->isEnabled(), c.Record);
        EXPECT_EQ(Commands.actRemoveAudio->isEnabled(), c.Remove);
    }
    // The level belongs to the current user, not to this test's own objects, so full rights are
    // given back. The checks above are EXPECTs and let the run reach this line even after a
    // failure.
    CurrentUser()->Authorization()->Image()->AllowAll();
    for (QAction* action : {Commands.actPlayAudio, Commands.actRecordAudio, Commands.actRemoveAudio})
        EXPECT_EQ(action->property("Category").toString(), "8. Audio Comments");
    EXPECT_EQ(Commands.actRecordAudio->text(), "&Record Audio Comments");
    EXPECT_EQ(Commands.actRecordAudio->toolTip(), "record a new sound comment...");
    EXPECT_EQ(Commands.actRemoveAudio->text(), "&Remove Audio Comments");
    EXPECT_EQ(Commands.actPlayAudio->text(), "&Play Audio Comments");
    EXPECT_EQ(Commands.actPlayAudio->toolTip(), "listen to the attached sound comments..");
}

}  // namespace
}  // namespace brs::test
