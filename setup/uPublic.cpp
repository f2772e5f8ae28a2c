// The application set-up and the shared routines beside it. The user's writable files live below
// $XDG_DATA_HOME/Velkin/BRS/, seeded from the installed data (<prefix>/share/brisval/, or the build
// tree's data/ when the program runs from there).
#include "uPublic.h"

#include "foundation/system/FileVersionUtils.h"
#include "foundation/helpers/PublicFunctions.h"
#include "SetupGraphics.h"
#include "SharedPictures.h"
#include "foundation/system/VolumeInfo.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QUrl>

namespace brs {

QStringList SupportedExtentions;
QString VersionCode;
// The same default that InitializePublic passes to ReadSetting; a change has to be made in both
// places.
int CatalogThumbStorageLevel = 3;
bool ShowTipOfTheDay = true;
QString TemplateDir, TextureDir, MaskDir, FramesDir, FramesFile, FramesInstFile;
QString CatalogDir, CatalogFile, OptionsFile, DetailProfileFile;
int TimeZoneOffset = 0;

namespace {

// The folders seeded from the installed data, each with the global that names it.
const struct {
    const char* Name;
    QString* Dir;
} SeededFolders[] = {{"Templates", &TemplateDir}, {"Textures", &TextureDir}, {"Masks", &MaskDir}, {"Frames", &FramesDir}};

QString ResourcePath(const QString& Name, const QString& Type)
{
    // The type is the folder: name "README" of type "TEXT" is ":/brisval/TEXT/README".
    return QStringLiteral(":/brisval/%1/%2").arg(Type, Name);
}

// A setting of the expected kind: a hand-edited value that does not convert gives the default.
Variant ReadSetting(const QString& Section, const QString& Name, const Variant& Default)
{
    const Variant value = ReadFromRegistry(Section, Name, Default);
    try {
        // The kind comes from the default: a boolean converts with ToBool, everything else with
        // ToInt, so a text setting cannot be read this way. The converted value is returned, not
        // the stored one, so the caller's own conversion starts from the right kind.
        return Default.VarType() == varBoolean ? Variant(value.ToBool()) : Variant(value.ToInt());
    } catch (const Exception& e) {
        qCWarning(lcSetup).noquote() << "The setting" << Section + QLatin1Char('/') + Name
                                     << "is not of its kind, its default is used:" << e.Message();
        return Default;
    }
}

// Names the folders first and the files after them, because FramesFile and FramesInstFile are
// built from the FramesDir that the loop sets.
void SetUpFolders()
{
    const QString data = UserDataDir();
    const QString installed = InstalledDataDir();
    for (const auto& folder : SeededFolders) {
        *folder.Dir = data + QLatin1String(folder.Name);
        // An empty source makes SeedFolder create the target only; without this test the path
        // would become "/Templates", at the root of the file system.
        SeedFolder(installed.isEmpty() ? QString() : installed + QLatin1Char('/') + QLatin1String(folder.Name),
                   *folder.Dir);
    }
    const QString stored = ReadFromRegistry(QString(), QStringLiteral("CatalogDir"), QString()).ToString();
    // A stored folder that is gone, say on a drive not mounted now, is passed over for this run;
    // the setting itself is not changed and the default folder is not created.
    CatalogDir = !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : data + QLatin1String("Catalog");
    FramesFile = FramesDir + QLatin1String("/frames.fmd");
    FramesInstFile = FramesDir + QLatin1String("/frames.inst");
    DetailProfileFile = data + QLatin1String("details.kvprofiles");
}

}  // namespace

// Recursive, so a thread that already holds it can still call InitializePublic or FinalizePublic,
// which lock it themselves.
std::recursive_mutex& InitCritical()
{
    static std::recursive_mutex lock;
    return lock;
}

QString InstalledDataDir()
{
    // Taken from the program's own place: a program in <prefix>/bin finds <prefix>/share/brisval,
    // wherever the prefix was moved. This folder wins over the build tree's.
    const QString installed = QCoreApplication::applicationDirPath() + QLatin1String("/../share/brisval");
    if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
#ifdef BRS_BUILD_DATA_DIR
    return QStringLiteral(BRS_BUILD_DATA_DIR);
#else
    return {};
#endif
}

QString UserDataDir()
{
    // The generic location carries no organisation or application name, so the path does not
    // depend on what Qt was told about the program. The result ends in a slash, and callers append
    // names directly.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Velkin/BRS/");
}

void SeedFolder(const QString& Source, const QString& Target)
{
    // Comes before the check of the source, so the user's folder exists even when there is nothing
    // to copy.
    QDir().mkpath(Target);
    if (Source.isEmpty() || !QFileInfo(Source).isDir()) return;
    const QDir source(Source);
    QDirIterator files(Source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Keeps the layout below the source: "Wood/oak.png" there becomes "Wood/oak.png" below the
        // target.
        const QString target = Target + QLatin1Char('/') + source.relativeFilePath(file);
        // exists() follows links and is false for one whose target is missing, so links are asked
        // for separately; the user's own link is then left alone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // QFile::copy does not create folders, so the subfolder has to be there first.
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

QString FileVersion()
{
    const TFileVersion version = GetFileVersion(QCoreApplication::applicationFilePath());
    // A version equal to the value-initialised one counts as no version and gives an empty text.
    return version == TFileVersion{} ? QString() : FileVersionText(version);
}

void ReadSupportedExtentions()
{
    // Collected afresh, so formats registered since the last collection are included.
    CollectGraphicExtensions();
    SupportedExtentions.clear();
    for (const QString& extension : KnownGraphicExtensions())
        if (!SupportedExtentions.contains(extension.toUpper())) SupportedExtentions << extension.toUpper();
}

void LoadResourceStream(const QString& Name, const QString& Type, QIODevice* Stream)
{
    if (!Stream) return;
    QFile resource(ResourcePath(Name, Type));
    if (!resource.open(QIODevice::ReadOnly)) return;
    // Written at the stream's current position, while the position afterwards is always 0.
    Stream->write(resource.readAll());
    Stream->seek(0);
}

void LoadResourceString(const QString& Name, bool Scrambled, QString& Text)
{
    // Cleared before anything can fail, so a missing resource never leaves the caller's old text.
    Text.clear();
    QFile resource(ResourcePath(Name, Scrambled ? QStringLiteral("ENCTEXT") : QStringLiteral("TEXT")));
    if (!resource.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = resource.readAll();
    // Plain text is UTF-8. Scrambled text goes through Latin-1 instead, which turns each byte into
    // exactly one character and loses none.
    if (!Scrambled) Text = QString::fromUtf8(bytes);
    else if (!TryDecodeString(QString::fromLatin1(bytes), Text)) Text.clear();  // a text of bytes
}

void EnumSampleGraphic(TGraphic* Graphic)
{
    // Without a target or without the resource the function returns early and the graphic keeps
    // its content.
    if (!Graphic) return;
    QFile resource(ResourcePath(QStringLiteral("SAMPLEIMAGE"), QStringLiteral("BINARY")));
    if (!resource.open(QIODevice::ReadOnly)) return;
    TJpegGraphic jpeg;
    jpeg.LoadFromStream(resource);
    Graphic->Assign(&jpeg);
}

// Reads either "host:port" or a list by scheme such as "http=a:1;https=b:2", from which only the
// http entry is used. Host and Port are set on every path: 80 when no port is given, 0 when the
// port is unusable. The result says whether there is a host, so "proxyhost:port" still counts as
// found.
bool ParseProxyText(const QString& Text, QString& Host, int& Port)
{
    QString text = Text.trimmed();
    Port = 80;
    if (text.contains(QLatin1Char('='))) {
        const qsizetype http = text.indexOf(QLatin1String("http="), 0, Qt::CaseInsensitive);
        // The match must start an entry, that is, stand at the start or after a semicolon or white
        // space; "xhttp=a" is refused.
        if (http < 0 || (http > 0 && text[http - 1] != QLatin1Char(';') && !text[http - 1].isSpace())) {
            Host.clear();
            return false;
        }
        // Skips the five characters of "http=" and keeps the text up to the next semicolon:
        // "http=proxy:3128;https=proxy:3129" leaves "proxy:3128".
        text = text.mid(http + 5).section(QLatin1Char(';'), 0, 0).trimmed();
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        Host = text;
        return !Host.isEmpty();
    }
    Host = text.left(colon);
    bool number = false;
    // The unsigned conversion fails for "-99", "port" and an empty text; 70000 converts and is
    // refused by the range check on the next line.
    const uint port = text.mid(colon + 1).trimmed().toUInt(&number);
    Port = number && port <= 65535 ? static_cast<int>(port) : 0;  // 0 when it is no port number
    return !Host.isEmpty();
}

void ReadProxySettingsFromWindows(bool& UseProxy, QString& Host, int& Port, QString& User, QString& Password)
{
    UseProxy = false;
    Host.clear();
    Port = 80;
    User.clear();
    Password.clear();
    // The address only tells the lookup that a plain http connection is meant; nothing is fetched
    // from it.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://example.com/"))));
    for (const QNetworkProxy& proxy : proxies) {
        // Other kinds, such as SOCKS or "no proxy", are skipped; the first HTTP proxy in the list
        // is taken and the rest ignored.
        if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::HttpCachingProxy) continue;
        UseProxy = !proxy.hostName().isEmpty();
        Host = proxy.hostName();
        Port = proxy.port() > 0 ? proxy.port() : 80;
        // A proxy without a user name gets the login name from the environment.
        User = proxy.user().isEmpty() ? qEnvironmentVariable("USER").left(1023) : proxy.user();
        return;
    }
}

int SystemTimeZoneOffset()
{
    return QDateTime::currentDateTime().offsetFromUtc() / 3600;  // integer division truncates toward zero
}

// The company and the application code are set before the first setting is read.
// LoadSharedPictures raises an exception when a picture is missing, and the folders and the time
// zone are then not set; the guard releases the lock in that case too.
void InitializePublic()
{
    std::lock_guard guard(InitCritical());
    MediaCacheLock();
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    ReadLanguage();
    CatalogThumbStorageLevel = ReadSetting(QStringLiteral("Catalog"), QStringLiteral("CatalogThumbStorageLevel"), 3).ToInt();
    OptionsFile = UserDataDir() + QLatin1String("Options.vsk");
    ReadSupportedExtentions();
    // Called for its effect: the picture is loaded now, and later calls return the same object.
    ResourceFileBitmap();
    VersionCode = FileVersion();
    ShowTipOfTheDay = ReadSetting(QStringLiteral("Tips"), QStringLiteral("Show"), true).ToBool();
    LoadSharedPictures();
    SetUpFolders();
    TimeZoneOffset = SystemTimeZoneOffset();
}

// Undoes InitializePublic so that it can be run again, which then fills the emptied texts anew
// from the settings and folders.
void FinalizePublic()
{
    std::lock_guard guard(InitCritical());
    FreeSharedPictures();
    // The cache is switched off before it is cleared further down.
    UseMediaCache = false;
    // A setting that cannot be stored must not stop the tear-down, so the exception ends here and
    // the clearing goes on.
    try {
        WriteToRegistry(QStringLiteral("Tips"), QStringLiteral("Show"), ShowTipOfTheDay);
    } catch (const Exception& e) {
        // the setting keeps its old value
        qCWarning(lcSetup).noquote() << "The tip-of-the-day setting could not be stored:" << e.Message();
    }
    ClearMediaCache();
    for (QString* text : {&TemplateDir, &TextureDir, &MaskDir, &FramesDir, &FramesFile, &FramesInstFile, &CatalogDir,
                          &CatalogFile, &OptionsFile, &DetailProfileFile, &VersionCode})
        text->clear();
}

}  // namespace brs
