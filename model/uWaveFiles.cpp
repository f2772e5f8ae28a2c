#include "uWaveFiles.h"

#include "foundation/base/SysUtils.h"
#include "foundation/system/omPublic_File.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sndfile.h>

#include <cstring>
#include <functional>
#include <vector>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

uint16_t Le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Le32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
void PutLe32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// libsndfile's virtual I/O: a header of our own (Head, may be empty) followed by a window of the sound bytes,
// which lie in Data or, when File is set, in that file.
struct TMemoryWave {
    const QByteArray* Data;
    sf_count_t Position = 0;
    QByteArray Head;
    sf_count_t BodyOffset = 0;
    sf_count_t BodySize = -1;  // -1: all of Data after BodyOffset
    QIODevice* File = nullptr;
    sf_count_t Body() const { return BodySize >= 0 ? BodySize : (Data ? Data->size() - BodyOffset : 0); }
    sf_count_t Length() const { return Head.size() + Body(); }
};
sf_count_t MemLength(void* user) { return static_cast<TMemoryWave*>(user)->Length(); }
// Seeks as a file does: a position past the end is taken and reads there give nothing. (libsndfile seeks
// past the pad byte of odd sound data at the end; had that seek failed, it would read on from the sound
// data's start as if it were chunks, and some bytes there keep it going round for ever.)
sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<TMemoryWave*>(user);
    const sf_count_t base = whence == SEEK_CUR ? m->Position : whence == SEEK_END ? m->Length() : 0;
    const sf_count_t to = base + offset;
    if (to < 0) return -1;
    return m->Position = to;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<TMemoryWave*>(user);
    char* out = static_cast<char*>(ptr);
    sf_count_t done = 0;
    const sf_count_t want = std::max<sf_count_t>(0, std::min<sf_count_t>(count, m->Length() - m->Position));
    if (m->Position < m->Head.size()) {
        const sf_count_t n = std::min<sf_count_t>(want, m->Head.size() - m->Position);
        std::memcpy(out, m->Head.constData() + m->Position, size_t(n));
        done = n;
    }
    if (done < want) {
        const sf_count_t at = m->BodyOffset + (m->Position + done - m->Head.size());
        sf_count_t n = want - done;
        if (m->File) {
            if (!m->File->seek(at)) return done;
            n = std::max<sf_count_t>(0, m->File->read(out + done, n));
        } else {
            std::memcpy(out + done, m->Data->constData() + at, size_t(n));
        }
        done += n;
    }
    m->Position += done;
    return done;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<TMemoryWave*>(user)->Position; }

uint32_t PlayTimeOf(SNDFILE* file, const SF_INFO& info)
{
    if (!file) return 0;
    uint32_t ms = 0;
    if (info.samplerate > 0 && info.frames > 0) {
        const long double length = static_cast<long double>(info.frames) * 1000 / info.samplerate;
        ms = length >= 4294967295.0L ? 0xFFFFFFFFu : uint32_t(length);
    }
    sf_close(file);
    return ms;
}

constexpr int64_t CopyBlock = 1 << 20;

// Copies Size bytes from Source at Offset to the end of Target.
void CopyRange(QFile& Source, int64_t Offset, int64_t Size, QIODevice& Target)
{
    if (!Source.seek(Offset)) throw EReadError(QStringLiteral("Stream read error: %1").arg(Source.fileName()));
    QByteArray block;
    while (Size > 0) {
        block = Source.read(std::min(Size, CopyBlock));
        if (block.isEmpty()) throw EReadError(QStringLiteral("Stream read error: %1").arg(Source.fileName()));
        if (Target.write(block) != block.size()) throw EWriteError(QStringLiteral("Stream write error"));
        Size -= block.size();
    }
}

}  // namespace

bool TWaveLayout::SameFormat(const TWaveLayout& Other) const
{
    return FormatTag == Other.FormatTag && Channels == Other.Channels && SamplesPerSec == Other.SamplesPerSec &&
           AvgBytesPerSec == Other.AvgBytesPerSec && BlockAlign == Other.BlockAlign &&
           BitsPerSample == Other.BitsPerSample;
}

