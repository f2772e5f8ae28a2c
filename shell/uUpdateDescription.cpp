/*
 * Reads the small INI text of a published version, orders version texts and builds the address
 * such a text is fetched from. The parser goes line by line, collects the known keys in optional
 * slots and checks them only after the last line, so their order does not matter. The version and
 * address tests used there also guard the comparison and the address building, which keeps one
 * rule for all of them.
 */
#include "uUpdateDescription.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace brs {

bool IsVersionText(const QString& Version)
{
    // Nine digits at most keep each number well inside a qlonglong, so the conversions in
    // CompareVersions cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return pattern.match(Version).hasMatch();
}

int CompareVersions(const QString& A, const QString& B)
{
    if (!IsVersionText(A) || !IsVersionText(B)) return 0;
    const QStringList a = A.split(QLatin1Char('.'));
    const QStringList b = B.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qlonglong x = i < a.size() ? a[i].toLongLong() : 0;
        const qlonglong y = i < b.size() ? b[i].toLongLong() : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<TUpdateDescription> ParseUpdateDescription(const QByteArray& Bytes, QString* Error)
{
    const auto fail = [Error](const char* Why) -> std::optional<TUpdateDescription> {
        if (Error) *Error = QString::fromUtf8(Why);
        return std::nullopt;
    };
    const QString text = QString::fromUtf8(Bytes);
    bool inUpdate = false;
    std::optional<QString> signature, version, page;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();  // also drops the CR of a CR LF line end
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return fail("The update description is damaged.");
            // Spaces inside the brackets are dropped, so "[ Update ]" counts too. Any other
            // section switches the flag off until the next "[update]".
            inUpdate = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("update"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Checked before the section is looked at: a line without "=" or without a name before it
        // rejects the text even in a foreign section.
        if (equals <= 0) return fail("The update description is damaged.");
        if (!inUpdate) continue;
        const QString name = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        std::optional<QString>* slot = name == QLatin1String("signature") ? &signature
                                       : name == QLatin1String("version") ? &version
                                       : name == QLatin1String("page")    ? &page
                                                                          : nullptr;
        // Unknown names are skipped, so a description may carry further keys.
        if (!slot) continue;
        // An empty value fills the slot as well, so "page=" followed by a second "page" line is
        // refused.
        if (slot->has_value()) return fail("The update description is damaged.");
        *slot = value;
    }
    if (!signature || *signature != QLatin1String(UpdateSignature))
        return fail("The update description does not belong to this program.");
    if (!version || !IsVersionText(*version)) return fail("The update description holds no valid version.");
    const QUrl url(page.value_or(QString()), QUrl::StrictMode);
    if (!page || !IsHttpsAddress(url)) return fail("The update description holds no valid download page.");
    return TUpdateDescription{*version, url};
}

// Also gives an empty address for an empty Version, or when Base has a query or fragment, which
// setPath would leave standing behind the file name.
QUrl UpdateDescriptionUrl(const QString& Base, const QString& Version)
{
    QUrl url(Base.trimmed(), QUrl::StrictMode);
    if (!IsHttpsAddress(url) || url.hasQuery() || url.hasFragment() || Version.isEmpty()) return QUrl();
    // Trailing slashes go first, so the paths "/app" and "/app/" both lead to
    // "/app/Update/UpdateInfo1_3_0.INF" for 1.3.0.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QLatin1String("/Update/UpdateInfo") + QString(Version).replace(QLatin1Char('.'), QLatin1Char('_')) +
                QLatin1String(".INF"));
    return url;
}

bool IsHttpsAddress(const QUrl& Url)
{
    return Url.isValid() && Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !Url.host().isEmpty();
}

}  // namespace brs
