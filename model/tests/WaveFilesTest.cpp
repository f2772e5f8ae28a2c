// The wave helpers: the chunk walk on good and damaged bytes, play times of sound data and files, and the
// merging of waves (canonical ones byte for byte, recordings with list chunks through sox, refusals).
#include "WaveTestSupport.h"
#include "ModelTestSupport.h"

#include "model/uWaveFiles.h"

namespace brs::test {
namespace {

TEST(WaveChunkWalk, FindsFormatAndDataOrRefusesDamagedWaves)
{
    const QByteArray canonical = CanonicalWave(Ramp(100), 2, 44100, 16);
    const QByteArray recording = RecordingWave(Ramp(101), 1, 22050, 8);
    QByteArray shortData = canonical;
    shortData.chop(40);  // the data chunk claims 100 bytes, 60 are there
    QByteArray hugeChunk = Riff(Chunk("fmt ", PcmFormat(1, 8000, 8)));
    hugeChunk += QByteArray("junk") + QByteArray("\xff\xff\xff\x7f", 4) + "data";
    struct TCase {
        const char* Name;
        QByteArray Wave;
        bool Valid;
        int64_t DataOffset, DataSize;
        uint16_t Channels;
        uint32_t Rate;
    } cases[] = {
        {"canonical", canonical, true, 44, 100, 2, 44100},
        {"list chunk before data, odd data", recording, true, 44 + 8 + 4 + 8 + 8, 101, 1, 22050},
        {"data cut short", shortData, true, 44, 60, 2, 44100},
        {"no data chunk", Riff(Chunk("fmt ", PcmFormat(1, 8000, 8))), false, 0, 0, 1, 8000},
        {"data before format", Riff(Chunk("data", Ramp(4)) + Chunk("fmt ", PcmFormat(1, 8000, 8))), false, 0, 0, 0, 0},
        {"format too short", Riff(Chunk("fmt ", QByteArray(10, '\1')) + Chunk("data", Ramp(4))), false, 0, 0, 0, 0},
        {"chunk larger than the file", hugeChunk, false, 0, 0, 1, 8000},
        {"not RIFF", QByteArray("RIFX") + canonical.mid(4), false, 0, 0, 0, 0},
        {"empty", QByteArray(), false, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWaveLayout layout = WalkWaveChunks(c.Wave);
        EXPECT_EQ(layout.Valid, c.Valid);
        EXPECT_EQ(layout.Channels, c.Channels);
        EXPECT_EQ(layout.SamplesPerSec, c.Rate);
        if (!c.Valid) continue;
        EXPECT_EQ(layout.DataOffset, c.DataOffset);
        EXPECT_EQ(layout.DataSize, c.DataSize);
    }
}

TEST(WavePlayTime, ComesFromTheSoundDataOrIsZero)
{
    QTemporaryDir dir;
    // 8000 Hz mono 8 bit: 8000 bytes a second.
    EXPECT_EQ(SoundDataPlayTime(CanonicalWave(Ramp(12000))), 1500u);
    // 44100 Hz stereo 16 bit: 176 400 bytes a second; four frames more stay below a millisecond.
    EXPECT_EQ(SoundDataPlayTime(CanonicalWave(Ramp(176400 + 16), 2, 44100, 16)), 1000u);
    EXPECT_EQ(SoundDataPlayTime(RecordingWave(Ramp(4000), 1, 8000, 16)), 250u);
    EXPECT_EQ(SoundDataPlayTime(QByteArray("not a sound at all, really not")), 0u);
    EXPECT_EQ(SoundDataPlayTime(QByteArray()), 0u);
    const QString file = Put(dir.filePath("a.wav"), CanonicalWave(Ramp(4000)));
    EXPECT_EQ(SoundFilePlayTime(file), 500u);
    EXPECT_EQ(SoundFilePlayTime(Put(dir.filePath("b.wav"), "junk")), 0u);
    EXPECT_EQ(SoundFilePlayTime(dir.filePath("missing.wav")), 0u);
}

TEST(WaveMerge, CanonicalWavesJoinTheirDataUnderTheFirstHeader)
{
    QTemporaryDir dir;
    const QByteArray format = PcmFormat(1, 8000, 8);
    const QString a = Put(dir.filePath("a.wav"), CanonicalWave(Ramp(1000, 1)));
    const QString b = Put(dir.filePath("b.wav"), CanonicalWave(Ramp(2000, 2)));
    const QString c = Put(dir.filePath("c.wav"), CanonicalWave(Ramp(3000, 3)));
    ASSERT_EQ(Content(a).size(), 1044);
    ASSERT_EQ(Content(c).size(), 3044);
    const QString target = dir.filePath("out.wav");
    // Names are trimmed; a missing entry is skipped.
    MergeWaveFiles({a, QStringLiteral("  ") + b + QStringLiteral(" "), dir.filePath("missing.wav"), c}, target, true);

    QByteArray expected("RIFF");
    expected += QByteArray::fromHex("94170000");  // 6036
    expected += QByteArray("WAVEfmt ") + QByteArray::fromHex("10000000") + format;
    expected += QByteArray("data") + QByteArray::fromHex("70170000");  // 6000
    expected += Ramp(1000, 1) + Ramp(2000, 2) + Ramp(3000, 3);
    const QByteArray merged = Content(target);
    EXPECT_EQ(merged.size(), 6044);
    EXPECT_EQ(merged, expected);

    // Without overwriting, an existing target is the first wave and every file is appended after it.
    MergeWaveFiles({a}, target, false);
    const QByteArray extended = Content(target);
    EXPECT_EQ(extended.size(), 7044);
    EXPECT_EQ(extended.mid(4, 4), QByteArray::fromHex("7c1b0000"));   // 7036
    EXPECT_EQ(extended.mid(40, 4), QByteArray::fromHex("581b0000"));  // 7000
    EXPECT_EQ(extended.right(1000), Ramp(1000, 1));
}

TEST(WaveMerge, RecordingsWithListChunksGiveAWaveSoxReadsWithTheSummedLength)
{
    QTemporaryDir dir;
    const QString a = Put(dir.filePath("a.wav"), RecordingWave(Ramp(4000, 1), 1, 8000, 16));
    const QString b = Put(dir.filePath("b.wav"), RecordingWave(Ramp(6002, 2), 1, 8000, 16));
    const QString target = dir.filePath("out.wav");
    MergeWaveFiles({a, b}, target, true);
    EXPECT_EQ(Soxi(QStringLiteral("-s"), target), QStringLiteral("5001"));  // 2000 + 3001 samples
    EXPECT_EQ(Soxi(QStringLiteral("-r"), target), QStringLiteral("8000"));
    const TWaveLayout layout = WalkWaveChunks(Content(target));
    ASSERT_TRUE(layout.Valid);
    EXPECT_EQ(Content(target).mid(int(layout.DataOffset), 10002), Ramp(4000, 1) + Ramp(6002, 2));
}

TEST(WaveMerge, RefusalsLeaveTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString mono = Put(dir.filePath("mono.wav"), CanonicalWave(Ramp(100)));
    const QString stereo = Put(dir.filePath("stereo.wav"), CanonicalWave(Ramp(100), 2));
    const QString text = Put(dir.filePath("text.wav"), "this is no wave");
    const QString target = Put(dir.filePath("out.wav"), "the user's file");
    const QStringList refused[] = {{mono, stereo}, {mono, text}, {dir.filePath("none.wav")}, {}};
    for (const QStringList& files : refused) {
        SCOPED_TRACE(files.join(',').toStdString());
        EXPECT_THROW(MergeWaveFiles(files, target, true), Exception);
        EXPECT_EQ(Content(target), QByteArray("the user's file"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);  // no temporary file left behind
}

TEST(WaveWriter, WritesTheFormatTheFedLengthAndTheSoftwareEntry)
{
    QTemporaryDir dir;
    struct TCase {
        int Channels, Rate, Bits;
        int Bytes;  // fed in pieces of 333 bytes, not whole frames
        QString Samples;
    } cases[] = {{1, 8000, 8, 8000, "8000"}, {2, 44100, 16, 17640, "4410"}, {2, 22050, 24, 6000, "1000"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bits);
        const QString file = dir.filePath(QStringLiteral("rec%1.wav").arg(c.Bits));
        TWaveWriter writer;
        writer.Open(file, c.Channels, c.Rate, c.Bits, QStringLiteral("Brisval"));
        const QByteArray pcm = Ramp(c.Bytes);
        for (int at = 0; at < pcm.size(); at += 333) writer.Write(pcm.mid(at, 333));
        EXPECT_EQ(writer.DataSize(), c.Bytes);
        writer.Close();
        EXPECT_EQ(Soxi(QStringLiteral("-s"), file), c.Samples);
        EXPECT_EQ(Soxi(QStringLiteral("-r"), file), QString::number(c.Rate));
        EXPECT_EQ(Soxi(QStringLiteral("-c"), file), QString::number(c.Channels));
        EXPECT_EQ(Soxi(QStringLiteral("-b"), file), QString::number(c.Bits));
        // libsndfile adds its own name in brackets after ours.
        EXPECT_TRUE(ExifSoftware(file).startsWith(QStringLiteral("Brisval"))) << ExifSoftware(file).toStdString();
        const TWaveLayout layout = WalkWaveChunks(Content(file));
        ASSERT_TRUE(layout.Valid);
        EXPECT_EQ(Content(file).mid(int(layout.DataOffset), c.Bytes), pcm);  // the bytes as fed
    }
    TWaveWriter refused;
    EXPECT_THROW(refused.Open(dir.filePath("x.wav"), 1, 8000, 12, QStringLiteral("Brisval")), Exception);
    EXPECT_THROW(refused.Open(dir.filePath("no/folder/x.wav"), 1, 8000, 16, QStringLiteral("Brisval")), Exception);
    EXPECT_THROW(refused.Write("abc"), Exception);
}

TEST(WaveDecoding, AnySoundBecomesSixteenBitSamplesOrIsRefused)
{
    struct TCase {
        const char* Name;
        QByteArray Wave;
        bool Decoded;
        int Channels, Rate;
        QByteArray Samples;  // 16-bit little-endian
    } cases[] = {
        // 8-bit samples are unsigned around 128: 128 is silence, 255 the top step, 0 full scale below.
        {"8-bit mono", CanonicalWave(QByteArray("\x80\xff\x00", 3), 1, 8000, 8), true, 1, 8000,
         QByteArray("\x00\x00\x00\x7f\x00\x80", 6)},
        {"16-bit stereo as it is", CanonicalWave(QByteArray("\x01\x00\xfe\xff\x34\x12\x00\x80", 8), 2, 44100, 16), true,
         2, 44100, QByteArray("\x01\x00\xfe\xff\x34\x12\x00\x80", 8)},
        {"no sound data", CanonicalWave(QByteArray(), 1, 22050, 16), true, 1, 22050, QByteArray()},
        {"damaged", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), false, 0, 0, QByteArray()},
        {"no sound at all", QByteArray("this is text"), false, 0, 0, QByteArray()},
        // An INFO entry with a size below zero in its LIST chunk (the sound library's own header parser loops
        // forever on it); the sound data after it is read, 35 bytes giving 8 whole stereo frames.
        {"LIST entry of negative size", QByteArray::fromHex(
             "52494646800000005741564566" "6d74201000000001000200225600008858010004001000"
             "4c4953541c000000494e464f4953baabf7ffffffbd8e0200225600008858010404001000"
             "4c495354080000004272697376616c00" "646174613f000069"
             "7376610000000000000000006c0064611" "03c0074613f000000ff52494646" "5249ffa0ff"),
         true, 2, 22050, QByteArray::fromHex("7376610000000000000000006c006461103c0074613f000000ff524946465249")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPcmSound sound;
        EXPECT_EQ(DecodeSoundData(c.Wave, sound), c.Decoded);
        EXPECT_EQ(sound.Channels, c.Channels);
        EXPECT_EQ(sound.SampleRate, c.Rate);
        EXPECT_EQ(sound.Samples.toHex(' '), c.Samples.toHex(' '));
        EXPECT_EQ(SoundDataPlayTime(c.Wave), 0u);  // none of them lasts a millisecond
        // The same bytes as a file on disk take the same way.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sound.wav"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.Wave);
        out.close();
        EXPECT_EQ(SoundFilePlayTime(file), 0u);
    }
}

}  // namespace
}  // namespace brs::test
