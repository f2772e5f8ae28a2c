/*
 * Reads binary message catalogues and answers text lookups from them. TGettextInstance finds the
 * catalogue of a domain for the current language, loads it on first use through TMoCatalogue and
 * keeps the outcome until the folder or the language changes. Loading reads the tables through
 * TMoReader, which checks offsets against the data's size, and compares FormatSpecifiers of
 * original and translation to drop mismatches. The mutex guards the folder, the language and the
 * cache; a loaded catalogue is constant and shared by pointer, so the lookup in it runs outside
 * the lock.
 */
#include "Gettext.h"

#include "foundation/base/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

namespace brs {

namespace {

constexpr qint64 MaxCatalogueSize = 64 * 1024 * 1024;
constexpr quint32 MoMagic = 0x950412de;
constexpr quint32 MoMagicSwapped = 0xde120495;

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads one Delphi-style specifier at text[i] (just after the "%"): [index ":"] ["-"] [width] ["." prec]
// type. Appends what it consumes and answers the index after it, or -1 when no specifier starts there.
qsizetype ReadFormatSpecifier(const QString& text, qsizetype i, int& next, QStringList& out)
{
    // What is read goes to found and argument first and reaches out and next only at the end. A
    // failed attempt such as "%*z" thus leaves the caller's list and numbering as they were.
    QStringList found;
    int argument = next;
    auto digits = [&](qsizetype& at) {
        const qsizetype from = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        return at > from;
    };
    // A star takes its number from the arguments, so it uses up an index before the value does:
    // "%*.*f" with next at 0 gives "0:*", "1:*" and "2:f", and next becomes 3.
    auto widthOrStar = [&](qsizetype& at) {
        if (at < text.size() && text[at] == QLatin1Char('*')) {
            found << QStringLiteral("%1:*").arg(argument++);
            ++at;
        } else {
            digits(at);
        }
    };
    qsizetype at = i;
    const qsizetype indexStart = at;
    // Digits are an argument index only when a colon follows; otherwise the reader goes back and
    // takes them as the width. "%1:s" sets argument to 1, while "%10s" keeps the running index.
    if (digits(at) && at < text.size() && text[at] == QLatin1Char(':'))
        argument = text.mid(indexStart, at - indexStart).toInt(), ++at;
    else
        at = indexStart;
    if (at < text.size() && text[at] == QLatin1Char('-'))
        ++at;
    widthOrStar(at);
    if (at < text.size() && text[at] == QLatin1Char('.')) {
        ++at;
        widthOrStar(at);
    }
    if (at >= text.size() || !QStringLiteral("dusefgnmpx").contains(text[at].toLower()))
        return -1;
    // The type is lowered so that "%D" and "%d" compare equal. Numbering goes on from an explicit
    // index: "%1:s %s" gives "1:s" and "2:s".
    found << QStringLiteral("%1:%2").arg(argument++).arg(text[at].toLower());
    out << found;
    next = argument;
    return at + 1;
}

}  // namespace

QStringList FormatSpecifiers(const QString& text)
{
    QStringList result;
    int next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%') || i + 1 >= text.size())
            continue;
        // Both signs are passed at once, or the second one of "%%d" would be read as the start of
        // "%d".
        if (text[i + 1] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        const qsizetype after = ReadFormatSpecifier(text, i + 1, next, result);
        if (after > 0) {
            i = after - 1;
            continue;
        }
        // No type letter followed, so digits here are a numbered placeholder: in "%1 of %2" the 1
        // was tried as a width, then a blank stood where the type should be. "%1d" never gets
        // here, as it reads as a "d" of width 1.
        qsizetype at = i + 1;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        if (at > i + 1) {
            result << QLatin1Char('%') + QString::number(text.mid(i + 1, at - i - 1).toInt());
            i = at - 1;
        }
    }
    // Sorted and without duplicates, the lists compare equal when a translation reorders or
    // repeats arguments: "%1:s %0:s" matches "%s %s".
    result.sort();
    result.removeDuplicates();
    return result;
}

namespace {

// Reads the tables of a catalogue held in memory. ReadHeader must run first, as it sets the byte
// order that Word applies and the count and offsets the callers pass on. The bytes are held by
// reference and must outlive the reader.
class TMoReader {
public:
    explicit TMoReader(const QByteArray& bytes) : FBytes(bytes) {}

