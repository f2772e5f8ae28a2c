#include "uBatchScriptConsent.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"

#include <QCryptographicHash>
#include <QFile>

namespace brs {

namespace {

const QString ConsentSection = QStringLiteral("Scripting");
const QString ConsentName = QStringLiteral("TrustedBatchFiles");
constexpr int ShownLines = 5;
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

QString FirstLinesOf(const QString& Code)
{
    QString shown = Code;
    const qsizetype end = shown.indexOf(QLatin1String("%/code"), 0, Qt::CaseInsensitive);
    if (end >= 0) shown.truncate(end + 6);
    for (QChar& c : shown)
        if (c.unicode() < 32 && c != u'\n') c = u' ';
    return shown.split(u'\n').mid(0, ShownLines).join(u'\n');
}

QByteArray FileHash(const QString& FileName)
{
    QFile file(FileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    return hash.result().toHex();
}

QStringList TrustedHashes()
{
    return ReadFromRegistry(ConsentSection, ConsentName, QString()).ToString().split(u';', Qt::SkipEmptyParts);
}

}  // namespace

std::optional<TCarriedScript> FindCarriedScript(const QString& FileName, const QByteArray& Design)
{
    const QString code = CodeAfterStart(Design);
    if (code.isEmpty()) return std::nullopt;
    return TCarriedScript{FileName, FileHash(FileName), FirstLinesOf(code)};
}

bool AgreeToCarriedScript(const TCarriedScript& Script)
{
    // A file whose bytes could not be hashed is asked about every time.
    if (!Script.Hash.isEmpty() && TrustedHashes().contains(QString::fromLatin1(Script.Hash))) return true;
    const QString question = QStringLiteral("This batch file contains script code. Run it?\n\n%1\n\n%2")
                                 .arg(Script.FileName, Script.FirstLines);
    if (Ask(question, {mbYes, mbNo}, mtWarning) != mrYes) return false;
    if (!Script.Hash.isEmpty()) {
        QStringList trusted = TrustedHashes();
        trusted << QString::fromLatin1(Script.Hash);
        WriteToRegistry(ConsentSection, ConsentName, trusted.join(u';'));
    }
    return true;
}

}  // namespace brs
