// TfraVersionPlaceHolders: the row of the five purpose holders of a version stack. A single file dropped on a
// holder becomes (after a question) a version of the stack serving that purpose; the row rebuilds itself
// afterwards through a queued call, so that no holder is destroyed inside its own command.
#pragma once

#include "foundation/objects/XOM.h"

#include <QFrame>

#include <functional>

class QScrollArea;
class QHBoxLayout;

namespace brs {

class TCatalog;
class TCatalogItem;
class TCatalogItems;
class TImageItem;
class TfraVersionPlaceHolder;

class TfraVersionPlaceHolders : public QFrame {
    Q_OBJECT
public:
    explicit TfraVersionPlaceHolders(QWidget* Owner = nullptr);
    ~TfraVersionPlaceHolders() override;

    TCatalog* Catalog = nullptr;      // not owned
    TCatalogItem* MainItem = nullptr;  // not owned: the versions frame's
    TCatalogItems* Versions() const { return FVersions.get(); }

    // Destroys the holders and makes them anew from the main item's versions (nothing without catalogue and
    // main item). Clear leaves the row without versions.
    void RebuildPlaceHolders();
    void Clear();
    // Posts RebuildPlaceHolders to the row itself.
    void PostRebuild();
    QList<TfraVersionPlaceHolder*> PlaceHolders() const { return FHolders; }
    // The holder under a point of the row; none.
    TfraVersionPlaceHolder* HolderAt(const QPoint& Point) const;
    // Files dropped at a point of the row.
    void DropFiles(const QStringList& Files, const QPoint& Point);
    // Whether a drop at the point would be taken (copy) or not.
    bool AcceptsDropAt(const QPoint& Point) const;

    // The record of a file dropped on a holder, and whether the stack takes it (arrives true).
    std::function<void(TImageItem* Image, bool& Accept)> OnBeforeAssign;
    // The version whose purposes changed.
    std::function<void(TCatalogItem* Version)> OnChanged;

    QScrollArea* sbMain;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void HolderRemoved(TCatalogItem* Version);
    TOwnedPtr<TCatalogItems> FVersions;
    QWidget* FRow;
    QHBoxLayout* FRowLayout;
    QList<TfraVersionPlaceHolder*> FHolders;
};

}  // namespace brs