TWaveLayout WalkWaveChunks(const QByteArray& Head, int64_t FileSize)
{
    TWaveLayout layout;
    const int64_t have = std::min<int64_t>(Head.size(), FileSize);
    if (have < 12 || std::memcmp(Head.constData(), "RIFF", 4) != 0 || std::memcmp(Head.constData() + 8, "WAVE", 4) != 0)
        return layout;
    // The RIFF size may be wrong (recorders that stopped early); the file's size bounds the walk.
    const int64_t end = FileSize;
    bool haveFormat = false;
    int64_t at = 12;
    while (at + 8 <= end && at + 8 <= have) {
        const char* chunk = Head.constData() + at;
        const int64_t size = Le32(chunk + 4);
        const int64_t payload = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16 || payload + 16 > have || payload + size > end) return layout;
            const char* f = Head.constData() + payload;
            layout.FormatTag = Le16(f);
            layout.Channels = Le16(f + 2);
            layout.SamplesPerSec = Le32(f + 4);
            layout.AvgBytesPerSec = Le32(f + 8);
            layout.BlockAlign = Le16(f + 12);
            layout.BitsPerSample = Le16(f + 14);
            layout.FormatOffset = payload;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            layout.DataHeader = at;
            layout.DataOffset = payload;
            layout.DataSize = std::min(size, end - payload);
            layout.Valid = haveFormat;
            return layout;
        }
        if (payload + size > end) return layout;
        at = payload + size + (size & 1);  // chunks are padded to an even size; the walk only moves on
    }
    return layout;
}

TWaveLayout WalkWaveFile(QIODevice& File)
{
    // The chunks before the sound data are small; a header region of 1 MB holds any real one.
    constexpr int64_t HeadLimit = 1 << 20;
    if (!File.seek(0)) return {};
    const int64_t size = File.size();
    const QByteArray head = File.read(std::min(size, HeadLimit));
    return WalkWaveChunks(head, size);
}

// What the format chunk of a wave declares, checked before libsndfile takes memory by it (its ADPCM
// decoders take channels x samples a block, times three, whatever the block holds): channels 1 to
// MaxSoundChannels, and an ADPCM block's samples no more than its bytes hold at 4 bits a sample beside
// the header of each channel. Empty when the format may be read, else the reason.
static QString FormatRefusal(const TWaveLayout& Layout, const QByteArray& Format)
{
    if (Layout.Channels < 1 || Layout.Channels > MaxSoundChannels)
        return QStringLiteral("it declares %1 channels (at most %2 are read)").arg(Layout.Channels).arg(MaxSoundChannels);
    constexpr uint16_t MsAdpcm = 0x0002, ImaAdpcm = 0x0011;
    if (Layout.FormatTag != MsAdpcm && Layout.FormatTag != ImaAdpcm) return QString();
    // The extension after the 16 bytes: its size, then the samples of one block.
    const int64_t samplesPerBlock = Format.size() >= 20 ? Le16(Format.constData() + 18) : 0;
    const int64_t headerBytes = (Layout.FormatTag == MsAdpcm ? 7 : 4) * int64_t(Layout.Channels);
    const int64_t headerSamples = Layout.FormatTag == MsAdpcm ? 2 : 1;
    const int64_t most = Layout.BlockAlign > headerBytes
                             ? (Layout.BlockAlign - headerBytes) * 2 / Layout.Channels + headerSamples
                             : 0;
    if (samplesPerBlock > most)
        return QStringLiteral("a block of %1 bytes declares %2 samples a channel").arg(Layout.BlockAlign).arg(samplesPerBlock);
    return QString();
}

// Whether the four bytes at P start an MPEG audio frame: the sync bits, then a version, layer, bit rate
// and sample rate that exist.
static bool IsMpegFrameHeader(const QByteArray& P)
{
    if (P.size() < 4) return false;
    const auto b = [&P](int i) { return uint8_t(P[i]); };
    return b(0) == 0xFF && (b(1) & 0xE0) == 0xE0 && ((b(1) >> 3) & 3) != 1 && ((b(1) >> 1) & 3) != 0 &&
           (b(2) >> 4) != 15 && ((b(2) >> 2) & 3) != 3;
}

