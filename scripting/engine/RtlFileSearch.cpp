// SysUtils' file search and file dates: FindFirst, FindNext and FindClose with their TSearchRec (Name,
// Size, Attr, Time), the fa* attribute constants, FileAge and the conversions of file dates. File dates
// are packed local date-times (seconds halved, years 1980 to 2107) as the Windows run time keeps them;
// FileAge gives -1 for a missing file. A search reads its folder as it goes, so a huge folder costs no
// memory; its entries come in the order the file system gives them.
#include "PascalScripter.h"
#include "RuntimeTable.h"

#include "foundation/base/SysUtils.h"
#include "foundation/objects/Classes.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace brs::script {

// The search record of scripts: the entry found last and the search that goes on.
class TScriptSearchRec : public TPersistent {
    BRS_CLASS(TScriptSearchRec, TPersistent)
public:
    QString FName;
    int64_t FSize = 0;
    int FAttr = 0;
    int FTime = 0;
    int FIncluded = 0;                       // the attributes asked for
    std::unique_ptr<QDirIterator> FSearch;   // null once the search ended or was closed
    QRegularExpression FMask;
};

BRS_PUBLISHED(TScriptSearchRec)

namespace {

constexpr int faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08, faDirectory = 0x10,
              faArchive = 0x20, faNormal = 0x80, faSymLink = 0x400, faAnyFile = 0x1FF;
// What FindFirst and FindNext answer when nothing (more) is found, and for a folder that does not exist.
constexpr int NoMoreFiles = 18, PathNotFound = 3;

// The packed local date-time of a moment; -1 outside the years it can hold.
int PackedFileDate(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107) return -1;
    const quint32 packed = (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
                         | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
    return static_cast<int>(packed);
}

int FileAttributes(const QFileInfo& info)
{
    int attr = faArchive | (info.isDir() ? faDirectory : 0);
    if (info.fileName().startsWith(QLatin1Char('.')) && info.fileName() != QLatin1String(".")
        && info.fileName() != QLatin1String(".."))
        attr |= faHidden;
    if (!info.isWritable()) attr |= faReadOnly;
    if (info.isSymLink()) attr |= faSymLink;
    return attr;
}

// Reads entries until one matches the mask and the attributes; NoMoreFiles when the folder has no more.
int NextMatch(TScriptSearchRec& r)
{
    while (r.FSearch && r.FSearch->hasNext()) {
        r.FSearch->next();
        const QFileInfo info = r.FSearch->fileInfo();
        if (!r.FMask.match(info.fileName()).hasMatch()) continue;
        const int attr = FileAttributes(info);
        // Normal files always; hidden ones, system files and folders only when asked for.
        if (attr & ~r.FIncluded & (faHidden | faSysFile | faDirectory | faVolumeID)) continue;
        r.FName = info.fileName();
        r.FSize = info.isDir() ? 0 : info.size();
        r.FAttr = attr;
        r.FTime = PackedFileDate(info.lastModified());
        return 0;
    }
    r.FSearch.reset();
    return NoMoreFiles;
}

TScriptSearchRec* SearchRecOf(TatCall& c, int index)
{
    const Variant& v = c.Arg(index);
    TPersistent* obj = v.IsObject() ? v.ToObject() : nullptr;
    return dynamic_cast<TScriptSearchRec*>(obj);
}

// FindFirst(Path, Attr, var F): Path is a folder and a mask of * and ? ("*.*" is every name).
void FindFirst(TatCall& c)
{
    TScriptSearchRec* r = SearchRecOf(c, 2);
    if (!r) {
        r = new TScriptSearchRec;
        c.Scripter().NoteCreated(r);
        c.ArgRef(2) = Variant(static_cast<TPersistent*>(r));
    }
    const QString path = S(c, 0);
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    QString mask = path.mid(slash + 1);
    if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
    r->FMask = QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                  QRegularExpression::CaseInsensitiveOption);
    r->FIncluded = static_cast<int>(I64(c, 1));
    r->FName.clear();
    r->FSize = r->FAttr = r->FTime = 0;
    if (!QFileInfo(folder).isDir()) {
        r->FSearch.reset();
        c.Result = PathNotFound;
        return;
    }
    r->FSearch = std::make_unique<QDirIterator>(folder, QDir::AllEntries | QDir::Hidden | QDir::System);
    c.Result = NextMatch(*r);
}

