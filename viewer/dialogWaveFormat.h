// The recording format dialog "Select Format": channels, sample size and sample rate as three radio groups,
// giving a PCM wave format. TWaveFormatChoice holds the dialog's logic, which tests drive without a window.
#pragma once

#include "uAudioDevices.h"

#include "foundation/gui/uCorvitForm.h"

#include <QByteArray>
#include <cstdint>

class QButtonGroup;
class QGroupBox;

namespace brs {

// The dialog's state: three indexes, set from a starting format and turned into a PCM format.
class TWaveFormatChoice {
public:
    static constexpr int Rates[] = {8000, 11025, 22050, 32000, 44100, 48000};
    // From a PCM format its channels, bits and rate; from anything else (or none) mono, 8 bits, 11025 Hz.
    void StartFrom(const TWaveFormatEx* Format);
    // The rate's entry: 0 for 8000 to 10099 Hz, 1 for 11000 to 21999, 2 for 22000 to 31999, 3 for 32000 to
    // 39999, 4 for 40000 to 44150, 5 for anything else.
    static int RateIndex(uint32_t Rate);
    // Clicking an entry.
    void SetChannelIndex(int Index) { FChannels = std::clamp(Index, 0, 1) + 1; }
    void SetSizeIndex(int Index) { FBits = (std::clamp(Index, 0, 1) + 1) * 8; }
    void SetRateIndex(int Index) { FRate = uint32_t(Rates[std::clamp(Index, 0, 5)]); }
    int ChannelIndex() const { return std::clamp(FChannels - 1, 0, 1); }
    // A 24-bit (or wider) wave selects "1&6 Bit".
    int SizeIndex() const { return std::clamp(FBits / 8 - 1, 0, 1); }
    int RateIndex() const { return RateIndex(FRate); }
    // PCM with the values started from or clicked (a starting rate between the entries is kept as it is):
    // block align = channels x bits / 8, average bytes per second = block align x rate.
    TWaveFormatEx Format() const;

private:
    int FChannels = 1;
    int FBits = 8;
    uint32_t FRate = 11025;
};

class TdlgWaveFormat : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgWaveFormat(QWidget* Owner = nullptr);
    // The wave to start from (none: mono, 8 bits, 11025 Hz); the radio groups show it.
    void SetWave(const TWaveFormatEx* Format);
    // Filled when the dialog hides (OK or Cancel).
    const TWaveFormatEx& WaveFormatEx() const { return FWaveFormatEx; }
    const TWaveFormatChoice& Choice() const { return FChoice; }

    QButtonGroup* rgChannels;
    QButtonGroup* rgSampleSize;
    QButtonGroup* rgSampleRate;

protected:
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowChoice();
    TWaveFormatChoice FChoice;
    TWaveFormatEx FWaveFormatEx;  // zero-filled until the dialog hides
};

}  // namespace brs
