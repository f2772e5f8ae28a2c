// TdlgImageVersions: the program's one versions window. A stay-on-top tool window around the image versions
// frame for one image, with three commands (open the main version, the version detection wizard, cascade
// the metadata of one image to the whole stack), and four notifier lists through which it tells every
// subscribed collection viewer that a stack changed. It is made on first use (ImageVersionsWindow) and freed
// when the application ends.
#pragma once

#include "foundation/gui/uCorvitForm.h"
#include "foundation/objects/XOM.h"

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QToolBar;
class QWidget;

namespace brs {

class TCatalog;
class TImageItem;
class TImageModel;
class TXMP;
class TTif;
class TfraImageVersions;
class TdlgVersionDetection;

using TVersionNotifyEvent = TEvent<void(TPersistent* Sender, TPersistent* Sender2)>;

// One subscription: the handler it calls.
class TVersionNotifier {
public:
    TVersionNotifyEvent OnNotify;
};

// The subscriptions of one notification, in the order they were made. A handler (method and object) is held
// once; an unknown handler is ignored when removed.
class TVersionNotifiers {
public:
    TVersionNotifier* FindNotifier(const TVersionNotifyEvent& Handler);
    void Add(const TVersionNotifyEvent& Handler);
    void Remove(const TVersionNotifyEvent& Handler);
    // Calls every handler in order, skipping empty ones; an exception of a handler ends the pass silently.
    void Notify(TPersistent* Sender, TPersistent* Sender2);
    int Count() const { return int(FItems.size()); }

private:
    std::vector<TVersionNotifier> FItems;
};

class TdlgImageVersions : public TCorvitForm {
    Q_OBJECT
public:
    explicit TdlgImageVersions(QWidget* Owner = nullptr);
    ~TdlgImageVersions() override;

    void SetModel(TImageModel* Value);
    void SetCatalog(TCatalog* Value);
    TCatalog* GetCatalog() const;
    // A copy of the image becomes the window's image (its pixels dropped first); a refresh is scheduled.
    void SetImage(TImageItem* Image);
    // The window's own record (an empty file name: no image selected).
    TImageItem* Image() const { return FImage; }
    // Shows the OK panel only while the window runs modally, and restarts the refresh timer.
    void ScheduleRefresh();
    void RefreshWindow();
    void UpdateBanner();

    void AddVersionAddedNotifier(const TVersionNotifyEvent& Handler);
    void RemoveVersionAddedNotifier(const TVersionNotifyEvent& Handler);
    void AddPlaceHolderChangedNotifier(const TVersionNotifyEvent& Handler);
    void RemovePlaceHolderChangedNotifier(const TVersionNotifyEvent& Handler);
    void AddMainVersionChangedNotifier(const TVersionNotifyEvent& Handler);
    void RemoveMainVersionChangedNotifier(const TVersionNotifyEvent& Handler);
    void AddVersionDeletedNotifier(const TVersionNotifyEvent& Handler);
    void RemoveVersionDeletedNotifier(const TVersionNotifyEvent& Handler);
    TVersionNotifiers& VersionAddedNotifiers() { return FVersionAdded; }
    TVersionNotifiers& PlaceHolderChangedNotifiers() { return FPlaceHolderChanged; }
    TVersionNotifiers& MainVersionChangedNotifiers() { return FMainVersionChanged; }
    TVersionNotifiers& VersionDeletedNotifiers() { return FVersionDeleted; }

    // The frame's events.
    void VersionAdded(TPersistent* Sender, TPersistent* Sender2);
    void VersionDeleted(TPersistent* Sender, TPersistent* Sender2);
    void PlaceHolderChanged(TPersistent* Sender, TPersistent* Sender2);
    void MainVersionChanged(TPersistent* Sender, TPersistent* Sender2);

    void actViewMainImageExecute();
    void RunVersionDetection();
    void actAssignMetaToStackExecute();
    // Writes the source's XMP (and EXIF, when the target can take it) into the target; with CatalogUpdate the
    // target's catalogue item takes the source's name, description and XMP rows.
    void AssignMetaToImage(TImageItem* Source, TImageItem* Target, TXMP* XMP, TTif* Tif, bool CatalogUpdate);
    // An anchor of the banner.
    void AdvPanel1AnchorClick(const QString& Anchor);

    // Shows the wizard and answers its modal result (unset: exec). Tests fill it in place of a user.
    std::function<int(TdlgVersionDetection* Dialog)> ExecVersionDetection;

    QWidget* pnlOk;
    QPushButton* OKBtn;
    QLabel* AdvPanel1;
    TfraImageVersions* fraImageVersions1;
    QToolBar* ToolBar1;
    QAction* actViewMainImage;
    QAction* actVersionDetection;
    QAction* actAssignMetaToStack;
    QTimer* timRefresh;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TImageItem* FImage = nullptr;
    TVersionNotifiers FVersionAdded, FPlaceHolderChanged, FMainVersionChanged, FVersionDeleted;
};

// The one versions window, made on first use; none while the application ends (or while it is being made).
TdlgImageVersions* ImageVersionsWindow();
// The window when it has been made; never makes it.
TdlgImageVersions* ExistingImageVersionsWindow();

// The shared rule of the version commands: Vdw settings are 1 (on) or anything else (off).
bool ReadVdwOption(const char* Key);
void WriteVdwOption(const char* Key, bool Value);

}  // namespace brs
