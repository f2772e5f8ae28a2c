#include "omPublic.h"

#include "foundation/helpers/PublicLock.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>
#include <filesystem>
#include <limits>

namespace brs {

namespace {

constexpr qint64 MaxSettingsFileSize = 16 * 1024 * 1024;  // larger files are not settings files of ours
constexpr int LockTimeoutMs = 5000;

// The registry types as tags in the file.
const QString TagSz = QStringLiteral("sz");
const QString TagExpandSz = QStringLiteral("expand_sz");
const QString TagDword = QStringLiteral("dword");
const QString TagBinary = QStringLiteral("binary");

struct TFileStamp {
    bool Exists = false;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Modified{};
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    TFileStamp stamp;
    if (!std::filesystem::is_regular_file(p, ec))
        return stamp;
    stamp.Exists = true;
    stamp.Size = std::filesystem::file_size(p, ec);
    stamp.Modified = std::filesystem::last_write_time(p, ec);
    return stamp;
}

// The store's state; used only under PublicLock().
struct TStore {
    bool Started = false;
    bool Ready = false;
    QString Company;
    QString ApplicationCode;
    QString ApplicationKey;
    TFormatSettings Format;
    // The accessor: the parsed file of the current key, read again when the file changes.
    QString CachedPath;
    TFileStamp CachedStamp;
    TSettingsFile Document;
};

TStore& Store()
{
    static TStore store;
    return store;
}

void EnsureStarted()
{
    if (!Store().Started)
        RestartSettingsStore();
}

// A key name as one file-name component: "/" and a leading "." cannot step out of the folder.
QString FileNameComponent(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("%");
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('%') || c.unicode() < 0x20 || (i == 0 && c == QLatin1Char('.')))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString ConfigFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base;
}

// The document of the current key, read again when the file changed; null when the file exists but cannot
// be read or is too large to be a settings file.
TSettingsFile* OpenDocument()
{
    TStore& s = Store();
    const QString path = GetSettingsFileName();
    const TFileStamp stamp = StampOf(path);
    if (path == s.CachedPath && stamp == s.CachedStamp)
        return &s.Document;
    s.CachedPath.clear();
    if (!stamp.Exists) {
        if (QFileInfo::exists(path))
            return nullptr;  // a folder or other non-file in its place
        s.Document.Parse(QByteArray());
    } else {
        QFile file(path);
        if (stamp.Size > static_cast<std::uintmax_t>(MaxSettingsFileSize) || !file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = file.read(MaxSettingsFileSize + 1);
        if (bytes.size() > MaxSettingsFileSize)
            return nullptr;
        s.Document.Parse(bytes);
    }
    s.CachedPath = path;
    s.CachedStamp = stamp;
    return &s.Document;
}

void ForgetDocument() { Store().CachedPath.clear(); }

QByteArray DoubleToBytes(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

double BytesToDouble(const QByteArray& bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TSettingsFile::TValue EncodeValue(const Variant& value)
{
    switch (value.VarType()) {
    case varSmallint:
    case varInteger:
    case varBoolean:
        return {TagDword, QString::number(value.VarType() == varBoolean ? (value.ToBool() ? 1 : 0) : value.ToInt())};
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        return {TagBinary, QString::fromLatin1(DoubleToBytes(value.ToDouble()).toHex())};
    default:
        return {TagSz, value.ToString()};
    }
}

// A stored value by its type; damaged data of a known type gives the default, an unknown type Empty.
Variant DecodeValue(const TSettingsFile::TValue& stored, const Variant& def)
{
    if (stored.Type == TagSz || stored.Type == TagExpandSz)
        return Variant(stored.Data);
    if (stored.Type == TagDword) {
        int64_t n = 0;
        if (!TryStrToInt64(stored.Data, n) || n < std::numeric_limits<int32_t>::min()
            || n > std::numeric_limits<uint32_t>::max())
            return def;
        return Variant(static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(n))));
    }
    if (stored.Type == TagBinary) {
        const QByteArray hex = stored.Data.trimmed().toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (hex.size() != 16 || bytes.size() != 8 || bytes.toHex() != hex.toLower())
            return def;
        return Variant::FromDate(BytesToDouble(bytes));
    }
    return Variant();
}

// Saves the document over the file: a temporary file in the folder, renamed over it when complete.
bool SaveDocument(const QString& path, const TSettingsFile& document)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = document.Serialize();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Runs a change of the document under the file's lock, so another process of the program loses nothing.
// The change answers whether the document changed. A folder or file that cannot be opened skips silently.
template <class Change>
void ChangeDocument(const QString& name, Change change)
{
    const QString path = GetSettingsFileName();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    TSettingsFile* document = OpenDocument();
    if (!document || !change(*document))
        return;
    const bool saved = SaveDocument(path, *document);
    ForgetDocument();  // read back from the file next time, whatever happened
    if (!saved)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// The first character of a text, or the fallback for an empty text.
QChar FirstChar(const QString& text, QChar fallback) { return text.isEmpty() ? fallback : text.front(); }

// The system locale's short date format in the program's form ("/" for the separator, "m" for months).
TFormatSettings LocaleFormatSettings()
{
    const QLocale locale = QLocale::system();
    TFormatSettings result;
    if (locale.language() == QLocale::C)
        return result;
    const QString qtFormat = locale.dateFormat(QLocale::ShortFormat);
    QChar separator;
    for (QChar c : qtFormat)
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            separator = c;
            break;
        }
    if (separator.isNull())
        return result;
    QString format;
    for (QChar c : qtFormat)
        format += c == separator ? QLatin1Char('/') : c == QLatin1Char('M') ? QLatin1Char('m') : c;
    result.DateSeparator = separator;
    result.ShortDateFormat = format;
    return result;
}

// The initialisation: the start key "QPW", a new accessor, the two date overrides.
void InitializeStore()
{
    TStore& s = Store();
    s.ApplicationKey = QStringLiteral("QPW");
    ForgetDocument();
    const QString separator =
        ReadFromRegistry(QString(), QStringLiteral("RVNDateSeparator"), QString(s.Format.DateSeparator)).ToString();
    s.Format.DateSeparator = FirstChar(separator, s.Format.DateSeparator);
    const QString format =
        ReadFromRegistry(QString(), QStringLiteral("RVNShortDateFormat"), s.Format.ShortDateFormat).ToString();
    if (!format.isEmpty())
        s.Format.ShortDateFormat = format;
    CopyNames(GetFormatSettings(), s.Format);   // the names belong to the language, not to the store
    SetFormatSettings(s.Format);
    s.Ready = true;
}

void InitializeWhenNotReady()
{
    EnsureStarted();
    if (!Store().Ready)
        InitializeStore();
}

}  // namespace

void RestartSettingsStore()
{
    std::lock_guard guard(PublicLock());
    TStore& s = Store();
    s = TStore();
    s.Started = true;
    s.Format = LocaleFormatSettings();
    SetApplicationCode(QStringLiteral("RVNApplication"));
    SetCompany(QStringLiteral("Corvit"));
    InitializeStore();
}

Variant ReadFromRegistry(const QString& Section, const QString& Name, const Variant& Default)
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    if (!Store().Ready)
        return Default;
    const TSettingsFile* document = OpenDocument();
    if (!document)
        return Default;
    const auto stored = document->Find(Section, Name);
    return stored ? DecodeValue(*stored, Default) : Default;
}

