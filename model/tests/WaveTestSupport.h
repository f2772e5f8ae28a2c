// Wave files assembled by hand for the sound tests: the canonical 44-byte PCM form, and a recording with an
// INFO list chunk before its sound data; and the peers that read the waves we write (soxi, exiftool).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <cstdint>

namespace brs::test {

inline void AppendLe(QByteArray& Bytes, uint32_t Value, int Size)
{
    for (int i = 0; i < Size; ++i) Bytes.append(char((Value >> (8 * i)) & 0xFF));
}

// The 16-byte PCM format block.
inline QByteArray PcmFormat(uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    QByteArray f;
    const uint16_t align = uint16_t(Channels * Bits / 8);
    AppendLe(f, 1, 2);
    AppendLe(f, Channels, 2);
    AppendLe(f, Rate, 4);
    AppendLe(f, align * Rate, 4);
    AppendLe(f, align, 2);
    AppendLe(f, Bits, 2);
    return f;
}

inline QByteArray Chunk(const char* Id, const QByteArray& Payload)
{
    QByteArray c(Id, 4);
    AppendLe(c, uint32_t(Payload.size()), 4);
    c += Payload;
    if (Payload.size() & 1) c.append('\0');
    return c;
}

inline QByteArray Riff(const QByteArray& Chunks)
{
    QByteArray w("RIFF");
    AppendLe(w, uint32_t(Chunks.size() + 4), 4);
    return w + "WAVE" + Chunks;
}

// RIFF, "fmt " and "data" in 44 bytes, then Data.
inline QByteArray CanonicalWave(const QByteArray& Data, uint16_t Channels = 1, uint32_t Rate = 8000, uint16_t Bits = 8)
{
    return Riff(Chunk("fmt ", PcmFormat(Channels, Rate, Bits)) + Chunk("data", Data));
}

// A recording as our recorder writes it: an INFO list with the "ISFT" entry between format and data.
inline QByteArray RecordingWave(const QByteArray& Data, uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    const QByteArray info = QByteArray("INFO") + Chunk("ISFT", QByteArray("Brisval", 8));
    return Riff(Chunk("fmt ", PcmFormat(Channels, Rate, Bits)) + Chunk("LIST", info) + Chunk("data", Data));
}

// N bytes of a repeating ramp, so that misplaced bytes show.
inline QByteArray Ramp(int N, int Seed = 0)
{
    QByteArray b(N, '\0');
    for (int i = 0; i < N; ++i) b[i] = char((i * 7 + Seed) & 0xFF);
    return b;
}

// What soxi says of a file with one option (-s samples, -r rate, -c channels, -b bits ...).
inline QString Soxi(const QString& Option, const QString& File)
{
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {Option, File});
    // sox (scripts/packages.txt) must be installed: without it this test fails.
    EXPECT_TRUE(soxi.waitForStarted()) << "soxi is missing (Debian package sox)";
    EXPECT_TRUE(soxi.waitForFinished());
    EXPECT_EQ(soxi.exitCode(), 0) << soxi.readAllStandardError().toStdString();
    return QString::fromLatin1(soxi.readAllStandardOutput()).trimmed();
}

// The Software entry exiftool reads from a file.
inline QString ExifSoftware(const QString& File)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Software"), File});
    // libimage-exiftool-perl (scripts/packages.txt) must be installed: without it this test fails.
    EXPECT_TRUE(exiftool.waitForStarted()) << "exiftool is missing";
    EXPECT_TRUE(exiftool.waitForFinished());
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

}  // namespace brs::test
