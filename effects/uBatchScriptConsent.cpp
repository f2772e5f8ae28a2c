#include "uBatchScriptConsent.h"

#include <algorithm>
#include <cstring>

namespace brs {

namespace {

constexpr qsizetype ShownChars = 400;

// The UTF-16 characters from Offset on, copied out byte by byte: at an odd offset they are not aligned for
// reading as 16-bit units in place.
QString Utf16At(const QByteArray& Bytes, qsizetype Offset)
{
    const qsizetype count = std::max<qsizetype>(0, (Bytes.size() - Offset) / 2);
    QString text(count, Qt::Uninitialized);
    if (count > 0) std::memcpy(text.data(), Bytes.constData() + Offset, size_t(count) * 2);
    return text;
}

// The design's texts as the component stream holds them: one byte a character, or UTF-16.
QString CodeAfterStart(const QByteArray& Design)
{
    const QString texts[] = {QString::fromLatin1(Design), Utf16At(Design, 0), Utf16At(Design, 1)};
    for (const QString& text : texts) {
        const qsizetype at = text.indexOf(QLatin1String("%code"), 0, Qt::CaseInsensitive);
        if (at >= 0) return text.mid(at, ShownChars);
    }
    return {};
}

// The first code block, up to its end.
QString FirstBlock(const QString& Code)
{
    const qsizetype end = Code.indexOf(QLatin1String("%/code"), 0, Qt::CaseInsensitive);
    return end >= 0 ? Code.left(end + 6) : Code;
}

}  // namespace

std::optional<TCarriedScript> FindCarriedScript(const QString& FileName, const QByteArray& Hash,
                                                const QByteArray& Design)
{
    const QString code = CodeAfterStart(Design);
    if (code.isEmpty()) return std::nullopt;
    return TCarriedScript{QStringLiteral("This batch file contains script code. Run it?"), FileName, Hash,
                          ShownScriptLines(FirstBlock(code))};
}

}  // namespace brs