    quint32 Word(qint64 offset) const
    {
        // The offset has 64 bits, so a 32-bit table offset plus 8 bytes per entry cannot wrap
        // round and slip past this check.
        if (offset < 0 || offset + 4 > FBytes.size())
            Fail(QStringLiteral("a table lies outside the file"));
        const quint32 w = qFromLittleEndian<quint32>(FBytes.constData() + offset);
        return FSwapped ? qbswap(w) : w;
    }

    // The whole string of a table entry: a plural entry's forms are separated by NULs.
    QByteArray Whole(qint64 tableOffset, quint32 index) const
    {
        const qint64 entry = tableOffset + qint64(index) * 8;
        const qint64 length = Word(entry), offset = Word(entry + 4);
        // The bound is strict because the format puts a NUL after each string that its length
        // leaves out. In 100 bytes, a string at 90 may have length 9 but not 10.
        if (offset + length >= FBytes.size())
            Fail(QStringLiteral("a string lies outside the file"));
        return FBytes.mid(offset, length);
    }

    // The string of a table entry up to its first NUL (the singular form).
    QByteArray String(qint64 tableOffset, quint32 index) const
    {
        const QByteArray s = Whole(tableOffset, index);
        const qsizetype nul = s.indexOf('\0');
        return nul < 0 ? s : s.left(nul);
    }

    void ReadHeader()
    {
        // The header is seven words of 4 bytes; the five read below lie within it.
        if (FBytes.size() < 28)
            Fail(QStringLiteral("the file is too short"));
        // Read without Word, since the byte order is known only once this value has been compared.
        // FSwapped must be set before the first call of Word below.
        const quint32 magic = qFromLittleEndian<quint32>(FBytes.constData());
        if (magic != MoMagic && magic != MoMagicSwapped)
            Fail(QStringLiteral("the file is no message catalogue"));
        FSwapped = magic == MoMagicSwapped;
        // The upper 16 bits are the major revision: 0 and 1 are read, with whatever minor
        // revision.
        if ((Word(4) >> 16) > 1)
            Fail(QStringLiteral("the catalogue's revision is not supported"));
        Count = Word(8);
        Originals = Word(12);
        Translations = Word(16);
        // A table takes 8 bytes per string, so a higher count cannot be true. Refusing it here
        // also bounds the loops over the entries by the size of the data.
        if (qint64(Count) * 8 > FBytes.size())
            Fail(QStringLiteral("the string count exceeds the file"));
    }

    [[noreturn]] static void Fail(const QString& why) { throw EReadError(why); }

