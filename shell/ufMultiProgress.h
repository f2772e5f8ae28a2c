// TfraMultiProgress: the stages of a long job as rows of a small grid (a stage picture, a caption, a bar
// with its percentage). Each row is backed by a TProgressItem; setting one of its properties redraws its row.
//
// TfraMultiProgress, the stages of a long job as grid rows (stage picture, caption, bar with its percentage), each
// backed by a TProgressItem (Start, Finish, Percent) whose changes redraw its row; five sample rows until the
// first ClearItems; the stage pictures are the named resources PROGRESS_NONE, PROGRESS_BUSY, PROGRESS_FINISHED
// (images/BITMAP/, drawn by images/draw_progress.sh). The row stages are progresslist::TProgressStage (the JPEG
// reader's progress holds the name in brs)
#pragma once

#include "foundation/objects/XOM.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class QTableWidget;

namespace brs {

// The image library's JPEG progress owns the name TProgressStage in brs; the stages of a row live one level
// down, their values are visible in brs.
namespace progresslist {
BRS_ENUM(TProgressStage, psPending, psInProgress, psFinished)
}  // namespace progresslist
using progresslist::psFinished;
using progresslist::psInProgress;
using progresslist::psPending;

class TfraMultiProgress;

class TProgressItem : public TXOMObject {
    BRS_CLASS(TProgressItem, TXOMObject)
public:
    explicit TProgressItem(TCollection* Collection = nullptr) : TXOMObject(Collection) {}

    // ---- Published ----
    progresslist::TProgressStage Stage() const { return FStage; }
    void SetStage(progresslist::TProgressStage Value);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);

    // ---- Public ----
    void Start() { SetStage(psInProgress); }
    void Finish() { SetStage(psFinished); }
    // 1 for a Max of 0; else Position / Max * 100 + 0.5 rounded (halves to even), at most 100.
    int Percent() const;
    // The frame whose row shows the item (none until AddItem).
    TfraMultiProgress* Frame() const { return FFrame; }
    void SetFrame(TfraMultiProgress* Value) { FFrame = Value; }

private:
    void Changed();
    progresslist::TProgressStage FStage = psPending;
    QString FCaption;
    int FMax = 100;
    int FPosition = 0;
    TfraMultiProgress* FFrame = nullptr;
};

class TProgressItems : public TXOMClass {
    BRS_CLASS(TProgressItems, TXOMClass)
public:
    explicit TProgressItems(const QString& Name = QStringLiteral("ProgressItems"), TPersistent* Owner = nullptr);
    TProgressItem* GetItems(int Index) const override { return static_cast<TProgressItem*>(GetItem(Index)); }
    TProgressItem* Items(int Index) const { return GetItems(Index); }
    TProgressItem* Add() override { return static_cast<TProgressItem*>(TXOMClass::Add()); }
};

class TfraMultiProgress : public QWidget {
    Q_OBJECT

public:
    explicit TfraMultiProgress(QWidget* Parent = nullptr);
    ~TfraMultiProgress() override;

    // A new item at the end of the list, owned by the list, shown by this frame from its first change.
    TProgressItem* AddItem();
    // Empties the list and the grid.
    void ClearItems();
    // Redraws the item's row (appending one when it has none); none: rebuilds every row in list order.
    void RefreshRows(TProgressItem* Item = nullptr);

    TProgressItems* Items() const { return FItems.get(); }
    // The grid row that shows the item; -1 when none does.
    int RowOf(const TProgressItem* Item) const;
    // The stage picture of a stage.
    const QPixmap& StagePicture(progresslist::TProgressStage Stage) const { return FPictures[Stage]; }

    QTableWidget* asgProgress;

private:
    void RefreshRow(TProgressItem* Item);
    std::unique_ptr<TProgressItems> FItems;
    QPixmap FPictures[3];
};

}  // namespace brs