// Whether sound bytes are MPEG audio (MP3, MP2): an MPEG frame at the start or right after the ID3v2 tags
// in front. Read(offset, count) gives the bytes at an offset (fewer at the end).
static bool IsMpegAudio(const std::function<QByteArray(int64_t, int64_t)>& Read, int64_t Size)
{
    int64_t at = 0;
    for (int tags = 0; tags < 8; ++tags) {
        const QByteArray tag = Read(at, 10);
        if (tag.size() < 10 || !tag.startsWith("ID3")) break;
        int64_t size = 0;
        for (int i = 6; i < 10; ++i) {
            if (uint8_t(tag[i]) & 0x80) return false;  // the size is 4 x 7 bits
            size = size << 7 | uint8_t(tag[i]);
        }
        at += 10 + size + ((uint8_t(tag[5]) & 0x10) ? 10 : 0);  // with its footer
        if (at + 4 > Size) return false;
    }
    return IsMpegFrameHeader(Read(at, 4));
}

// The sounds the program plays are waves (sound comments, recordings, music) and MPEG audio (music):
// libsndfile reads many more containers (AIFF, CAF, FLAC, W64, RF64, Ogg, ...), whose headers and codecs
// would otherwise take what their bytes declare. Data of those is not read.
// RIFF WAVE data reaches libsndfile as a header of our own, made from our chunk walk (the format chunk and
// the data chunk's header), followed by the sound bytes: the other chunks of a damaged file (LIST, INFO, ...)
// never reach its parser, which loops forever on some of them. MPEG audio is passed on as it is. False,
// logged, for WAVE data whose chunks do not hold a format and sound data, and for any other data.
// File, when set, holds the bytes of which Head is the start; else Wave.Data does.
static bool PrepareSoundData(TMemoryWave& Wave, const QByteArray& Head, int64_t Size, const QString& What,
                             QIODevice* File = nullptr)
{
    if (Head.size() < 12 || std::memcmp(Head.constData(), "RIFF", 4) != 0 || std::memcmp(Head.constData() + 8, "WAVE", 4) != 0) {
        const auto read = [&](int64_t at, int64_t count) -> QByteArray {
            if (at + count <= Head.size()) return Head.mid(at, count);
            if (File) return File->seek(at) ? File->read(count) : QByteArray();
            return Wave.Data ? Wave.Data->mid(at, count) : QByteArray();
        };
        if (IsMpegAudio(read, Size)) return true;
        qCWarning(lcModel) << What << "is not read: it is neither a WAVE nor an MPEG audio sound";
        return false;
    }
    const TWaveLayout layout = WalkWaveChunks(Head, Size);
    const int64_t formatSize = layout.Valid ? Le32(Head.constData() + layout.FormatOffset - 4) : 0;
    if (!layout.Valid || layout.FormatOffset + formatSize > Head.size()) {
        qCWarning(lcModel) << What << "is damaged: its chunks hold no format and sound data";
        return false;
    }
    if (const QString refusal = FormatRefusal(layout, Head.mid(layout.FormatOffset, formatSize)); !refusal.isEmpty()) {
        qCWarning(lcModel).noquote() << What << "is not read:" << refusal;
        return false;
    }
    QByteArray head = QByteArrayLiteral("RIFF\0\0\0\0WAVEfmt \0\0\0\0");
    PutLe32(head.data() + 16, uint32_t(formatSize));
    head += Head.mid(layout.FormatOffset, formatSize);
    if (formatSize & 1) head += '\0';
    head += QByteArrayLiteral("data\0\0\0\0");
    const int64_t dataSize = std::min<int64_t>(layout.DataSize, 0xFFFFFFFFLL - head.size());
    PutLe32(head.data() + head.size() - 4, uint32_t(dataSize));
    PutLe32(head.data() + 4, uint32_t(head.size() - 8 + dataSize));
    Wave.Head = head;
    Wave.BodyOffset = layout.DataOffset;
    Wave.BodySize = dataSize;
    return true;
}

// Opens sound data in memory (which Memory points at) for reading; null, logged, when libsndfile cannot.
static SNDFILE* OpenSoundData(TMemoryWave& Memory, SF_INFO& Info)
{
    Info = SF_INFO{};
    if (!PrepareSoundData(Memory, *Memory.Data, Memory.Data->size(), QStringLiteral("sound data"))) return nullptr;
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &Info, &Memory);
    if (!file) qCWarning(lcModel) << "sound data of" << Memory.Data->size() << "bytes could not be read:" << sf_strerror(nullptr);
    return file;
}

