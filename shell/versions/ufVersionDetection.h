// TfraVersionDetection: finds files that may be versions of given images and stores them as versions. The
// user lists the images, picks a search folder and the matching rules (file names, the EXIF digitized date),
// starts the search, reviews the candidates found per image and stores the selected or all of them.
#pragma once

#include "foundation/objects/XOM.h"

#include <QFrame>

#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {

class TCatalog;
class TImageCollection;
class TImageCollections;
class TImageItem;
class TTifs;
class TdlgProgress;
class TfraCollectionViewer;

// One candidate of the scan: its full path and the file its EXIF data comes from.
struct TVersionCandidate {
    QString FileName;
    QString ExifFileName;
    QString DateTimeDigitized;  // tag 36868 when "Match Exif" read it
    bool HasDate = false;
    QString UpperFileName;  // FileName in upper case as the scan made it once; empty: made when matched
};

// The rules over an image and the scanned candidates, in scan order: the file-name rule first, then the EXIF
// rule; each match is one entry (a candidate matching both rules is listed twice).
QStringList MatchVersionCandidates(const QString& ImageFileName, const QString* ImageDate,
                                   const std::vector<TVersionCandidate>& Candidates, bool MatchFileNames,
                                   bool MatchExif);
// The DateTimeDigitized of a file's metadata (tag 36868 in any IFD); none without.
std::optional<QString> DigitizedDateOf(const QString& ExifFileName);

class TfraVersionDetection : public QFrame {
    Q_OBJECT
public:
    explicit TfraVersionDetection(QWidget* Owner = nullptr);
    ~TfraVersionDetection() override;

    TImageCollection* Images() const { return FImages.get(); }
    TImageCollections* Groups() const { return FGroups.get(); }
    TCatalog* Catalog = nullptr;  // not owned
    void SetSearchFolder(const QString& Folder);
    QString SearchFolder() const;
    bool MatchExif() const;
    void SetMatchExif(bool Value);
    bool MatchFileNames() const;
    void SetMatchFileNames(bool Value);
    // The result group of an image (none).
    TImageCollection* GroupOf(TImageItem* Image) const;

    void FillList();
    void actStartExecute();
    // The search itself; false when the scan was cancelled or failed (the previous groups stay).
    bool Search();
    void actAddExecute();
    void actDelExecute();
    void actStoreAsVersionExecute();
    void actStoreAllExecute();
    void actAddExistingVersionsExecute();
    void actOpenImageExecute();
    void pbSelectFolderClick();
    void UpdateActions();
    // The focused row's group in the embedded viewer.
    void timRefreshTimer();

    QTreeWidget* lvImages;
    QLineEdit* dfFolder;
    QToolButton* pbSelectFolder;
    QCheckBox* cbSearchSubs;
    QCheckBox* cbSearchFileNames;
    QCheckBox* cbSearchExif;
    TfraCollectionViewer* fraCollectionViewer1;
    QTimer* timRefresh;
    QAction *actStart, *actAdd, *actRefresh, *actDel, *actStoreAsVersion, *actStoreAll, *actSelectAll, *actOpenImage,
        *actAddExistingVersions;
    TdlgProgress* Progress() const { return FProgress.get(); }

private:
    TImageItem* ImageOfRow(QTreeWidgetItem* Row) const;
    void DetachGroups();
    TOwnedPtr<TImageCollection> FImages;
    TOwnedPtr<TImageCollections> FGroups;
    std::unique_ptr<TdlgProgress> FProgress;
    bool FFilling = false;
};

}  // namespace brs