void FindNext(TatCall& c)
{
    TScriptSearchRec* r = SearchRecOf(c, 0);
    c.Result = r ? NextMatch(*r) : NoMoreFiles;
}

void FindClose(TatCall& c)
{
    if (TScriptSearchRec* r = SearchRecOf(c, 0)) r->FSearch.reset();
}

Variant FileAge(TatCall& c)
{
    const QFileInfo info(S(c, 0));
    return info.isFile() ? PackedFileDate(info.lastModified()) : -1;
}

Variant FileDateToDateTime(TatCall& c)
{
    const auto packed = static_cast<quint32>(I64(c, 0));
    const int year = static_cast<int>(packed >> 25) + 1980, month = (packed >> 21) & 15, day = (packed >> 16) & 31;
    const int hour = (packed >> 11) & 31, minute = (packed >> 5) & 63, second = static_cast<int>(packed & 31) * 2;
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        throw EConvertError(QStringLiteral("Invalid file date: %1").arg(I64(c, 0)));
    return Variant::FromDate(date + time);
}

Variant DateTimeToFileDate(TatCall& c)
{
    const int packed = PackedFileDate(DateTimeToQDateTime(D(c, 0)));
    return packed == -1 ? 0 : packed;
}

}  // namespace

void InstallFileSearch(TatLibrary& lib)
{
    TatScriptClass& rec = lib.DefineClass(QStringLiteral("TSearchRec"), nullptr, &TScriptSearchRec::StaticClass());
    rec.SetFreedWithScripter(true);
    auto field = [&rec](const char* name, Variant (*get)(const TScriptSearchRec&)) {
        rec.DefineProp(QString::fromLatin1(name), 0, [get](TatCall& c) {
            c.Result = get(*static_cast<TScriptSearchRec*>(c.Object()));
        });
    };
    field("Name", [](const TScriptSearchRec& r) { return Variant(r.FName); });
    field("Size", [](const TScriptSearchRec& r) { return Variant(static_cast<long long>(r.FSize)); });
    field("Attr", [](const TScriptSearchRec& r) { return Variant(r.FAttr); });
    field("Time", [](const TScriptSearchRec& r) { return Variant(r.FTime); });
    field("ExcludeAttr", [](const TScriptSearchRec& r) { return Variant(~r.FIncluded & (faHidden | faSysFile | faDirectory | faVolumeID)); });
    DefineProcedures(lib, {{"FindClose", 1, {}, FindClose}});
    lib.DefineMethod(QStringLiteral("FindFirst"), 3, true, FindFirst).ByRef({2});
    lib.DefineMethod(QStringLiteral("FindNext"), 1, true, FindNext).ByRef({0});
    DefineFunctions(lib, {
        {"FileAge", 1, 0, FileAge},
        {"FileDateToDateTime", 1, 0, FileDateToDateTime},
        {"DateTimeToFileDate", 1, 0, DateTimeToFileDate},
    });
    const std::pair<const char*, int> constants[] = {
        {"faReadOnly", faReadOnly}, {"faHidden", faHidden},     {"faSysFile", faSysFile}, {"faVolumeID", faVolumeID},
        {"faDirectory", faDirectory}, {"faArchive", faArchive}, {"faNormal", faNormal},   {"faSymLink", faSymLink},
        {"faAnyFile", faAnyFile},
    };
    for (const auto& [name, value] : constants) lib.AddConstant(QString::fromLatin1(name), Variant(value));
}

}  // namespace brs::script
