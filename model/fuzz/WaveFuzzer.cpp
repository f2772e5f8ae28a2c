// libFuzzer target for WAV data (built with -DBRS_FUZZ=ON): the chunk walk, whose layout must lie inside the
// bytes, the play time of the bytes as sound data in memory, and their decoding to 16-bit PCM.
// Run: scripts/fuzz.sh 60 brs_fuzz_wave
#include "model/uWaveFiles.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const brs::TWaveLayout layout = brs::WalkWaveChunks(bytes);
    if (layout.Valid) {
        if (layout.DataOffset < 12 || layout.DataSize < 0 || layout.DataOffset + layout.DataSize > bytes.size())
            std::abort();  // the sound data must lie inside the bytes
        if (layout.FormatOffset + 16 > bytes.size()) std::abort();
    }
    (void)brs::SoundDataPlayTime(bytes);
    brs::TPcmSound sound;
    if (brs::DecodeSoundData(bytes, sound) && sound.Samples.size() % (2 * sound.Channels) != 0)
        std::abort();  // whole frames only
    return 0;
}
