// Mount information for tests: volumes mounted under given folders (mounted or not) and a file-system table.
#pragma once

#include "foundation/system/VolumeInfo.h"

#include <QDir>
#include <vector>

namespace brs::test {

class TFakeMounts : public TMountInformation {
public:
    struct TMount {
        TMountedVolume Volume;
        bool Mounted = true;
    };
    std::vector<TMount> Mounts;
    QStringList Configured;
    QStringList Asked;  // the paths VolumeOf was asked for

    TMountedVolume& Add(const QString& MountPoint, const QString& Device, const QString& Type,
                        TMediumType Medium = mtFixed, bool Mounted = true)
    {
        TMount mount;
        mount.Volume.MountPoint = QDir::cleanPath(MountPoint);
        mount.Volume.Device = Device;
        mount.Volume.FileSystemType = Type;
        mount.Volume.MediumType = Medium;
        mount.Mounted = Mounted;
        Mounts.push_back(mount);
        return Mounts.back().Volume;
    }
    void SetMounted(const QString& MountPoint, bool Mounted)
    {
        for (TMount& m : Mounts)
            if (m.Volume.MountPoint == QDir::cleanPath(MountPoint)) m.Mounted = Mounted;
    }
    // The mounted volume of the deepest mount point above the path.
    bool VolumeOf(const QString& ExistingPath, TMountedVolume& Volume) override
    {
        Asked << ExistingPath;
        const QString path = QDir::cleanPath(ExistingPath);
        const TMount* best = nullptr;
        for (const TMount& m : Mounts) {
            const QString& root = m.Volume.MountPoint;
            const bool above = root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
            if (m.Mounted && above && (!best || root.size() > best->Volume.MountPoint.size())) best = &m;
        }
        if (!best) return false;
        Volume = best->Volume;
        return true;
    }
    QStringList ConfiguredMountPoints() override { return Configured; }
};

}  // namespace brs::test