uint32_t SoundDataPlayTime(const QByteArray& Data)
{
    TMemoryWave memory{&Data};
    SF_INFO info;
    SNDFILE* file = OpenSoundData(memory, info);
    return file ? PlayTimeOf(file, info) : 0;
}

uint32_t SoundFilePlayTime(const QString& FileName)
{
    SF_INFO info{};
    QFile source(FileName);
    if (source.open(QIODevice::ReadOnly)) {
        // A WAVE file is read through our own header as sound data in memory is.
        constexpr int64_t HeadLimit = 1 << 20;
        const QByteArray head = source.read(std::min<int64_t>(source.size(), HeadLimit));
        TMemoryWave wave{nullptr};
        wave.File = &source;
        if (!PrepareSoundData(wave, head, source.size(), FileName, &source)) return 0;
        if (!wave.Head.isEmpty()) {
            SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
            SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &wave);
            if (!file) qCWarning(lcModel) << "sound file could not be read:" << FileName << sf_strerror(nullptr);
            return file ? PlayTimeOf(file, info) : 0;
        }
    }
    SNDFILE* file = sf_open(QFile::encodeName(FileName).constData(), SFM_READ, &info);
    if (!file) {
        qCWarning(lcModel) << "sound file could not be read:" << FileName << sf_strerror(nullptr);
        return 0;
    }
    return PlayTimeOf(file, info);
}

bool DecodeSoundData(const QByteArray& Data, TPcmSound& Sound)
{
    Sound = TPcmSound();
    TMemoryWave memory{&Data};
    SF_INFO info;
    SNDFILE* file = OpenSoundData(memory, info);
    if (!file) return false;
    constexpr int64_t MaxBytes = MaxSoundDataBytes;
    const bool sane = info.channels > 0 && info.channels <= MaxSoundChannels && info.samplerate > 0 && info.frames >= 0 &&
                      info.frames <= MaxBytes / (2 * info.channels);
    if (!sane) {
        qCWarning(lcModel) << "sound data not decoded:" << info.channels << "channels," << info.samplerate << "Hz,"
                           << info.frames << "frames";
        sf_close(file);
        return false;
    }
    // The frame count of a compressed stream is an estimate: read in blocks until the end, the samples
    // costing what the data weighs (no coding the program reads unpacks one byte into more than
    // MaxSoundDecodeRatio bytes of samples).
    constexpr sf_count_t Block = 16384;
    const int64_t frameBytes = 2 * int64_t(info.channels);
    const int64_t most = std::min<int64_t>(MaxBytes, int64_t(Data.size()) * MaxSoundDecodeRatio + Block * frameBytes);
    for (;;) {
        const qsizetype at = Sound.Samples.size();
        if (at + Block * frameBytes > most) {
            qCWarning(lcModel) << "sound data of" << Data.size() << "bytes: decoding stops at" << at << "bytes of samples";
            break;
        }
        Sound.Samples.resize(at + Block * frameBytes);
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short*>(Sound.Samples.data() + at), Block);
        Sound.Samples.resize(at + std::max<sf_count_t>(got, 0) * frameBytes);
        if (got < Block) break;
    }
    sf_close(file);
    Sound.Channels = info.channels;
    Sound.SampleRate = info.samplerate;
    return true;
}