std::optional<int> ReadStoredNumber(const QString& Section, const QString& Name)
{
    try {
        const Variant v = ReadFromRegistry(Section, Name, Variant());
        if (v.IsEmptyOrNull())
            return std::nullopt;
        return v.ToInt();
    } catch (const std::exception& e) {
        qCWarning(lcFoundation).noquote() << "The setting" << Section + QLatin1Char('/') + Name
                                          << "is not a number:" << QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

void WriteToRegistry(const QString& Section, const QString& Name, const Variant& Value)
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    if (!Store().Ready)
        return;
    const TSettingsFile::TValue stored = EncodeValue(Value);
    ChangeDocument(Name, [&](TSettingsFile& document) {
        if (document.Find(Section, Name) == stored)
            return false;
        document.Set(Section, Name, stored);
        return true;
    });
}

void DeleteFromRegistry(const QString& Section, const QString& Name)
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    if (!Store().Ready || !QFileInfo::exists(GetSettingsFileName()))
        return;
    try {
        ChangeDocument(Name, [&](TSettingsFile& document) { return document.Remove(Section, Name); });
    } catch (const ERegistryException&) {
        // a delete that could not be saved reports nothing, as a missing value does
    }
}

void SetApplicationCode(const QString& Code)
{
    std::lock_guard guard(PublicLock());
    InitializeWhenNotReady();
    Store().ApplicationCode = Code;
    Store().ApplicationKey = Code;
}

QString GetApplicationCode()
{
    std::lock_guard guard(PublicLock());
    InitializeWhenNotReady();
    return Store().ApplicationCode;
}

void SetCompany(const QString& Name)
{
    std::lock_guard guard(PublicLock());
    InitializeWhenNotReady();
    const QString trimmed = Name.trimmed();
    Store().Company = trimmed.isEmpty() ? QStringLiteral("Corvit") : Name;
}

QString GetCompany()
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    return Store().Company;
}

QString GetSettingsFileName()
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    const TStore& s = Store();
    return ConfigFolder() + QLatin1Char('/') + FileNameComponent(s.Company) + QLatin1Char('/')
           + FileNameComponent(s.ApplicationKey) + QStringLiteral(".ini");
}


}  // namespace brs
