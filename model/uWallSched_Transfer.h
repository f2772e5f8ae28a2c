// The record lists of images leaving the machine: the burn list (TBurnFiles: which file goes into which
// folder on a disc, and the disc it went to) and the upload state of a web publication (TFTPFileModel: the
// local files sent, their remote names and the stamps and sizes their sources had), a model file of its own.
// Look-ups by name go through indexes that follow the lists; the answers are those of a walk in list order.
//
// The burn list (TBurnFile with its unstored target name and disc serial, TBurnFiles: adding files and folders
// with duplicates refused, burn state, disc serials through a drive-letter resolver the program installs from the
// burner, BurnerDriveMount) and the upload state of a web publication (TFTPFileItem, TFTPFileItems with its
// look-ups and change tests, the model file TFTPFileModel, whose save never raises and reports in
// ResultCode/ResultText); ParseResources with the upload list as its stored-file callback.
#pragma once

#include "uWallSched_ListIndex.h"

#include "foundation/objects/XOM.h"
#include "metadata/uMacroParser_expand.h"

#include <functional>
#include <memory>

namespace brs {

class TImageCollection;
class TImageGallery;
class TImageItem;

// ---- The burn list -----------------------------------------------------------------------------------------

// The mount point of a drive letter ("" when the letter names no drive). The program installs the burner's
// at start; without one no drive answers.
using TDriveLetterResolver = std::function<QString(QChar DriveLetter)>;
// Installs a resolver (an empty one: none) and hands back the one it replaces.
TDriveLetterResolver SetDriveLetterResolver(TDriveLetterResolver Resolver);

class TBurnFile : public TXOMObject {
    BRS_CLASS(TBurnFile, TXOMObject)
public:
    explicit TBurnFile(TCollection* Collection = nullptr) : TXOMObject(Collection) {}

    // ---- Published ----
    // The source file (a local path).
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    // The folder on the disc below its root, its parts separated by "\", without a leading or trailing one.
    const QString& TargetFolder() const { return FTargetFolder; }
    void SetTargetFolder(const QString& Value);
    QString ReferenceID;
    int64_t FileSize = 0;
    QChar DriveLetter = QLatin1Char(' ');  // blank while not burned
    int DiscNumber = 0;                    // 0 while not burned
    QString DiscVolumeName;
    int32_t DiscSerial = 0;  // not stored: the burned disc's volume serial, read by UpdateDiscSerial

    // ---- Public ----
    // The name on the disc; empty: the source's own name. Not stored.
    QString TargetName;
    bool IsBurned() const { return DiscNumber != 0; }
    // Where the file lies on the disc: drive letter, ":\", the folder and "\" (only "\" for the root), the name.
    QString TargetFileName() const;

private:
    friend class TBurnFiles;
    QString FFileName;
    QString FTargetFolder;
};

// Called with the list (or none), a text and a cancel flag the callee may set.
using TBurnProgressCallback = std::function<void(TPersistent* Sender, const QString& Text, bool& Cancel)>;

class TBurnFiles : public TXOMClass {
    BRS_CLASS(TBurnFiles, TXOMClass)
public:
    explicit TBurnFiles(const QString& Name = QStringLiteral("BurnFiles"), TPersistent* Owner = nullptr);
    ~TBurnFiles() override;
    TBurnFile* GetItems(int Index) const override { return static_cast<TBurnFile*>(GetItem(Index)); }
    TBurnFile* Items(int Index) const { return GetItems(Index); }
    TBurnFile* Add() override { return static_cast<TBurnFile*>(TXOMClass::Add()); }