    quint32 Count = 0;
    qint64 Originals = 0, Translations = 0;

private:
    const QByteArray& FBytes;
    bool FSwapped = false;
};

QByteArray CharsetOf(const QByteArray& header)
{
    // Latin-1 maps each byte to one character, so the header can be searched before its own
    // encoding is known.
    static const QRegularExpression re(QStringLiteral("charset=([A-Za-z0-9_.:-]+)"));
    const auto match = re.match(QString::fromLatin1(header));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArrayLiteral("UTF-8");
}

QString Decode(QStringDecoder& decoder, const QByteArray& bytes)
{
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

}  // namespace

std::shared_ptr<const TMoCatalogue> TMoCatalogue::LoadFromBytes(const QByteArray& bytes)
{
    TMoReader reader(bytes);
    reader.ReadHeader();
    auto catalogue = std::make_shared<TMoCatalogue>();
    // The header is the translation of the empty original. It is looked for in a pass of its own
    // because its charset is needed to decode every other entry. Without one, UTF-8 and the
    // default plural rule serve; of several, the last counts.
    QByteArray header;
    for (quint32 i = 0; i < reader.Count; ++i)
        if (reader.String(reader.Originals, i).isEmpty())
            header = reader.String(reader.Translations, i);
    QStringDecoder decoder(CharsetOf(header).constData());
    try {
        catalogue->FPluralRule = TPluralRule::FromHeader(QString::fromLatin1(header));
    } catch (const EReadError& e) {
        // The texts stay usable; counting texts take the English forms.
        catalogue->FPluralRuleError = e.Message();
    }
    for (quint32 i = 0; i < reader.Count; ++i) {
        const QByteArray original = reader.String(reader.Originals, i);
        const QByteArray translation = reader.String(reader.Translations, i);
        if (original.isEmpty() || translation.isEmpty() || original.contains('\x04'))
            continue;  // the header, an untranslated entry, an entry with a context
        const QString key = Decode(decoder, original);
        const QString text = Decode(decoder, translation);
        if (FormatSpecifiers(key) != FormatSpecifiers(text))
            catalogue->FRejected << key;
        else
            catalogue->FTranslations.insert(key, text);
        // A counting entry's original is the singular, a NUL and the plural, hence two parts. It
        // is offered to AddPlural even if the singular was rejected above: for "One file" and "%d
        // files", a first form with "%d" fails there but matches the plural.
        const QList<QByteArray> originals = reader.Whole(reader.Originals, i).split('\0');
        if (originals.size() == 2)
            catalogue->AddPlural(key, Decode(decoder, originals[1]), Decode(decoder, reader.Whole(reader.Translations, i)));
    }
    return catalogue;
}

std::shared_ptr<const TMoCatalogue> TMoCatalogue::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open the catalogue %1: %2").arg(fileName, file.errorString()));
    if (file.size() > MaxCatalogueSize)
        throw EReadError(QStringLiteral("The catalogue %1 is too large").arg(fileName));
    try {
        return LoadFromBytes(file.read(MaxCatalogueSize));
    } catch (const EReadError& e) {
        // The reader's errors do not know the file, so its name is added here. The two errors
        // above already carry it and are raised outside this try.
        throw EReadError(QStringLiteral("Invalid catalogue %1: %2").arg(fileName, e.Message()));
    }
}

void TMoCatalogue::AddPlural(const QString& singular, const QString& plural, const QString& translations)
{
    const QStringList forms = translations.split(QChar(0));
    const QStringList singularSpecifiers = FormatSpecifiers(singular), pluralSpecifiers = FormatSpecifiers(plural);
    for (const QString& form : forms) {
        const QStringList specifiers = FormatSpecifiers(form);
        // A form may match the singular, which often spells out its number instead of taking an
        // argument. One bad form drops the whole entry, since FindPlural picks by position and a
        // gap would shift the later forms.
        if (form.isEmpty() || (specifiers != pluralSpecifiers && specifiers != singularSpecifiers)) {
            FRejected << plural;
            return;
        }
    }
    FPlurals.insert(singular, forms);
}

std::optional<QString> TMoCatalogue::FindPlural(const QString& singular, unsigned long long n) const
{
    const auto it = FPlurals.constFind(singular);
    if (it == FPlurals.constEnd())
        return std::nullopt;
    const int form = FPluralRule.FormOf(n);
    // The rule may count more forms than this entry has: with nplurals=3 and two forms, form 2 has
    // no text, and dngettext falls back to a plain lookup.
    if (form >= it->size())
        return std::nullopt;
    return it->at(form);
}

std::optional<QString> TMoCatalogue::Find(const QString& text) const
{
    const auto it = FTranslations.constFind(text);
    if (it == FTranslations.constEnd())
        return std::nullopt;
    return *it;
}

namespace {

// A language code or domain is one plain path component ("de", "pt_BR", "sr@latin", "default").
bool IsSafeName(const QString& name)
{
    // No slash matches and the first character may not be a dot, so ".." and "a/b" are refused.
    // CatalogueFile joins these names into a path as they are.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_@-][A-Za-z0-9_@.-]*$"));
    return re.match(name).hasMatch();
}

// "de_AT.UTF-8" tries "de_AT" and then "de".
QStringList LanguageCandidates(const QString& code)
{
    QString base = code;
    // "pt-BR" becomes "pt_BR" to match the folder names and is followed by "pt"; "sr@latin" is
    // followed by "sr".
    base.replace(QLatin1Char('-'), QLatin1Char('_'));
    base = base.section(QLatin1Char('.'), 0, 0);
    QStringList result{base};
    const QString language = base.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (language != base)
        result << language;
    return result;
}

QString CatalogueFile(const QString& folder, const QString& language, const QString& domain)
{
    return folder + QLatin1Char('/') + language + QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo");
}

}  // namespace

TGettextInstance::TGettextInstance(QString folder) : FFolder(std::move(folder)) {}

void TGettextInstance::BindTextDomainFolder(const QString& folder)
{
    std::lock_guard guard(FLock);
    FFolder = folder;
    FCatalogues.clear();
}

QString TGettextInstance::TextDomainFolder() const
{
    std::lock_guard guard(FLock);
    return FFolder;
}

void TGettextInstance::UseLanguage(const QString& code)
{
    std::lock_guard guard(FLock);
    FLanguage = code;
    // The cache is keyed by domain alone, so the old language's catalogues must go under the same
    // lock that changes the language. Pointers already handed out keep theirs alive.
    FCatalogues.clear();
}

QString TGettextInstance::GetCurrentLanguage() const
{
    std::lock_guard guard(FLock);
    return FLanguage;
}

QStringList TGettextInstance::GetListOfLanguages(const QString& domain) const
{
    // The folder is copied under the lock and the disk is then read without it, so lookups do not
    // wait for the listing.
    const QString folder = TextDomainFolder();
    QStringList result;
    if (folder.isEmpty() || !IsSafeName(domain))
        return result;
    for (const QString& language : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (IsSafeName(language) && QFile::exists(CatalogueFile(folder, language, domain)))
            result << language;
    return result;
}

std::shared_ptr<const TMoCatalogue> TGettextInstance::Catalogue(const QString& domain) const
{
    // Held while the file loads too, so threads asking for the same new domain load it once; the
    // others wait.
    std::lock_guard guard(FLock);
    const auto known = FCatalogues.find(domain);
    if (known != FCatalogues.end())
        return known->second;
    std::shared_ptr<const TMoCatalogue> catalogue;
    const bool off = FLanguage.isEmpty() || FLanguage == QLatin1String(NoLanguage);
    if (!off && !FFolder.isEmpty() && IsSafeName(FLanguage) && IsSafeName(domain)) {
        for (const QString& language : LanguageCandidates(FLanguage)) {
            const QString file = CatalogueFile(FFolder, language, domain);
            if (!QFile::exists(file))
                continue;
            try {
                catalogue = TMoCatalogue::LoadFromFile(file);
            } catch (const EReadError& e) {
                qWarning("%s", qUtf8Printable(e.Message()));  // texts stay untranslated
            }
            // The first file that exists ends the search, even if it failed to load: a damaged
            // "de_AT" is not replaced by "de".
            break;
        }
    }
    // A null is kept as well, so a missing or damaged catalogue is neither searched for nor warned
    // about at each lookup.
    FCatalogues[domain] = catalogue;
    return catalogue;
}

QString TGettextInstance::dngettext(const QString& domain, const QString& singular, const QString& plural,
                                    unsigned long long n) const
{
    const auto catalogue = Catalogue(domain.isEmpty() ? QLatin1String(DefaultDomain) : domain);
    if (catalogue)
        if (const auto form = catalogue->FindPlural(singular, n))
            return *form;
    // Loading files a counting entry under its singular only, so the plural is translated here
    // just when it has an entry of its own.
    return dgettext(domain, n == 1 ? singular : plural);
}

QString TGettextInstance::dgettext(const QString& domain, const QString& text) const
{
    if (text.isEmpty())
        return text;  // the empty original is the catalogue's header, never a translation
    const auto catalogue = Catalogue(domain.isEmpty() ? QLatin1String(DefaultDomain) : domain);
    if (!catalogue)
        return text;
    return catalogue->Find(text).value_or(text);
}

}  // namespace brs
