/*
 * Reads the first bytes of a file to find its page or frame count and its bits per sample, and
 * puts into words what exceeds one page or 8 bits. The format is recognised by content: TIFF
 * directories are walked here, a PNG gives its depth from the header, and GIF frames are counted
 * by Qt. Nothing is kept between calls, and the file is only read.
 */
#include "uSaveLoss.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"
#include "foundation/settings/omPublic_translate.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QtEndian>
#include <algorithm>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// Pages beyond this are not counted (a chain of page offsets may loop or run on).
constexpr int MaxPagesCounted = 100000;

bool ReadExactly(QFile& File, qint64 Offset, char* Data, qint64 Size)
{
    return File.seek(Offset) && File.read(Data, Size) == Size;
}

// A TIFF file's pages (its chain of image directories) and the first page's bits per sample.
TFileContent ReadTiff(QFile& File, bool BigEndian)
{
    auto u16 = [BigEndian](const char* p) {
        return BigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    };
    auto u32 = [BigEndian](const char* p) {
        return BigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    TFileContent content;
    // Counted up from zero as directories are read; a file whose first directory cannot be read is
    // set to one page at the end.
    content.Pages = 0;
    char header[8];
    if (!ReadExactly(File, 0, header, 8)) return {};
    quint32 offset = u32(header + 4);
    QSet<quint32> seen;
    while (offset != 0 && !seen.contains(offset) && content.Pages < MaxPagesCounted) {
        seen.insert(offset);
        char count[2];
        if (!ReadExactly(File, offset, count, 2)) break;
        const int entries = u16(count);
        // Twelve bytes an entry plus the four-byte offset of the next directory: 2 entries make 28
        // bytes, with that offset at byte 24.
        QByteArray directory(entries * 12 + 4, '\0');
        if (!ReadExactly(File, offset + 2, directory.data(), directory.size())) break;
        ++content.Pages;
        if (content.Pages == 1) {
            for (int i = 0; i < entries; ++i) {
                const char* entry = directory.constData() + i * 12;
                if (u16(entry) != 258) continue;  // BitsPerSample: SHORTs, inline when they fit in four bytes
                const quint32 values = u32(entry + 4);
                char first[2];
                // Three samples, as in RGB, take six bytes, so the field then holds the offset of
                // the values; only the first sample's depth is read.
                if (values <= 2)
                    content.BitsPerSample = u16(entry + 8);
                else if (ReadExactly(File, u32(entry + 8), first, 2))
                    content.BitsPerSample = u16(first);
            }
        }
        offset = u32(directory.constData() + entries * 12);
    }
    if (content.Pages == 0) content.Pages = 1;
    return content;
}

}  // namespace

TFileContent ReadFileContent(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArray("II*\0", 4))) return ReadTiff(file, false);
    if (head.startsWith(QByteArray("MM\0*", 4))) return ReadTiff(file, true);
    TFileContent content;
    // The depth follows the signature (8 bytes), chunk length and type (8), width and height (8),
    // so it is byte 24 and 25 bytes are needed.
    if (head.startsWith("\x89PNG\r\n\x1a\n") && head.size() >= 25 && head.mid(12, 4) == "IHDR")
        content.BitsPerSample = quint8(head[24]);
    else if (head.startsWith("GIF8")) {
        file.close();
        QImageReader reader(FileName, "gif");
        // A count of zero or below, when Qt cannot tell, becomes one frame.
        content.Pages = std::max(1, reader.imageCount());
    }
    return content;
}

// A three-page TIFF with 16-bit samples gives "3 pages and 16-bit samples" before translation;
// with nothing to report the result is empty.
QString LostBySavingOver(const QString& FileName)
{
    const TFileContent content = ReadFileContent(FileName);
    QStringList lost;
    if (content.Pages > 1) {
        const bool gif = FileName.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
        lost << Format(gif ? Tr("%d frames") : Tr("%d pages"), {content.Pages});
    }
    if (content.BitsPerSample > 8) lost << Format(Tr("%d-bit samples"), {content.BitsPerSample});
    return lost.join(QLatin1Char(' ') + Tr("and") + QLatin1Char(' '));
}

}  // namespace brs
