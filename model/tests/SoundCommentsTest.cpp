// The sound comment of an image record: the ".WAV" side file stored, appended, played, removed and carried
// along when the image is renamed; a store that fails keeps the comment that was there.
#include "ModelTestSupport.h"
#include "WaveTestSupport.h"

#include "model/uWaveFiles.h"

#include "foundation/dialogs/omPublic_msgdlg.h"

#include <QBuffer>

#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {
namespace {

// The tests work on a bare record whose FileName points into the scratch folder, hand it a comment
// through a QBuffer and then check both the record and the files on disk. Item only names the
// image, so a test that needs the file writes it with Put.
class SoundCommentsTest : public DataModelTest {
protected:
    void TearDown() override
    {
        // The players installed by the tests capture a local list by reference. Clearing the
        // player here keeps a later call from writing to a list that is gone.
        SetSoundPlayer({});
        DataModelTest::TearDown();
    }
    std::unique_ptr<TImageItem> Item(const QString& Name)
    {
        auto item = std::make_unique<TImageItem>(nullptr);
        item->FileName = Scratch.filePath(Name);
        return item;
    }
    static QBuffer* Stream(QBuffer& Buffer, const QByteArray& Bytes)
    {
        // The data goes in before the buffer is opened, since QBuffer ignores setData while it is
        // open. A buffer passed here must therefore be closed, and it has to outlive the use of
        // the returned pointer.
        Buffer.setData(Bytes);
        Buffer.open(QIODevice::ReadWrite);
        Buffer.seek(Bytes.size());  // at its end, as a writer leaves it
        return &Buffer;
    }
};

TEST_F(SoundCommentsTest, StoringNeedsAStreamWithBytesTheImageFileAndItsMedium)
{
    // A canonical WAV header takes 44 bytes, so 9956 bytes of samples make a comment of 10 000
    // bytes.
    const QByteArray wave = CanonicalWave(Ramp(10000 - 44));
    struct TCase {
        const char* Name;
        bool ImageExists, MediumPresent, WithStream;
        QByteArray Bytes;
        bool Stored;
    } cases[] = {
        {"10 000 bytes, position at the end", true, true, true, wave, true},
        {"no stream", true, true, false, wave, false},
        {"empty stream", true, true, true, QByteArray(), false},
        {"image file missing", false, true, true, wave, false},
        {"medium absent", true, false, true, wave, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        auto item = std::make_unique<TImageItem>(nullptr);
        item->FileName = dir.filePath("a.jpg");
        if (c.ImageExists) Put(item->FileName, "image");
        ImageItemHooks().MediumLoaded = [&c](TImageItem&) { return c.MediumPresent; };
        QBuffer buffer;
        item->AddWavToFile(c.WithStream ? Stream(buffer, c.Bytes) : nullptr);
        EXPECT_EQ(QFileInfo::exists(dir.filePath("a.WAV")), c.Stored);
        EXPECT_EQ(item->EmbedsWav, c.Stored);
        EXPECT_EQ(item->HasWave(), c.Stored);
        // The stream was handed over at its end, so equal contents prove that the store takes the
        // bytes from the start and not from the current position.
        if (c.Stored) EXPECT_EQ(Content(dir.filePath("a.WAV")), c.Bytes);
    }
}

TEST_F(SoundCommentsTest, ExtractAppendsAtThePositionAndAnswersWhetherTheStreamHoldsBytes)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    QBuffer in;
    item->AddWavToFile(Stream(in, "RIFF-comment"));

    QBuffer out;
    Stream(out, "before:");
    EXPECT_TRUE(item->ExtractWav(&out));
    // The seven bytes of "before:" are still there: the comment is written from the current
    // position on, and the stream is not emptied first.
    EXPECT_EQ(out.data(), QByteArray("before:RIFF-comment"));
    EXPECT_FALSE(item->ExtractWav(nullptr));

    // Without a comment nothing is appended: false for an empty stream, true for one that holds bytes.
    auto bare = Item("b.jpg");
    Put(bare->FileName, "image");
    QBuffer empty, holding;
    EXPECT_FALSE(bare->ExtractWav(Stream(empty, {})));
    EXPECT_FALSE(bare->ExtractWav(Stream(holding, "x")));
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    QBuffer absent;
    EXPECT_FALSE(item->ExtractWav(Stream(absent, {})));
    EXPECT_TRUE(absent.data().isEmpty());
}

TEST_F(SoundCommentsTest, RemoveDeletesTheFileButKeepsTheFlag)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    QBuffer in;
    item->AddWavToFile(Stream(in, "wave"));
    ASSERT_TRUE(item->HasWave());
    item->RemoveWav();
    EXPECT_FALSE(item->HasWave());
    // The flag does not tell whether a comment exists now: it stays true after the removal, and
    // HasWave is the one that follows the file.
    EXPECT_TRUE(item->EmbedsWav);
    EXPECT_FALSE(QFileInfo::exists(Scratch.filePath("a.WAV")));
    EXPECT_TRUE(QFileInfo::exists(item->FileName));
    item->RemoveWav();  // nothing left to remove
}