void MergeWaveFiles(const QStringList& Files, const QString& Target, bool Overwrite)
{
    struct TSource {
        QString Name;
        TWaveLayout Layout;
    };
    std::vector<TSource> sources;
    QStringList names;
    const bool extend = !Overwrite && QFileInfo::exists(Target);
    if (extend) names << Target;
    for (const QString& entry : Files) {
        const QString name = entry.trimmed();
        if (!name.isEmpty() && QFileInfo::exists(name)) names << name;
    }
    if (names.isEmpty()) throw EFOpenError(QStringLiteral("No wave file to merge into %1").arg(Target));

    int64_t total = 0;
    for (const QString& name : names) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, file.errorString()));
        TSource source{name, WalkWaveFile(file)};
        if (!source.Layout.Valid) throw EReadError(QStringLiteral("\"%1\" is not a wave file").arg(name));
        if (!sources.empty() && !source.Layout.SameFormat(sources.front().Layout))
            throw EReadError(QStringLiteral("\"%1\" has another wave format than \"%2\"").arg(name, sources.front().Name));
        total += source.Layout.DataSize;
        sources.push_back(std::move(source));
    }
    const TWaveLayout& first = sources.front().Layout;
    const int64_t fileSize = first.DataOffset + total + (total & 1);
    if (fileSize - 8 > int64_t(0xFFFFFFFFu))
        throw EWriteError(QStringLiteral("The merged wave would exceed 4 GB: %1").arg(Target));

    WriteFileAtomically(Target, [&](QIODevice& out) {
        QFile head(sources.front().Name);
        if (!head.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(head.fileName(), head.errorString()));
        QByteArray prefix = head.read(first.DataOffset);
        if (prefix.size() != first.DataOffset) throw EReadError(QStringLiteral("Stream read error: %1").arg(head.fileName()));
        PutLe32(prefix.data() + 4, uint32_t(fileSize - 8));
        PutLe32(prefix.data() + first.DataHeader + 4, uint32_t(total));
        if (out.write(prefix) != prefix.size()) throw EWriteError(QStringLiteral("Stream write error"));
        for (const TSource& source : sources) {
            QFile in(source.Name);
            if (!in.open(QIODevice::ReadOnly))
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(source.Name, in.errorString()));
            CopyRange(in, source.Layout.DataOffset, source.Layout.DataSize, out);
        }
        if (total & 1) out.write("\0", 1);
    });
}

TWaveWriter::~TWaveWriter()
{
    if (FFile) sf_close(FFile);
}

void TWaveWriter::Open(const QString& FileName, int Channels, int SampleRate, int BitsPerSample, const QString& Software)
{
    Close();
    int subtype = 0;
    switch (BitsPerSample) {
    case 8: subtype = SF_FORMAT_PCM_U8; break;
    case 16: subtype = SF_FORMAT_PCM_16; break;
    case 24: subtype = SF_FORMAT_PCM_24; break;
    case 32: subtype = SF_FORMAT_PCM_32; break;
    default: break;
    }
    if (!subtype || Channels < 1 || Channels > 8 || SampleRate < 1000 || SampleRate > 768000)
        throw EFCreateError(QStringLiteral("Cannot record %1 channels of %2-bit sound at %3 Hz")
                                .arg(Channels).arg(BitsPerSample).arg(SampleRate));
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = Channels;
    info.format = SF_FORMAT_WAV | subtype;
    FFile = sf_open(QFile::encodeName(FileName).constData(), SFM_WRITE, &info);
    if (!FFile) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, QString::fromLocal8Bit(sf_strerror(nullptr))));
    sf_set_string(FFile, SF_STR_SOFTWARE, Software.toUtf8().constData());
    FFrameBytes = Channels * BitsPerSample / 8;
    FBits = BitsPerSample;
    FDataSize = 0;
    FPending.clear();
}

void TWaveWriter::Write(const QByteArray& Pcm)
{
    if (!FFile) throw EWriteError(QStringLiteral("Stream write error"));
    FPending += Pcm;
    const qsizetype whole = FPending.size() - FPending.size() % FFrameBytes;
    if (whole == 0) return;
    // Raw bytes in the file's own layout; libsndfile still counts the frames and sets the sizes.
    if (sf_write_raw(FFile, FPending.constData(), whole) != whole)
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(QString::fromLocal8Bit(sf_strerror(FFile))));
    FDataSize += whole;
    FPending.remove(0, whole);
}

void TWaveWriter::Close()
{
    if (!FFile) return;
    sf_write_sync(FFile);
    sf_close(FFile);
    FFile = nullptr;
    FPending.clear();
}

TSoundPlayer& SoundPlayer()
{
    static TSoundPlayer player;
    return player;
}

TSoundPlayer SetSoundPlayer(TSoundPlayer Player)
{
    return std::exchange(SoundPlayer(), std::move(Player));
}

}  // namespace brs
