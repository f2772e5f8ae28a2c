#include "uBatchScriptConsent.h"

namespace brs {

namespace {

constexpr qsizetype ShownChars = 400;

// The design's texts as the component stream holds them: one byte a character, or UTF-16.
QString CodeAfterStart(const QByteArray& Design)
{
    const QString texts[] = {QString::fromLatin1(Design),
                             QString::fromUtf16(reinterpret_cast<const char16_t*>(Design.constData()), Design.size() / 2),
                             QString::fromUtf16(reinterpret_cast<const char16_t*>(Design.constData() + 1),
                                                (Design.size() - 1) / 2)};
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
