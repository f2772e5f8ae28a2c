// TfraImageVersions: the version stack of one main image: its thumbnail, an embedded collection viewer with
// its versions and the row of purpose holders. Versions come by dropping thumbnails or files on the list
// or a holder; a version dragged or dropped on the main thumbnail becomes the main image; any image opens in
// the image viewer window. All catalogue work goes through the catalogue model.
#pragma once

#include "foundation/objects/XOM.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace brs {

class TCatalog;
class TCatalogItem;
class TImageCollection;
class TImageItem;
class TImageModel;
class TfraCollectionViewer;
class TfraVersionPlaceHolders;

using TVersionsEvent = TEvent<void(TPersistent* Sender, TPersistent* Sender2)>;

class TfraImageVersions : public QFrame {
    Q_OBJECT
public:
    explicit TfraImageVersions(QWidget* Owner = nullptr);
    ~TfraImageVersions() override;

    TCatalog* Catalog() const { return FCatalog; }
    void SetCatalog(TCatalog* Value);
    // The main image record (not owned; an empty file name: no image selected). Nothing is redrawn until
    // RefreshStack.
    void SetMainImage(TImageItem* Value) { FMainImage = Value; }
    TImageItem* MainImage() const { return FMainImage; }
    TImageModel* Model = nullptr;  // not owned, optional
    TCatalogItem* MainItem() const { return FMainItem.get(); }
    TImageCollection* VersionsCollection() const { return FVersions.get(); }

    void RefreshStack();
    // Posts RefreshStack to the frame itself.
    void PostRefreshStack();
    void FillVersions();
    // An image dropped on the list, or the record of a file dropped on a holder: made a version of the stack.
    void AcceptNewVersion(TPersistent* Sender, bool& Accept);
    // The candidate made the stack's main image (after a question); false when nothing changed.
    bool PromoteToMainVersion(TImageItem* Candidate);
    // Files dropped on the main thumbnail: a version of this stack is promoted; any other file becomes the
    // frame's main image at once.
    void DropOnMainThumb(const QStringList& Files);
    // Whether the current user may change the stack (the catalogue's write right).
    static bool CanWriteCatalog();
    void ViewerDeleteImage(TPersistent* Image, TPersistent* Collection, bool& Handled);
    void ViewerItemUpdated(TPersistent* Image);
    void ViewerOpenImageRequest(TPersistent* Image, TPersistent* Sender2);
    void PlaceHoldersChanged(TCatalogItem* Version);
    void OpenInViewer(TImageItem* Image);

    TVersionsEvent OnMainVersionChanged;  // (new main image, none)
    TVersionsEvent OnVersionAdded;        // (main image, added image)
    TVersionsEvent OnVersionDeleted;      // (main image, deleted image)
    TVersionsEvent OnPlaceHolderChanged;  // (main image, the version's record)

    QFrame* pnlThumb;
    QToolButton* pnlThumbCaption;
    QLabel* imgThumb;
    TfraCollectionViewer* fraCollectionViewer1;
    QFrame* pnlPlaceHolders;
    QToolButton* pnlPlaceHoldersCaption;
    TfraVersionPlaceHolders* fraVersionPlaceHolders1;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SaveThumbOf(TImageItem* Image, TCatalogItem* Item, int Size, bool Orient);

    TCatalog* FCatalog = nullptr;
    TImageItem* FMainImage = nullptr;
    TOwnedPtr<TImageCollection> FVersions;
    TOwnedPtr<TCatalogItem> FMainItem;
};

}  // namespace brs
