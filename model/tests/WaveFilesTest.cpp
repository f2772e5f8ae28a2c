// The wave helpers: the chunk walk on good and damaged bytes, play times of sound data and files, and the
// merging of waves (canonical ones byte for byte, recordings with list chunks through sox, refusals).
#include "WaveTestSupport.h"
#include "ModelTestSupport.h"

#include "model/uWaveFiles.h"
#include "testing/PeerTool.h"

#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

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

// The process's peak of address space in kB (VmPeak).
int64_t AddressSpacePeakKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmPeak:", 7) == 0) kb = std::atoll(line + 7);
    std::fclose(status);
    return kb;
}

// How far Work raises the peak of address space, in kB: it runs in a child process, whose peak starts at
// its size when it is made, so that the test's own history does not hide what Work asks for.
int64_t PeakGrowthKb(const std::function<void()>& Work)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int64_t before = AddressSpacePeakKb();
        Work();
        const int64_t growth = AddressSpacePeakKb() - before;
        const bool written = ::write(fds[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    int64_t growth = -1;
    if (pid < 0 || ::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// An ADPCM format block (tag 2 Microsoft, 0x11 IMA) with its extension: the samples of one block.
QByteArray AdpcmFormat(uint16_t Tag, uint16_t Channels, uint16_t BlockAlign, uint16_t SamplesPerBlock)
{
    QByteArray f;
    AppendLe(f, Tag, 2);
    AppendLe(f, Channels, 2);
    AppendLe(f, 8000, 4);
    AppendLe(f, 8000u * BlockAlign / std::max<uint16_t>(SamplesPerBlock, 1), 4);
    AppendLe(f, BlockAlign, 2);
    AppendLe(f, 4, 2);
    AppendLe(f, 2, 2);  // the extension's size
    AppendLe(f, SamplesPerBlock, 2);
    return f;
}

// Waves of a few hundred bytes that declare more than they hold: more channels than a sound is read with,
// more samples a block than the block's bytes hold, a data chunk of 2^31 frames. Each is refused before
// the sound library opens it, or read as far as its bytes go; the address space of a child that decodes
// one and takes its play time grows by little.
TEST(WaveDecoding, WhatAWaveDeclaresIsCheckedBeforeMemoryIsTaken)
{
    // A data chunk whose size field reads "fmt " (more than the file holds: its 85 bytes to the end are the
    // sound data), holding what looks like a LIST chunk, a format and another data chunk.
    const QByteArray OddDataBeforeChunks = QByteArray::fromHex(
        "524946468000000057415645666d7420100000000100020022560000885801000400100064617461666d74204c495354"
        "1c000000494e464f4953bab3f7ffffffbd8e02002256000088580104ffff380000050046502957004272697376616c00"
        "646174613f0000697376610000000000000000006c006461103c6074613f000074");
    QByteArray eightBitFrames = CanonicalWave(QByteArray("\x80\x90\xa0\xb0", 4), 1, 8000, 8);
    qToLittleEndian<uint32_t>(0x80000000u, eightBitFrames.data() + 40);  // the data chunk's size: 2^31 frames
    struct TCase {
        const char* Name;
        QByteArray Wave;
        bool Decoded;
        QByteArray Samples;  // 16-bit little-endian
    } cases[] = {
        {"IMA ADPCM of 1024 channels and 65535 samples a block",
         Riff(Chunk("fmt ", AdpcmFormat(0x11, 1024, 65535, 65535)) + Chunk("data", QByteArray(256, '\x11'))), false, {}},
        {"Microsoft ADPCM of 64 channels, 65535 samples in a block of 512 bytes",
         Riff(Chunk("fmt ", AdpcmFormat(2, 64, 512, 65535)) + Chunk("data", QByteArray(512, '\x11'))), false, {}},
        {"IMA ADPCM of 64 channels, 65535 samples in a block of 65535 bytes",
         Riff(Chunk("fmt ", AdpcmFormat(0x11, 64, 65535, 65535)) + Chunk("data", QByteArray(256, '\x11'))), false, {}},
        {"PCM of 65 channels", CanonicalWave(QByteArray(130, '\x80'), 65, 8000, 8), false, {}},
        {"a data chunk of 2^31 frames holding 4", eightBitFrames, true, QByteArray::fromHex("0000 0010 0020 0030")},
        // Sound data of an odd size ending the file without its pad byte: three 8-bit frames.
        {"odd sound data without its pad byte", CanonicalWave(QByteArray("\x80\x90\xa0", 3), 1, 8000, 8).chopped(1), true,
         QByteArray::fromHex("0000 0010 0020")},
        // The same when the sound data's bytes look like chunks (a fuzzer's find, which kept the sound library
        // reading them for ever): 85 bytes of 16-bit stereo give 21 whole frames of those bytes.
        {"chunks as odd sound data without its pad byte", OddDataBeforeChunks, true, OddDataBeforeChunks.mid(44, 84)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Wave.size(), 1024);
        TPcmSound sound;
        EXPECT_EQ(DecodeSoundData(c.Wave, sound), c.Decoded);
        EXPECT_EQ(sound.Samples.toHex(' '), c.Samples.toHex(' '));
        EXPECT_EQ(SoundDataPlayTime(c.Wave), 0u);
        const int64_t growthKb = PeakGrowthKb([&] {
            TPcmSound decoded;
            (void)DecodeSoundData(c.Wave, decoded);
            (void)SoundDataPlayTime(c.Wave);
        });
        EXPECT_GE(growthKb, 0) << "the child did not report";
        EXPECT_LT(growthKb, 16 * 1024);
    }
    // A sound a block may hold is read: the IMA ADPCM block of a mono wave holds 4 header bytes and two
    // samples a byte after them.
    const QByteArray sound = Riff(Chunk("fmt ", AdpcmFormat(0x11, 1, 256, 505)) + Chunk("data", QByteArray(256, '\0')));
    TPcmSound decoded;
    EXPECT_TRUE(DecodeSoundData(sound, decoded));
    EXPECT_EQ(decoded.Channels, 1);
    EXPECT_EQ(decoded.Samples.size(), 2 * 505);
    EXPECT_EQ(SoundDataPlayTime(sound), 63u);  // 505 frames at 8000 Hz
}

// MPEG-1 Layer III frames of silence, mono at 44100 Hz and 128 kbit/s: a 4-byte header, then side
// information and main data all zero (no bits in any granule), 417 bytes a frame of 1152 samples.
QByteArray Mp3Silence(int Frames)
{
    QByteArray frame = QByteArray::fromHex("fffb90c0") + QByteArray(413, '\0');
    return frame.repeated(Frames);
}

// An ID3v2.3 tag of Size bytes after its header (the size as four 7-bit bytes), filled with zeros.
QByteArray Id3Tag(uint32_t Size, int64_t Filled = -1)
{
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) tag += char((Size >> shift) & 0x7F);
    return tag + QByteArray(Filled < 0 ? int(Size) : int(Filled), '\0');
}

// The sounds the program plays are waves and MPEG audio; every other container libsndfile knows is refused
// before it parses a byte: AIFF, CAF, W64, RF64, AU and FLAC (whose constant blocks of silence unpack one
// byte into hundreds: 90 kB of it would decode to 58 MB), and a wave hidden behind an ID3 tag, where
// libsndfile would read it without our chunk walk. MPEG audio is read, also behind its tags.
TEST(WaveDecoding, OnlyWavesAndMpegAudioAreRead)
{
    QTemporaryDir dir;
    // Ten minutes of digital silence at 48000 Hz, which the FLAC coder packs into constant blocks.
    const QString flac = dir.filePath("silence.flac");
    RunPeerTool(QStringLiteral("sox"), {"-D", "-n", "-r", "48000", "-c", "1", "-b", "16", flac, "trim", "0", "600"});
    const QByteArray silence = Content(flac);
    ASSERT_GT(silence.size(), 1000);
    ASSERT_LT(silence.size(), 200 * 1000);
    QByteArray rf64 = Riff(Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("data", Ramp(100)));
    rf64.replace(0, 4, "RF64");
    QByteArray aiff("FORM\0\0\0\x2e" "AIFF" "COMM\0\0\0\x12", 20);
    aiff += QByteArray::fromHex("0001 7fffffff 0010 400bfa00000000000000");  // 1 channel, 2^31 frames, 8000 Hz
    aiff += QByteArray("SSND\0\0\0\x08\0\0\0\0\0\0\0\0", 16);
    struct TCase {
        const char* Name;
        QByteArray Sound;
        bool Read;
        int Channels, Rate;
        int64_t Frames;
        uint32_t Ms = 0;  // libsndfile's length of MPEG audio: its bytes, a tag's included, at the bit rate
    } cases[] = {
        {"FLAC of silence", silence, false, 0, 0, 0},
        {"AIFF declaring 2^31 frames", aiff, false, 0, 0, 0},
        {"RF64", rf64, false, 0, 0, 0},
        {"a wave behind an ID3 tag", Id3Tag(20) + CanonicalWave(Ramp(8000)), false, 0, 0, 0},
        {"an ID3 tag reaching past the end", Id3Tag(100000, 20) + Mp3Silence(1), false, 0, 0, 0},
        {"an ID3 tag and nothing", Id3Tag(20), false, 0, 0, 0},
        {"MPEG audio", Mp3Silence(10), true, 1, 44100, 11520, 261},
        {"MPEG audio behind an ID3 tag", Id3Tag(300) + Mp3Silence(10), true, 1, 44100, 11520, 280},
        {"a frame header of a reserved version", QByteArray::fromHex("ffeb90c0") + Mp3Silence(10), false, 0, 0, 0},
    };
    for (const char* format : {"aiff", "aifc", "caf", "w64", "au"}) {
        const QString file = dir.filePath(QStringLiteral("ramp.") + QLatin1String(format));
        RunPeerTool(QStringLiteral("sox"), {"-D", "-n", "-r", "8000", "-c", "1", "-b", "16", file, "synth", "0.5", "sine", "440"});
        EXPECT_EQ(DecodeSoundData(Content(file), *std::make_unique<TPcmSound>()), false) << format;
        EXPECT_EQ(SoundFilePlayTime(file), 0u) << format;
        EXPECT_EQ(SoundDataPlayTime(Content(file)), 0u) << format;
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Sound.size(), 200 * 1000);
        TPcmSound sound;
        EXPECT_EQ(DecodeSoundData(c.Sound, sound), c.Read);
        EXPECT_EQ(sound.Channels, c.Channels);
        EXPECT_EQ(sound.SampleRate, c.Rate);
        EXPECT_EQ(sound.Samples.size(), 2 * c.Frames);
        EXPECT_EQ(sound.Samples.count('\0'), sound.Samples.size());  // silence
        EXPECT_EQ(SoundDataPlayTime(c.Sound), c.Ms);
        EXPECT_EQ(SoundFilePlayTime(Put(dir.filePath("sound.bin"), c.Sound)), c.Ms);
        const int64_t growthKb = PeakGrowthKb([&] {
            TPcmSound decoded;
            (void)DecodeSoundData(c.Sound, decoded);
            (void)SoundDataPlayTime(c.Sound);
        });
        EXPECT_GE(growthKb, 0) << "the child did not report";
        EXPECT_LT(growthKb, 16 * 1024);
    }
}

}  // namespace
}  // namespace brs::test