TEST_F(SoundCommentsTest, AnExistingSideFileInAnyCaseIsTheCommentAndTravelsWithARename)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    Put(Scratch.filePath("a.wav"), "lower-case comment");
    EXPECT_TRUE(item->HasWave());
    EXPECT_EQ(item->SoundFileName(), Scratch.filePath("a.wav"));

    // A new comment replaces it under its own spelling.
    QBuffer in;
    item->AddWavToFile(Stream(in, "new comment"));
    EXPECT_EQ(Content(Scratch.filePath("a.wav")), QByteArray("new comment"));
    EXPECT_EQ(QDir(Scratch.path()).entryList(QDir::Files, QDir::Name), (QStringList{"a.jpg", "a.wav"}));

    ASSERT_TRUE(item->RenameFile(Scratch.filePath("b.jpg")));
    // The test sets the new path itself after the rename, so that the checks below look beside
    // b.jpg. The side file takes the new base name and keeps its lower-case extension.
    item->FileName = Scratch.filePath("b.jpg");
    EXPECT_TRUE(item->HasWave());
    EXPECT_EQ(Content(item->SoundFileName()), QByteArray("new comment"));
    EXPECT_EQ(QDir(Scratch.path()).entryList(QDir::Files, QDir::Name), (QStringList{"b.jpg", "b.wav"}));
}

TEST_F(SoundCommentsTest, AStoreThatFailsKeepsTheOldCommentByteForByte)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    const QByteArray old = CanonicalWave(Ramp(1000));
    Put(Scratch.filePath("a.WAV"), old);
    // The failing write is provoked in a child process, because the lowered file size limit would
    // otherwise hold for the rest of the test run. The child reports through its exit code: 0 for
    // no exception, 2 for one with the flag unset, 3 for one with the flag set.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 65 536 bytes and the new comment has more than 262 144, so it cannot be
        // written whole. With SIGXFSZ ignored, the write fails with an error instead of the signal
        // ending the child.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QBuffer big;
        big.setData(CanonicalWave(Ramp(256 * 1024)));
        big.open(QIODevice::ReadOnly);
        // The child leaves through _exit, which skips destructors and exit handlers, so it does
        // not delete the scratch folder that the parent still checks.
        try {
            item->AddWavToFile(&big);
        } catch (const Exception&) {
            ::_exit(item->EmbedsWav ? 3 : 2);  // raised, and the flag is set all the same
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Content(Scratch.filePath("a.WAV")), old);
    EXPECT_EQ(QDir(Scratch.path()).entryList(QDir::Files, QDir::Name), (QStringList{"a.WAV", "a.jpg"}));
}

