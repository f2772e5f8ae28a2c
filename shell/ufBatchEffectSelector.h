// TfraBatchEffectSelector: the effect list of one batch. The batch's steps on the left, every available
// effect on the right, Select and Deselect between them; selecting or editing a step opens its editor with
// the preview record, moving and deleting change the batch's order. The batch design frame owns the batch
// and keeps the preview record current.
//
// TfraBatchEffectSelector, a batch's effect list: the batch's steps beside every available effect, Select (a copy
// of the available effect after its editor, which keeps the values entered), Edit, Move Up and Move Down (the
// batch marked changed), Delete and Deselect after the question, enabling, and the preview record ("/sample.jpg"
// with the built-in sample, or the viewer's focused image) every editor gets.
#pragma once

#include "foundation/objects/Classes.h"

#include <QFrame>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {

class TBatchEffectProcessor;
class TEffectObject;
class TImageItem;

class TfraBatchEffectSelector : public QFrame {
    Q_OBJECT
public:
    explicit TfraBatchEffectSelector(QWidget* Owner = nullptr);
    ~TfraBatchEffectSelector() override;

    // The batch whose steps are shown (not owned); none until the design frame sets it.
    TBatchEffectProcessor* Batch = nullptr;
    // Told whenever the list of the batch's steps was shown anew (a step added, removed or moved, a refill).
    std::function<void()> OnEffectsChanged;
    // The record every editor previews: "/sample.jpg" until the design frame gives it a picture or an image.
    TImageItem* PreviewItem() const { return FPreviewItem.get(); }
    // A fresh "/sample.jpg" record holding a copy of Picture as the preview.
    void ResetPreview(TPersistent* Picture);

    // Refills both lists from the batch and lays the frame out; nothing without a batch.
    void Fill();

    // ---- Commands ----
    void actToExecute();          // Select
    void actEditEffectExecute();  // Edit
    void actMoveUpExecute();
    void actMoveDownExecute();
    void actDeleteEffectExecute();
    void actFromExecute();        // Deselect
    // Edit, Delete, Move Up and Move Down only with a selected step.
    void UpdateActions();
    // The side panels at half the width less 42, the two buttons centred in the middle panel.
    void FrameResize();

    // The step of the selected row of lvSelected (none), and the available effect selected in lvUnSelected.
    TEffectObject* SelectedEffect() const;
    TEffectObject* SelectedAvailable() const;
    // Selects the row of lvSelected (or lvUnSelected) at Index.
    void SelectRow(QTreeWidget* List, int Index);

    QWidget* pnlSelectedActions;
    QToolBar* ToolBar2;
    QTreeWidget* lvSelected;
    QWidget* pnlCtrl;
    QToolButton* pbTo;
    QToolButton* pbFrom;
    QWidget* pnlUnselectedActions;
    QTreeWidget* lvUnSelected;
    QMenu* pmSelected;
    QAction* actEditEffect;
    QAction* actMoveUp;
    QAction* actMoveDown;
    QAction* actDeleteEffect;
    QAction* actTo;
    QAction* actFrom;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FillSelected();
    void FillUnSelected();
    void MoveSelected(int Delta);
    void MarkModified();

    TOwnedPtr<TImageItem> FPreviewItem;
};

}  // namespace brs
