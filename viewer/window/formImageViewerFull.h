// TfrmImageViewerFull, the modal "Image Viewer and Editor" window: the image viewer frame filling the window, with a
// strip of tool panels on its left. "Image Editing" lists the frame's editing commands by category below a tool bar of
// its main commands, "Actions" its other commands, and "Image Details" holds the image properties part (only when one
// is installed). The panels' layout is kept in "qvoimgpanels.ini" in the user's data folder. InstallImageViewerWindow
// makes it the window the browser and the batch frame open an image in.
#pragma once

#include "foundation/gui/uCorvitForm.h"
#include "imaging/core/Graphics.h"

#include <QString>

class QMenu;
class QToolBar;

namespace brs {

class IImagePropsPart;
class TAdvToolPanel;
class TAdvToolPanelActionHandler;
class TAdvToolPanelTab;
class TCatalog;
class TImageItem;
class TOptions;
class TPersistent;
class TfraImageViewer;

class TfrmImageViewerFull : public TCorvitForm {
    Q_OBJECT

public:
    // Sent to the window when it is shown: lays out and fills the panels.
    static constexpr int WM_SHOWPANELS = 2225;
    static constexpr const char* PanelsFileName = "qvoimgpanels.ini";

    explicit TfrmImageViewerFull(QWidget* Owner = nullptr);
    // Writes the panels' layout.
    ~TfrmImageViewerFull() override;

    // ---- Components ----
    TfraImageViewer* fraImageViewer1 = nullptr;
    TAdvToolPanelTab* AdvToolPanelTab1 = nullptr;
    TAdvToolPanel* spnEffects = nullptr;
    TAdvToolPanel* spnImageDetails = nullptr;  // none without an image properties part
    TAdvToolPanel* spnActions = nullptr;
    QToolBar* tbMainActions = nullptr;
    IImagePropsPart* fraImageProps1 = nullptr;  // none without a factory
    QMenu* pmPanels = nullptr;

    // ---- Operations for the hosts (catalogue, options and view colour first, then ShowImage) ---- Asks the frame to
    // show the item (GoFullScreen off); hosts pass (item, off, on, off).
    void ShowImage(TImageItem* Item, bool OnlyIfNew, bool Notify, bool FullRaw);
    TOptions* GetOptions() const;
    void SetViewColor(TColor Color);
    // Gives the catalogue to the frame and to the image properties part.
    void SetCatalog(TCatalog* Catalog);
    bool IsModified() const;
    TModalResult CheckSave(bool AllowCancel);
    // The image the frame reported last (or the one a host set; that alone shows nothing).
    TImageItem* CurrentImage() const { return FCurrentImage; }
    void SetCurrentImage(TImageItem* Item) { FCurrentImage = Item; }
    TAdvToolPanelActionHandler* EffectsHandler() const { return FEffectsHandler; }
    TAdvToolPanelActionHandler* ActionsHandler() const { return FActionsHandler; }
    const QString& BaseCaption() const { return FBaseCaption; }
    // The layout file: "qvoimgpanels.ini" in the user's data folder.
    static QString PanelsFile();

    // The frame's notifications.
    void NewImageSelected(TPersistent* Sender);
    void ActionsUpdated(TPersistent* Sender);
    void AfterEffect(TPersistent* Sender);
    void AfterSave(TPersistent* Sender);
    // The details part reloads when its panel shows and the image changed since it last did.
    void RefreshDetails();
    // The panels menu filled anew: one entry per panel, checked while the panel shows.
    void FillPanelsMenu();
    // The close question: false when the user kept the window open (Cancel on unsaved changes).
    bool FormCloseQuery();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void BuildComponents();
    void HandleShowPanels();
    void PanelSlideOut(TPersistent* Sender, TAdvToolPanel* Panel);

    QString FBaseCaption;
    TImageItem* FCurrentImage = nullptr;
    TAdvToolPanelActionHandler* FEffectsHandler = nullptr;
    TAdvToolPanelActionHandler* FActionsHandler = nullptr;
    QString FDetailsKey;
    bool FDetailsShown = false;
};

// Fills the batch frame's open-image hook with this window: made with the frame as owner and its placement stored, the
// catalogue set, the model's options copied (thumbnails of 100) and their background as view colour, the image shown,
// then the window run modally and freed.
void InstallImageViewerWindow();

}  // namespace brs