    // A new entry for the file in TargetFolder ("/" or "\" at either end dropped), with the file's size (0 for a
    // missing file); none, and no entry, when the list holds the file in that folder already.
    TBurnFile* AddFile(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID);
    // The files of SourceFolder matching Masks (comma text; with sub-folders when Recursive), each into
    // TargetFolder joined by "\" with its folder below SourceFolder. Callback hears "searching files...",
    // "adding files..." and each added file's name, and may cancel after any of them; a cancelled search adds
    // nothing.
    void AddFolder(const QString& SourceFolder, const QString& TargetFolder, const QString& Masks, bool Recursive,
                   const TBurnProgressCallback& Callback);
    // Whether another entry has the same FileName (exactly) and TargetFolder (without regard to case).
    bool IsDuplicate(const TBurnFile* Entry);
    bool HasBurnedFiles() const;
    bool HasUnburnedFiles() const;
    // Every entry unburned: disc number 0, no volume name, a blank drive letter.
    void Reset();
    // Empties the medium cache, then every entry of that disc reads the serial of its drive's volume (0 when
    // no drive or volume answers).
    void UpdateDiscSerial(int DiscNumber);

    void KeyChanged(TBurnFile* Entry);
    using TXOMClass::Notify;

protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Changed() override;

private:
    // An entry for the file, in no list yet (any thread may make one).
    static TBurnFile* MakeEntry(const QString& TargetFolder, const QString& FileName, const QString& ReferenceID,
                                int64_t FileSize);
    // Adds a made entry, or deletes it when the list holds its file in its folder already. With Unkeyed, the
    // caller's own entries (files of one folder search, never alike: the search names each file once) are not
    // keyed one by one but counted there, for the caller to key together, and an entry is checked against the
    // keyed ones alone while the index waits for no others; with Alone as well (the list held nothing before the
    // caller's own entries) it is not checked at all.
    TBurnFile* AddMadeEntry(TBurnFile* Made, qsizetype* Unkeyed = nullptr, bool Alone = false);
    // Whether an entry other than Except has FileName (exactly) and TargetFolder (without regard to case). With
    // Unkeyed as for AddMadeEntry.
    bool Listed(const QString& FileName, const QString& TargetFolder, const TBurnFile* Except, qsizetype* Unkeyed);
    std::unique_ptr<TListKeyIndex> FIndex;
};

// ---- The upload state ------------------------------------------------------------------------------------------

// The name part of an upload state file: an entry naming it sorts last.
inline constexpr const char* UploadStateFileName = "vsk_ftpmodel.vskftp";

class TFTPFileItem : public TXOMObject {
    BRS_CLASS(TFTPFileItem, TXOMObject)
public:
    explicit TFTPFileItem(TCollection* Collection = nullptr) : TXOMObject(Collection) {}

    // ---- Published ----
    // The local file sent (a local path), and its remote name (relative to the list's LocalRoot).
    const QString& LocalFileName() const { return FLocalFileName; }
    void SetLocalFileName(const QString& Value);
    const QString& FTPFileName() const { return FFTPFileName; }
    void SetFTPFileName(const QString& Value);
    const QString& ImageItemGUID() const { return FImageItemGUID; }
    void SetImageItemGUID(const QString& Value);
    QString ImageItemCollectionGUID;
    QString ImageItemGalleryGUID;
    // The source image (a local path) the file was made from.
    const QString& ImageItemFileName() const { return FImageItemFileName; }
    void SetImageItemFileName(const QString& Value);
    QString ImageItemDimensions = QStringLiteral("0x0");
    QString ThumbItemDimensions = QStringLiteral("0x0");
    TDateTime ImageItemFileStamp = 0;  // UTC
    uint32_t ImageItemFileSize = 0;

    // The sort key: the remote name's length plus 1000 per "/" or "\" in it; 99999999 for the state file.
    int SortLength() const;

private:
    void KeyChanged();
    QString FLocalFileName;
    QString FFTPFileName;
    QString FImageItemGUID;
    QString FImageItemFileName;
};

class TFTPFileItems : public TXOMClass {
    BRS_CLASS(TFTPFileItems, TXOMClass)
public:
    explicit TFTPFileItems(const QString& Name = QStringLiteral("FTPItems"), TPersistent* Owner = nullptr);
    ~TFTPFileItems() override;
    TFTPFileItem* GetItems(int Index) const override { return static_cast<TFTPFileItem*>(GetItem(Index)); }
    TFTPFileItem* Items(int Index) const { return GetItems(Index); }
    TFTPFileItem* Add() override { return static_cast<TFTPFileItem*>(TXOMClass::Add()); }

