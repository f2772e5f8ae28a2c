// The medium information of image records: where a file's volume is mounted, its label, serial and file
// system and whether it can be swapped, asked through one replaceable provider (tests fake fixed,
// removable, absent and relabelled media), and the volume lookup the records use, through the medium cache.
//
// The medium of an image file: a replaceable volume provider over the foundation's volume routines (mount point,
// label, serial, file system, medium type; a missing folder is an unplugged medium), VolumeInformation through the
// medium cache, GetVolumeName, GetVolumeSerial.
#pragma once

#include "foundation/system/VolumeInfo.h"

#include <QString>
#include <memory>

namespace brs {

class TVolumeProvider {
public:
    virtual ~TVolumeProvider() = default;
    // The mount point of the file's folder; empty when that folder does not exist (an unmounted drive).
    virtual QString MountPoint(const QString& FileName) = 0;
    // The volume mounted at MountPoint; false when it cannot be read.
    virtual bool ReadVolume(const QString& MountPoint, TVolumeInformation& Information) = 0;
    // The medium type of the file's drive. A file whose folder is missing lies on an unplugged medium:
    // swapable under /media, /run/media and /mnt, else fixed.
    virtual TMediumType MediumType(const QString& FileName) = 0;
};

// The provider over the foundation's volume routines.
class TSystemVolumeProvider : public TVolumeProvider {
public:
    QString MountPoint(const QString& FileName) override;
    bool ReadVolume(const QString& MountPoint, TVolumeInformation& Information) override;
    TMediumType MediumType(const QString& FileName) override;
};

TVolumeProvider& VolumeProvider();
// Installs a provider (nullptr: the system's again) and hands back the one it replaces.
std::unique_ptr<TVolumeProvider> SetVolumeProvider(std::unique_ptr<TVolumeProvider> Provider);

// While one lives, the volume look-ups of its thread remember each existing folder's mount point and medium
// type and each mount point's volume, so that a batch of new records (a drop, an import) reads the mount
// table once per folder instead of several times per file. The answers are the provider's, asked the first
// time; a folder that does not exist yet is asked again. Scopes nest; the outermost one forgets.
class TVolumeLookupScope {
public:
    TVolumeLookupScope();
    ~TVolumeLookupScope();
    TVolumeLookupScope(const TVolumeLookupScope&) = delete;
    TVolumeLookupScope& operator=(const TVolumeLookupScope&) = delete;

private:
    bool FOwner;
};

// While one lives, TImageItem::SideFileOf on its thread answers from one listing of each folder it is asked
// about instead of looking up every spelling of the side file's extension, so that a scan of many files
// asks the file system once per folder. For scans whose folders do not change meanwhile; scopes nest, the
// outermost one forgets. A scope of kind Remember lists no folder: it keeps each answer looked up, for a
// step that asks about the same file several times.
class TSideFileLookupScope {
public:
    enum TKind { ListFolders, Remember };
    explicit TSideFileLookupScope(TKind Kind = ListFolders);
    ~TSideFileLookupScope();
    TSideFileLookupScope(const TSideFileLookupScope&) = delete;
    TSideFileLookupScope& operator=(const TSideFileLookupScope&) = delete;

private:
    bool FOwner;
};

// The provider's medium type of the file's drive, remembered within a TVolumeLookupScope.
TMediumType FileMediumType(const QString& FileName);

// Under ImageCritical: the volume of the file's drive, from the medium cache when UseMediaCache is on and
// the drive is there; a volume read afresh updates MediumType when its serial is not 0 and goes into the
// cache (a failed read too). False when the drive is unknown or the read fails.
bool VolumeInformation(const QString& FileName, TMediumType& MediumType, TVolumeInformation& Information);
// The trimmed volume label, or empty.
QString GetVolumeName(const QString& FileName);
// The volume serial number, or 0.
int32_t GetVolumeSerial(const QString& FileName);

}  // namespace brs