TEST_F(SoundCommentsTest, StoreToFileWritesTheCommentOrAnEmptyFile)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    const QString target = Scratch.filePath("out/copy.wav");
    QDir().mkpath(Scratch.filePath("out"));
    // With no comment the target is still created, with zero bytes. The second call then replaces
    // it with the seven bytes of the comment.
    item->StoreWavToFile(target);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(Content(target), QByteArray());
    QBuffer in;
    item->AddWavToFile(Stream(in, "comment"));
    item->StoreWavToFile(target);
    EXPECT_EQ(Content(target), QByteArray("comment"));
    EXPECT_THROW(item->StoreWavToFile(Scratch.filePath("no/such/folder/x.wav")), Exception);
}

TEST_F(SoundCommentsTest, PlayingHandsTheCommentToThePlayerOrReturnsAtOnce)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    item->PlayEmbeddedWav();  // no comment, no player
    QList<QByteArray> played;
    SetSoundPlayer([&played](const QByteArray& wave) { played << wave; });
    item->PlayEmbeddedWav();
    EXPECT_TRUE(played.isEmpty());  // nothing to play
    QBuffer in;
    item->AddWavToFile(Stream(in, "comment"));
    item->PlayEmbeddedWav();
    EXPECT_EQ(played, QList<QByteArray>{"comment"});
    SetSoundPlayer({});
    item->PlayEmbeddedWav();  // no device: returns
    EXPECT_EQ(played.size(), 1);
}

// Only a regular file within the cap of sound data is a comment: a sparse file of 3 GB, a link to a device
// and a FIFO are refused with a message, without being read (which would take all memory or wait for ever);
// the user's play command shows the message and the player is never called. A link to a real comment plays.
TEST_F(SoundCommentsTest, ACommentThatIsNoRegularFileWithinTheCapIsRefusedWithAMessage)
{
    auto item = Item("a.jpg");
    Put(item->FileName, "image");
    const QString sound = Scratch.filePath("a.WAV");
    const QString real = Scratch.filePath("real.bin");
    Put(real, "comment");
    const struct {
        const char* Name;
        std::function<void()> Make;
        const char* Message;  // empty: played
    } cases[] = {
        {"sparse 3 GB",
         [&] {
             QFile f(sound);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 3 << 30 is 3 221 225 472 and does not fit a 32-bit int, hence the 64-bit operand.
             ASSERT_TRUE(f.resize(int64_t(3) << 30));
         },
         "is too large"},
        {"link to a device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), sound)); }, "is not a regular file"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(sound).constData(), 0600), 0); }, "is not a regular file"},
        {"link to a comment", [&] { ASSERT_TRUE(QFile::link(real, sound)); }, ""},
    };
    QList<QByteArray> played;
    SetSoundPlayer([&played](const QByteArray& wave) { played << wave; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(sound);
        c.Make();
        played.clear();
        TScriptedMessageDialogs dialogs;
        // While the scope lives, messages go to the scripted dialogs, so the play command can be
        // checked without a window. It is declared after them and therefore ends first.
        const TMessageDialogsScope scope(&dialogs);
        PlaySoundComment(*item);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        if (*c.Message) {
            EXPECT_TRUE(played.isEmpty());
            ASSERT_EQ(dialogs.Requests.size(), 1u);
            EXPECT_TRUE(dialogs.Requests[0].Message.contains(QLatin1String(c.Message))) << dialogs.Requests[0].Message.toStdString();
            EXPECT_TRUE(dialogs.Requests[0].Message.contains(sound));
            // A direct caller gets the refusal as an EReadError, whereas PlaySoundComment above
            // showed it as a message and let no exception out.
            EXPECT_THROW(item->ExtractWav(&out), EReadError);
        } else {
            EXPECT_EQ(played, QList<QByteArray>{"comment"});
            EXPECT_TRUE(dialogs.Requests.empty());
            EXPECT_TRUE(item->ExtractWav(&out));
        }
        QFile::remove(sound);
    }
}

}  // namespace
}  // namespace brs::test
