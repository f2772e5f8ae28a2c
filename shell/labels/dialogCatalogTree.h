// TdlgCatalogTree, "Catalog Tree": the tool window holding a catalogue tree frame for a set of images, where
// labels and ratings are assigned to them and labels reorganised by drag and drop. Its opener configures
// the frame, fills the selection and shows it; refreshes go through a 200 ms timer that keeps a pending
// rebuild request (the timer's tag) until it fires.
#pragma once

#include "shell/docking/uDockForm.h"

class QPushButton;
class QTextEdit;
class QTimer;

namespace brs {

class TCatalogItems;
class TImageModel;
class TfraCatalogTree;

class TdlgCatalogTree : public TDockableForm {
    Q_OBJECT
public:
    TdlgCatalogTree(QWidget* Owner, bool StorePosition = true, const QString& Key = QStringLiteral("catTreePopup"));

    // Does nothing; openers call it once after making the window.
    void Prepare() {}
    void SetImageModel(TImageModel* Value);
    void SetStoreAsXMP(bool Value);
    void SetShowCount(bool Value);
    void SetShowSelectedFullQualified(bool Value);
    TCatalogItems* GetSelectedItems() const;
    // The caption with the number selected, the OK panel, and the frame's refresh: at once, or when the timer
    // fires (a rebuild asked meanwhile is kept).
    void ScheduleRefresh(bool Rebuild, bool Immediate);

    void FormCreate();
    void FormShow() override;
    // OK: the modal result, or the window closes.
    void Button1Click();
    // The timer's step.
    void timPaintTimerTimer();
    int PaintTimerTag() const { return FPaintTag; }

    TfraCatalogTree* fraCatalogTree1;
    QWidget* Panel2;
    QTextEdit* mmInfo;
    QWidget* pnlBelow;
    QPushButton* Button1;
    QTimer* timPaintTimer;

private:
    int FPaintTag = 0;
};

}  // namespace brs
