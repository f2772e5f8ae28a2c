// The recording format dialog: the entries a starting wave selects, the PCM format the dialog gives, and its
// window driven by clicks (offscreen).
#include "viewer/dialogWaveFormat.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTest>
#include <gtest/gtest.h>

namespace brs::test {
namespace {

TWaveFormatEx Wave(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    TWaveFormatEx f;
    f.FormatTag = Tag;
    f.Channels = Channels;
    f.SamplesPerSec = Rate;
    f.BitsPerSample = Bits;
    return f;
}

TEST(WaveFormatChoice, AStartingWaveSelectsItsEntries)
{
    struct TCase {
        TWaveFormatEx Start;
        int Channel, Size, Rate;
    } cases[] = {
        {Wave(1, 2, 44100, 16), 1, 1, 4},
        {Wave(1, 1, 44150, 8), 0, 0, 4},   // still the 44100 entry
        {Wave(1, 1, 44151, 8), 0, 0, 5},   // the 48000 entry
        {Wave(1, 1, 8000, 8), 0, 0, 0},
        {Wave(1, 1, 10099, 8), 0, 0, 0},
        {Wave(1, 1, 10100, 8), 0, 0, 5},   // between the entries: the last
        {Wave(1, 1, 11000, 8), 0, 0, 1},
        {Wave(1, 1, 21999, 8), 0, 0, 1},
        {Wave(1, 1, 22000, 8), 0, 0, 2},
        {Wave(1, 1, 39999, 8), 0, 0, 3},
        {Wave(1, 1, 40000, 8), 0, 0, 4},
        {Wave(1, 2, 96000, 24), 1, 1, 5},  // 24 bits: the 16-bit entry
        {Wave(2, 2, 44100, 16), 0, 0, 1},  // not PCM: mono, 8 bits, 11025 Hz
        {Wave(0xFFFE, 2, 48000, 16), 0, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Start.SamplesPerSec);
        TWaveFormatChoice choice;
        choice.StartFrom(&c.Start);
        EXPECT_EQ(choice.ChannelIndex(), c.Channel);
        EXPECT_EQ(choice.SizeIndex(), c.Size);
        EXPECT_EQ(choice.RateIndex(), c.Rate);
    }
}

TEST(WaveFormatChoice, ClicksGiveAPcmFormatOfEighteenBytes)
{
    TWaveFormatChoice choice;
    choice.StartFrom(nullptr);
    EXPECT_EQ(choice.Format().Bytes().toHex(' '),
              QByteArray("01 00 01 00 11 2b 00 00 11 2b 00 00 01 00 08 00 00 00"));  // mono 8 bit 11025 Hz
    choice.SetChannelIndex(1);
    choice.SetSizeIndex(1);
    choice.SetRateIndex(5);
    // stereo, 16 bit, 48000 Hz: block align 4, 192000 bytes a second
    EXPECT_EQ(choice.Format().Bytes().toHex(' '),
              QByteArray("01 00 02 00 80 bb 00 00 00 ee 02 00 04 00 10 00 00 00"));
}

TEST(WaveFormatDialog, ShowsTheStartingWaveAndFillsItsFormatWhenHidden)
{
    TdlgWaveFormat dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Format");
    EXPECT_EQ(dialog.WaveFormatEx(), TWaveFormatEx{});  // zero-filled until it hides
    const TWaveFormatEx start = Wave(1, 2, 44100, 16);
    dialog.SetWave(&start);
    EXPECT_TRUE(dialog.rgChannels->button(1)->isChecked());
    EXPECT_TRUE(dialog.rgSampleSize->button(1)->isChecked());
    EXPECT_TRUE(dialog.rgSampleRate->button(4)->isChecked());
    EXPECT_EQ(dialog.rgSampleRate->button(4)->text(), "&44100 Hz");
    dialog.show();
    QTest::mouseClick(dialog.rgChannels->button(0), Qt::LeftButton);
    QTest::mouseClick(dialog.rgSampleRate->button(2), Qt::LeftButton);
    dialog.hide();
    const TWaveFormatEx& f = dialog.WaveFormatEx();
    EXPECT_EQ(f.Channels, 1);
    EXPECT_EQ(f.BitsPerSample, 16);
    EXPECT_EQ(f.SamplesPerSec, 22050u);
    EXPECT_EQ(f.BlockAlign, 2);
    EXPECT_EQ(f.AvgBytesPerSec, 44100u);
}

}  // namespace
}  // namespace brs::test
