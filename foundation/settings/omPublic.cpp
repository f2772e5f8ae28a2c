#include "omPublic.h"

#include "foundation/helpers/PublicLock.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtEndian>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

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

// Reads the file at Path (of the given stamp) into Document: false when the file exists but cannot be read,
// is too large to be a settings file, or something else than a file is in its place. No file is an empty
// document.
bool ReadDocument(const QString& path, const TFileStamp& stamp, TSettingsFile& document)
{
    if (!stamp.Exists) {
        if (QFileInfo::exists(path))
            return false;  // a folder or other non-file in its place
        document.Parse(QByteArray());
        return true;
    }
    QFile file(path);
    if (stamp.Size > static_cast<std::uintmax_t>(MaxSettingsFileSize) || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxSettingsFileSize + 1);
    if (bytes.size() > MaxSettingsFileSize)
        return false;
    document.Parse(bytes);
    return true;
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
    if (!ReadDocument(path, stamp, s.Document))
        return nullptr;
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
// Open gives the document of the file as it is now (null when it cannot be read).
template <class Open, class Change>
void ChangeDocumentAt(const QString& path, const QString& name, Open open, Change change)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    TSettingsFile* document = open();
    if (!document || !change(*document))
        return;
    if (!SaveDocument(path, *document))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void WaitForBackgroundWrites();

// The change on the current key's file, through the store's cached document.
template <class Change>
void ChangeDocument(const QString& name, Change change)
{
    // What was written in the background goes to the file first: this change comes after it.
    WaitForBackgroundWrites();
    bool saving = false;
    const auto forget = qScopeGuard([&] {
        if (saving)
            ForgetDocument();  // read back from the file next time, whatever happened
    });
    ChangeDocumentAt(GetSettingsFileName(), name, [] { return OpenDocument(); },
                     [&](TSettingsFile& document) { return saving = change(document); });
}

// ---- Writes that do not wait for the disk ---------------------------------------------------------------

// The values WriteToRegistryInBackground was given, until a thread of the store's own has them in their
// file: one save for the values queued meanwhile for the same file, under the file's lock, whole and
// flushed as every save is. Reads find the values here until then. Uses no PublicLock(): a write that waits
// for this one may hold it.
class TBackgroundWrites {
public:
    static TBackgroundWrites& Instance()
    {
        static TBackgroundWrites writes;
        return writes;
    }
    ~TBackgroundWrites()
    {
        Wait();
        std::lock_guard guard(FLock);
        if (FThread.joinable())
            FThread.join();
    }

    void Add(const QString& path, const QString& section, const QList<QPair<QString, TSettingsFile::TValue>>& values)
    {
        TJob job{path, section, values, {}};
        for (const auto& [name, value] : values)
            job.Lookup.Set(section, name, value);
        std::lock_guard guard(FLock);
        FJobs.push_back(std::move(job));
        if (FRunning)
            return;
        if (FThread.joinable())
            FThread.join();  // the last writer, which has ended or is about to
        FRunning = true;
        FThread = std::thread([this] { Run(); });
    }

    // The newest value given for the name of the file and not yet in it.
    std::optional<TSettingsFile::TValue> Find(const QString& path, const QString& section, const QString& name)
    {
        std::lock_guard guard(FLock);
        for (auto job = FJobs.rbegin(); job != FJobs.rend(); ++job)
            if (job->Path == path)
                if (auto value = job->Lookup.Find(section, name))
                    return value;
        return std::nullopt;
    }

    // Returns once every value given is in its file (or its write has failed).
    void Wait()
    {
        std::unique_lock guard(FLock);
        FIdle.wait(guard, [this] { return !FRunning; });
    }

private:
    struct TJob {
        QString Path;
        QString Section;
        QList<QPair<QString, TSettingsFile::TValue>> Values;
        TSettingsFile Lookup;  // the values again, in a document of their own that finds them as the file does
    };

    void Run()
    {
        for (;;) {
            QString path;
            std::vector<const TJob*> batch;
            {
                std::lock_guard guard(FLock);
                if (FJobs.empty()) {
                    FRunning = false;
                    FIdle.notify_all();
                    return;
                }
                path = FJobs.front().Path;
                for (const TJob& job : FJobs) {
                    if (job.Path != path)
                        break;
                    batch.push_back(&job);  // the queue only grows at its end until these are taken off
                }
            }
            QStringList names;
            for (const TJob* job : batch)
                for (const auto& value : job->Values)
                    names << value.first;
            try {
                TSettingsFile document;
                ChangeDocumentAt(path, names.join(QStringLiteral("', '")),
                                 [&]() -> TSettingsFile* {
                                     return ReadDocument(path, StampOf(path), document) ? &document : nullptr;
                                 },
                                 [&](TSettingsFile& Document) {
                                     bool changed = false;
                                     for (const TJob* job : batch)
                                         for (const auto& [name, value] : job->Values)
                                             if (Document.Find(job->Section, name) != value) {
                                                 Document.Set(job->Section, name, value);
                                                 changed = true;
                                             }
                                     return changed;
                                 });
            } catch (const Exception& e) {
                qCWarning(lcFoundation).noquote() << "The settings" << names.join(QStringLiteral(", ")) << "were not stored in"
                                                  << path << ":" << e.Message();
            }
            std::lock_guard guard(FLock);
            FJobs.erase(FJobs.begin(), FJobs.begin() + qsizetype(batch.size()));
        }
    }

    std::mutex FLock;
    std::condition_variable FIdle;
    std::deque<TJob> FJobs;
    bool FRunning = false;
    std::thread FThread;
};

void WaitForBackgroundWrites() { TBackgroundWrites::Instance().Wait(); }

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
    WaitForBackgroundWrites();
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
    if (const auto pending = TBackgroundWrites::Instance().Find(GetSettingsFileName(), Section, Name))
        return DecodeValue(*pending, Default);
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

void WriteToRegistryInBackground(const QString& Section, const QList<QPair<QString, Variant>>& Values)
{
    std::lock_guard guard(PublicLock());
    EnsureStarted();
    if (!Store().Ready)
        return;
    const QString path = GetSettingsFileName();
    QList<QPair<QString, TSettingsFile::TValue>> changed;
    TBackgroundWrites& writes = TBackgroundWrites::Instance();
    const TSettingsFile* document = OpenDocument();
    for (const auto& [name, value] : Values) {
        const TSettingsFile::TValue stored = EncodeValue(value);
        std::optional<TSettingsFile::TValue> now = writes.Find(path, Section, name);
        if (!now && document)
            now = document->Find(Section, name);
        if (now != stored)
            changed.append({name, stored});
    }
    if (!changed.isEmpty())
        writes.Add(path, Section, changed);
}

void WaitForRegistryWrites() { WaitForBackgroundWrites(); }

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
