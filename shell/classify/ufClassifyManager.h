// TfraClassifyManager: the workspace for labelling and rating a set of images quickly. A film strip (an
// embedded collection viewer) above, the image properties part and the catalogue tree on the left, the current
// image large on the right; twelve hot keys (Ctrl+F1 .. Ctrl+F12) switch a chosen label on or off for the
// current image, Ctrl+0 .. Ctrl+5 (and Alt+0 .. Alt+5) rate it, and two floating tool windows show its EXIF
// metadata and its histogram. While the frame exists the application's help file is set aside.
// Settings (section "ClassifyManager"): "HotKeys" (the twelve label GUIDs as comma text, written when the
// hot-key dialog is confirmed), "DetailsWidth", "FilmStripHeight" and "CatalogTreeHeight" (at least 50 pixels
// each, written back when the frame goes).
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QSplitter;
class QToolBar;
class QToolButton;

namespace brs {

class IClassifyViewerPart;
class IImagePropsPart;
class TCatalog;
class TImageCollection;
class TImageItem;
class TImageModel;
class TOptions;
class TPersistent;
class TdlgExif;
class TdlgHistogram;
class TdlgHotkeyLabels;
class TfraCatalogTree;
class TfraCollectionViewer;

class TfraClassifyManager : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* Section = "ClassifyManager";
    static constexpr int HotKeyCount = 12;
    static constexpr int MinimumSize = 50;
    // The message that clicks the image view after an image switch (posted at most once at a time).
    static constexpr int WM_CLASSIFY_CLICKVIEW = 1874;

    explicit TfraClassifyManager(QWidget* Parent = nullptr);
    ~TfraClassifyManager() override;

    TCatalog* Catalog = nullptr;  // not owned
    TImageCollection* Collection() const { return FCollection.get(); }
    TImageItem* CurrentImage() const { return FCurrentImage; }
    TOptions* Options() const { return FOptions.get(); }
    const QStringList& HotLabels() const { return FHotLabels; }
    TImageModel* Model() const { return FModel; }

    void SetModel(TImageModel* Model);
    // On show: the film strip's and the view's options, the properties part's catalogue, the collection, and
    // the first image current.
    void Initialize();
    // Makes the image current (nothing when it already is); errors along the way are passed over.
    void SetCurrentImage(TImageItem* Image);
    // Switches the label of that GUID on or off for the current image (of its main image for a version).
    void ToggleHotLabel(const QString& GUID);
    // Ctrl+F(Slot+1).
    void HotKey(int Slot);
    void Rating(int Value);

    void actIPTCEditorExecute();
    void actExifExecute();
    void actHistogramExecute();
    void actDefineHotkeysExecute();
    // The enabling and checked states.
    void alClassifyUpdate();

    // The film strip's hand-offs and the properties part's events.
    void FilmStripImageSelected(TPersistent* Sender);
    void ViewerImageSelected(TImageItem* Image);
    void AddToCatalogTree(TPersistent* Sender);
    void RemoveFromCatalogTree(TPersistent* Sender);
    void ClearCatalogTree();
    void AddSelectedToCatalogTree(TPersistent* Sender);
    void ItemUpdated(TPersistent* Sender);
    void PropChanged();
    void BeforeApply(TImageItem* Image);
    // Copies the edited image's XMP packet into the other marked images' files; those that cannot be written
    // are named in one message afterwards.
    void AfterApply(TImageItem* Image);

    // Whether the click message waits, and how often it was handled (tests).
    bool ClickViewPending() const { return FClickPending; }
    int ClickViewHandled() const { return FClickHandled; }

    // Runs the hot-key dialog modally (tests set it; unset: exec()).
    std::function<int(TdlgHotkeyLabels*)> ExecHotkeyLabels;

    QToolBar* ToolBar1;
    TfraCollectionViewer* fraCollectionViewer1;
    QSplitter* Splitter2;  // film strip above, the rest below
    QSplitter* Splitter1;  // details left, image view right
    QSplitter* Splitter3;  // properties above, catalogue tree below
    QWidget* pnlDetails;
    QWidget* pnlCatalogTree;
    TfraCatalogTree* fraCatalogTree1;
    IClassifyViewerPart* fraImageViewer1 = nullptr;
    IImagePropsPart* fraImageProps = nullptr;
    TdlgExif* dlgExif;
    TdlgHistogram* dlgHistogram;
    QToolButton* tbDetailProfiles;

    QAction* actHotProp[HotKeyCount]{};
    QAction* actRating[6]{};
    QAction* actIPTCEditor;
    QAction* actExif;
    QAction* actHistogram;
    QAction* actDefineHotkeys;

    // The stored sizes, as read (with their minimum) and as they are now.
    int DetailsWidth() const;
    int FilmStripHeight() const;
    int CatalogTreeHeight() const;

protected:
    bool event(QEvent* Event) override;

private:
    void BuildComponents();
    void ReadSizes();
    void PostClickView();
    static bool MayWriteImages();

    TImageModel* FModel = nullptr;
    TOwnedPtr<TOptions> FOptions;
    TOwnedPtr<TImageCollection> FCollection;
    TImageItem* FCurrentImage = nullptr;
    QStringList FHotLabels;
    QString FHelpFile;
    int FDetailsWidth = 400;
    int FFilmStripHeight = 160;
    int FCatalogTreeHeight = 262;
    bool FClickPending = false;
    int FClickHandled = 0;
};

}  // namespace brs
