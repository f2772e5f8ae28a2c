// The translation catalogues: GNU gettext .mo files (built by msgfmt from the .po sources) read by our own
// reader, and the translation instance that holds the current language and its catalogues. Looking up a
// text depends on no process locale or environment variable, so switching languages changes nothing
// process-wide and any thread may look texts up.
#pragma once

#include "PluralForms.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace brs {

// The format specifiers of a text as a sorted set of canonical forms: "%s", "%d", "%1:s", "%*.*f" give
// the argument each consumes with its type ("0:s", "1:d", "1:s", "2:*", "3:*", "4:f"), and "%1" placeholders
// give "%1". "%%" and a "%" that starts no specifier give nothing.
QStringList FormatSpecifiers(const QString& text);

// One message catalogue: the translations of one .mo file, the forms of its counting texts and the plural
// rule of its header that picks among them. Translations whose format specifiers differ from their
// original's are dropped at loading, so a catalogue text can never feed a format routine arguments it does
// not expect.
class TMoCatalogue {
public:
    // Raise EReadError naming what is wrong when the data is no valid catalogue.
    static std::shared_ptr<const TMoCatalogue> LoadFromBytes(const QByteArray& bytes);
    static std::shared_ptr<const TMoCatalogue> LoadFromFile(const QString& fileName);

    std::optional<QString> Find(const QString& text) const;
    // The form of the counting text (keyed by its singular original) that the plural rule picks for n.
    std::optional<QString> FindPlural(const QString& singular, unsigned long long n) const;
    const TPluralRule& PluralRule() const { return FPluralRule; }
    // Why the header's plural rule was not read (the English rule serves), or empty.
    const QString& PluralRuleError() const { return FPluralRuleError; }
    int Count() const { return static_cast<int>(FTranslations.size()); }
    // The originals whose translation was dropped for mismatching format specifiers.
    const QStringList& Rejected() const { return FRejected; }

private:
    // Keeps the forms when each has the specifiers of the singular or the plural original.
    void AddPlural(const QString& singular, const QString& plural, const QString& translations);

    QHash<QString, QString> FTranslations;
    QHash<QString, QStringList> FPlurals;
    TPluralRule FPluralRule;
    QString FPluralRuleError;
    QStringList FRejected;
};

// The current language and its catalogues, found as <folder>/<language>/LC_MESSAGES/<domain>.mo.
// A language "de_AT" falls back to "de". The language "__none" (and none at all) translates nothing.
class TGettextInstance {
public:
    static constexpr const char* DefaultDomain = "default";
    static constexpr const char* NoLanguage = "__none";

    explicit TGettextInstance(QString folder = QString());
    void BindTextDomainFolder(const QString& folder);
    QString TextDomainFolder() const;
    void UseLanguage(const QString& code);
    QString GetCurrentLanguage() const;
    // The languages that have a catalogue for the domain, sorted.
    QStringList GetListOfLanguages(const QString& domain = QLatin1String(DefaultDomain)) const;
    QString dgettext(const QString& domain, const QString& text) const;
    QString gettext(const QString& text) const { return dgettext(QLatin1String(DefaultDomain), text); }
    // The counting text for n: the catalogue's form its plural rule picks; without a counting entry the
    // translation of singular for 1 and of plural for every other number.
    QString dngettext(const QString& domain, const QString& singular, const QString& plural, unsigned long long n) const;
    QString ngettext(const QString& singular, const QString& plural, unsigned long long n) const
    {
        return dngettext(QLatin1String(DefaultDomain), singular, plural, n);
    }

private:
    std::shared_ptr<const TMoCatalogue> Catalogue(const QString& domain) const;

    mutable std::mutex FLock;
    QString FFolder;
    QString FLanguage;
    mutable std::map<QString, std::shared_ptr<const TMoCatalogue>> FCatalogues;  // per domain; null: none
};

}  // namespace brs