    // ---- Published ----
    QString FTPRoot;
    QString LocalRoot;
    QString TemplateTag;  // the fingerprint of the web template the upload was made with
    QString VersionInfo;  // the program version that made it

    // ---- Look-ups (first match in list order; local names exactly, remote names without case) ----
    TFTPFileItem* FindLocalFileName(const QString& Name);
    // The last entry of the local file.
    TFTPFileItem* FindLastLocalFileName(const QString& Name);
    std::vector<TFTPFileItem*> AllLocalFileName(const QString& Name);
    TFTPFileItem* FindFTPFileName(const QString& Name);
    TFTPFileItem* FindImageItemFileName(const QString& Name);
    // None for no image; else the first entry made from the image's file (and, when LocalName is given, of
    // that local file).
    TFTPFileItem* FindImageItem(const TImageItem* Image, const QString& LocalName);
    // None for an empty GUID; else the first entry made from the record of that GUID.
    TFTPFileItem* FindLocalGUID(const QString& GUID);

    // The sizes of the entries' local files now, capped at 2147483647.
    int FileSizeSum() const;
    // Whether the candidate's remote name is not listed, or its listed entry had another size or stamp.
    bool HasChanged(const TFTPFileItem* Candidate);
    // Whether the entry's source or local file is gone, or the source's size or stamp changed since.
    bool HasOriginalChanged(const TFTPFileItem* Entry) const;
    // By SortLength, then LocalFileName.
    void SortByLocation();

    void KeyChanged(TFTPFileItem* Entry);
    using TXOMClass::Notify;

protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Changed() override;

private:
    enum TKey { kLocal, kFTP, kImageFile, kGUID, KeyCount };
    const TListKeyIndex::TBucket& Bucket(TKey Key, const QString& Name);
    TFTPFileItem* First(TKey Key, const QString& Name);
    std::unique_ptr<TListKeyIndex> FIndexes[KeyCount];
};

class TFTPFileModel : public TXOMModel {
    BRS_CLASS(TFTPFileModel, TXOMModel)
public:
    explicit TFTPFileModel(TComponent* Owner = nullptr);
    ~TFTPFileModel() override;
    TFTPFileItems* FTPItems() const { return FItems; }
    void SetFTPItems(TFTPFileItems* Value) { FItems->Assign(Value); }

    // A new entry for the local file (always with Force, else only when the file is not listed yet), with its
    // remote name, the GUIDs of the gallery, collection and image, the image's file facts (without an image,
    // the local file's size and UTC stamp) and the two size texts. None when nothing was added.
    TFTPFileItem* AddFile(const QString& LocalFileName, TImageGallery* Gallery, TImageCollection* Collection,
                          TImageItem* Image, bool Force, const QString& ImageDimensions,
                          const QString& ThumbDimensions);
    TFTPFileItem* Add(const QString& LocalFileName);
    // The last entry of the local file, or none; and every entry of it removed.
    TFTPFileItem* FindFile(const QString& Name) { return FItems->FindLastLocalFileName(Name); }
    void Remove(const QString& Name);
    // The local root, the template's fingerprint and the program's version for a new upload.
    void Prepare(const QString& LocalRoot, const QString& TemplateTag);
    void SortByLocation() { FItems->SortByLocation(); }
    // The model file, then the file itself listed for upload. Never raises: a failure is logged and left in
    // ResultCode (1) and ResultText, and the old file stays as it was.
    void Save(const QString& FileName, bool Compressed) override;

    // What ParseResources calls with each resource file it stores: the file listed for upload (Add).
    macros::TStoredResourceEvent StoredResourceEvent();

private:
    TFTPFileItems* FItems;
};

// The "%resource:" pass of a page's lines: each resource stored below TargetFolder and listed in Model (when
// given) for upload.
void ParseResources(TStrings* Text, THTMLResources* Resources, TFTPFileModel* Model, const QString& TargetFolder);

}  // namespace brs
