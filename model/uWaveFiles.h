// WAV data of the data model: the RIFF chunk walk that finds a wave's format and sound data (bounds-checked
// on any bytes), play times of sound data in memory and of sound files (through libsndfile, MP3 included),
// and MergeWaveFiles, which joins the sound data of several waves of one format into one file written
// atomically. The sound player the records hand their sounds to is installed by the program's audio layer.
//
// The RIFF chunk walk of WAV data (format and sound data, bounds-checked), play times of sound data and sound
// files through libsndfile, DecodeSoundData (any sound file in memory as 16-bit PCM, for playing), MergeWaveFiles
// (sound data joined under the first wave's format, written atomically), TWaveWriter (a PCM recording with its
// "ISFT" entry), and the sound player the program's audio layer installs, with PlaySoundComment (the play command
// of a record's sound comment, failures told in a message)
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QIODevice;
struct sf_private_tag;

namespace brs {

class TImageItem;

// Where the parts of a RIFF WAVE file lie. Offsets are from the file's start; DataSize is the data chunk's
// size as far as the bytes present hold it.
struct TWaveLayout {
    bool Valid = false;       // "RIFF" .... "WAVE" with a "fmt " chunk of at least 16 bytes and a "data" chunk
    uint16_t FormatTag = 0;   // 1 for PCM
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    int64_t FormatOffset = 0;    // the "fmt " chunk's payload
    int64_t DataHeader = 0;      // the "data" chunk's id
    int64_t DataOffset = 0;      // its payload
    int64_t DataSize = 0;
    // Same format: the six fields above compare equal.
    bool SameFormat(const TWaveLayout& Other) const;
};

// Walks the chunks of a wave held in Head (the file's first bytes) of a file of FileSize bytes: the data
// chunk may reach beyond Head. Chunks are visited in order, each at most once; a chunk claiming more bytes
// than the file has ends the walk. Never raises.
TWaveLayout WalkWaveChunks(const QByteArray& Head, int64_t FileSize);
inline TWaveLayout WalkWaveChunks(const QByteArray& Wave) { return WalkWaveChunks(Wave, Wave.size()); }
// The same over an open file (reads what the walk needs).
TWaveLayout WalkWaveFile(QIODevice& File);

// The length of sound data in milliseconds (frames x 1000 / rate, truncated): of a sound file in memory
// and of a file on disk, for waves and MPEG audio (other containers are not read). 0, logged, when it
// cannot be read.
uint32_t SoundDataPlayTime(const QByteArray& Data);
uint32_t SoundFilePlayTime(const QString& FileName);

// Sound data decoded to 16-bit signed PCM in the machine's byte order, frames interleaved.
struct TPcmSound {
    int Channels = 0;
    int SampleRate = 0;
    QByteArray Samples;
};
// The most bytes of decoded samples a sound may give, and the largest sound file read into memory.
inline constexpr int64_t MaxSoundDataBytes = int64_t(1) << 30;
// The most channels a sound may have to be decoded; a wave declaring more is not opened at all.
inline constexpr int MaxSoundChannels = 64;
// The most bytes of decoded samples one byte of sound data gives (MPEG audio at its lowest bit rates
// gives about 100); decoding stops there.
inline constexpr int64_t MaxSoundDecodeRatio = 128;
// Decodes a sound file in memory (PCM, float and compressed waves, MPEG audio; no other container).
// False, logged, when it cannot be read, has no channels or rate, or would decode to more than
// MaxSoundDataBytes; decoding stops, logged, after MaxSoundDecodeRatio bytes of samples a byte of data.
bool DecodeSoundData(const QByteArray& Data, TPcmSound& Sound);

// Joins the sound data of the waves in Files (names trimmed; missing files skipped) into Target, under the
// format of the first: its chunks up to the sound data, then every file's sound data in order, with the
// RIFF and data sizes set (and a pad byte after odd data). With Overwrite off and an existing Target, the
// target is the first wave and every file's data is appended after its own. Target is written through a
// temporary file and a rename. Raises (Target untouched) when no wave is found, a file is not a wave, a
// format differs from the first, the result would pass 4 GB or writing fails.
void MergeWaveFiles(const QStringList& Files, const QString& Target, bool Overwrite);

// Writes a PCM wave (a recording) through libsndfile: its INFO list carries Software as the "ISFT" entry
// before the sound data. Open raises EFCreateError when the file cannot be made or the format is not
// 8, 16, 24 or 32-bit PCM at 1 to 8 channels; Write raises EWriteError; Close (also on destruction) sets
// the sizes. The data size written is counted in bytes.
class TWaveWriter {
public:
    TWaveWriter() = default;
    ~TWaveWriter();
    TWaveWriter(const TWaveWriter&) = delete;
    TWaveWriter& operator=(const TWaveWriter&) = delete;
    void Open(const QString& FileName, int Channels, int SampleRate, int BitsPerSample, const QString& Software);
    // Interleaved little-endian PCM as the format says (8-bit unsigned); a partial frame at the end is kept
    // for the next call.
    void Write(const QByteArray& Pcm);
    void Close();
    bool IsOpen() const { return FFile != nullptr; }
    int64_t DataSize() const { return FDataSize; }

private:
    struct sf_private_tag* FFile = nullptr;
    int FFrameBytes = 0;
    int FBits = 0;
    int64_t FDataSize = 0;
    QByteArray FPending;
};

// What plays sounds for the data model: Play returns when the sound has finished. Without a player (no
// audio device) sounds are not played.
using TSoundPlayer = std::function<void(const QByteArray& Wave)>;
TSoundPlayer& SoundPlayer();
TSoundPlayer SetSoundPlayer(TSoundPlayer Player);

// The user's "play the sound comment" command: the record's PlayEmbeddedWav, with a comment that cannot be
// read (not a regular file, too large, unreadable) or played for want of memory told in an error message.
void PlaySoundComment(TImageItem& Item);

}  // namespace brs
