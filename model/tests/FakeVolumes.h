// A volume provider for tests: media mounted under fixed folders, fixed or swapable, present or not, and
// how often a volume was read.
#pragma once

#include "model/uWallSched_Medium.h"

#include <vector>

namespace brs::test {

// Media mounted under fixed folders; an absent one is not mounted (its folder answers no mount point).
class TFakeVolumes : public TVolumeProvider {
public:
    struct TMedium {
        QString Mount;
        TMediumType Type = mtFixed;
        TVolumeInformation Info;
        bool Present = true;
    };
    std::vector<TMedium> Media;
    int Reads = 0;

    TMedium* Find(const QString& FileName)
    {
        for (TMedium& m : Media)
            if (FileName.startsWith(m.Mount + QLatin1Char('/'))) return &m;
        return nullptr;
    }
    QString MountPoint(const QString& FileName) override
    {
        const TMedium* m = Find(FileName);
        return m && m->Present ? m->Mount : QString();
    }
    bool ReadVolume(const QString& MountPoint, TVolumeInformation& Information) override
    {
        ++Reads;
        for (const TMedium& m : Media)
            if (m.Mount == MountPoint && m.Present) {
                Information = m.Info;
                return true;
            }
        return false;
    }
    TMediumType MediumType(const QString& FileName) override
    {
        const TMedium* m = Find(FileName);
        return m ? m->Type : mtFixed;
    }
};

}  // namespace brs::test
