/*
 * Sets the desktop background by running the desktop's own command-line tool. Apply picks a helper
 * from XDG_CURRENT_DESKTOP, and the helper's tool calls go through Run, which blocks until the
 * tool ends and turns a failure into a logged warning and false. The setter is an object in one
 * static slot, which SetWallpaperSetter can exchange.
 */
#include "uWallSched_Wallpaper.h"

#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

namespace {

constexpr int CommandTimeoutMs = 30000;

// Runs a desktop tool; its standard output, or nothing when it could not run or failed.
bool Run(const QString& Program, const QStringList& Arguments, QByteArray* Output = nullptr)
{
    QProcess process;
    process.start(Program, Arguments);
    // Each wait has its own limit, so a slow tool can hold the caller for up to 30 seconds to
    // start and 30 more to finish.
    if (!process.waitForStarted(CommandTimeoutMs) || !process.waitForFinished(CommandTimeoutMs)) {
        qCWarning(lcModel) << "wallpaper: could not run" << Program << process.errorString();
        process.kill();
        // kill does not wait, so this gives the process a moment to end before its QProcess is
        // destroyed.
        process.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCWarning(lcModel) << "wallpaper:" << Program << "failed:" << process.readAllStandardError();
        return false;
    }
    if (Output) *Output = process.readAllStandardOutput();
    return true;
}

// A text as a GVariant string literal.
QString GVariantString(const QString& Text)
{
    QString quoted = Text;
    // Backslashes go first; the other way round, the backslash put before a quote would itself be
    // doubled.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool ApplyGnome(const QString& FileName)
{
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString uri = GVariantString(QUrl::fromLocalFile(FileName).toString(QUrl::FullyEncoded));
    for (const char* key : {"picture-uri", "picture-uri-dark"})
        if (!Run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QLatin1String(key), uri})) return false;
    // No shell strips the inner quotes, so gsettings receives them as part of the value.
    return Run(QStringLiteral("gsettings"),
               {QStringLiteral("set"), schema, QStringLiteral("picture-options"), QStringLiteral("'centered'")});
}

bool ApplyPlasma(const QString& FileName)
{
    return Run(QStringLiteral("plasma-apply-wallpaperimage"), {FileName});
}

// Xfce keeps one image per monitor and workspace: each "last-image" property is set, and the style
// beside it becomes 1 (centred).
bool ApplyXfce(const QString& FileName)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    QByteArray listed;
    if (!Run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-l")}, &listed)) return false;
    bool any = false;
    for (const QByteArray& line : listed.split('\n')) {
        const QString property = QString::fromUtf8(line.trimmed());
        // This also skips the empty piece that split leaves after the last line break.
        if (!property.endsWith(QLatin1String("/last-image"))) continue;
        // sizeof counts the closing zero, hence the minus 1: ten characters are cut, the slash
        // stays, and ".../workspace0/last-image" becomes ".../workspace0/image-style".
        const QString style = property.left(property.size() - int(sizeof("last-image") - 1)) + QLatin1String("image-style");
        if (!Run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), property,
                                                   QStringLiteral("-s"), FileName}) ||
            !Run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), style,
                                                   QStringLiteral("-s"), QStringLiteral("1")}))
            return false;
        any = true;
    }
    // False when no such property was listed, since then nothing has been set.
    return any;
}

std::unique_ptr<TWallpaperSetter>& InstalledSetter()
{
    static std::unique_ptr<TWallpaperSetter> setter = std::make_unique<TDesktopWallpaperSetter>();
    return setter;
}

}  // namespace

QString WallpaperFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Velkin/BRS/tamsor_wallpaper.bmp");
}

bool TDesktopWallpaperSetter::Apply(const QString& FileName)
{
    // The variable may name several desktops: "ubuntu:GNOME" gives two entries, the first matches
    // nothing and the second selects ApplyGnome. The first known name decides, and its failure is
    // not followed by another try.
    const QStringList desktops =
        QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return ApplyGnome(FileName);
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return ApplyPlasma(FileName);
        if (desktop.compare(QLatin1String("XFCE"), Qt::CaseInsensitive) == 0) return ApplyXfce(FileName);
    }
    qCWarning(lcModel) << "wallpaper: no known desktop in XDG_CURRENT_DESKTOP" << desktops;
    return false;
}

TWallpaperSetter& WallpaperSetter() { return *InstalledSetter(); }

std::unique_ptr<TWallpaperSetter> SetWallpaperSetter(std::unique_ptr<TWallpaperSetter> Setter)
{
    // The slot must not hold null, because WallpaperSetter dereferences it unchecked; passing null
    // therefore restores the desktop setter.
    if (!Setter) Setter = std::make_unique<TDesktopWallpaperSetter>();
    // After the swap the parameter holds the former setter, which passes to the caller; references
    // taken from WallpaperSetter earlier last only as long as the caller keeps it.
    std::swap(InstalledSetter(), Setter);
    return Setter;
}

}  // namespace brs
