// The desktop wallpaper: where the record's wallpaper bitmap is written (the per-user data folder, never a
// fixed name in the shared temporary folder) and a replaceable setter that hands it to the desktop in use.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace brs {

// $XDG_DATA_HOME/Velkin/BRS/tamsor_wallpaper.bmp
QString WallpaperFileName();

class TWallpaperSetter {
public:
    virtual ~TWallpaperSetter() = default;
    // Shows FileName centred, not tiled, as the desktop's wallpaper; true when the desktop accepted it.
    virtual bool Apply(const QString& FileName) = 0;
};

// By XDG_CURRENT_DESKTOP: GNOME through gsettings, KDE Plasma through plasma-apply-wallpaperimage, Xfce
// through xfconf-query (every monitor's and workspace's image). False for any other desktop or when a
// command fails; commands run with argument lists, never through a shell.
class TDesktopWallpaperSetter : public TWallpaperSetter {
public:
    bool Apply(const QString& FileName) override;
};

TWallpaperSetter& WallpaperSetter();
// Installs a setter (nullptr: the desktop's again) and hands back the one it replaces.
std::unique_ptr<TWallpaperSetter> SetWallpaperSetter(std::unique_ptr<TWallpaperSetter> Setter);

}  // namespace brs
