// The annotation tool of the image view (mhAnnotation): an editor of its own in which the user adds,
// selects, moves, resizes, deletes and edits marks, with a popup menu of "Properties..." and "Delete".
#pragma once

#include "viewer/view/EnImgScr.h"

#include <QPointer>
#include <memory>

class QMenu;

namespace brs {

class TAnnotationsEditor;
class TGenericMark;

class TAnnotationMouseHandler : public TMouseHandler {
public:
    explicit TAnnotationMouseHandler(TImageScrollBox* ScrollBox);
    ~TAnnotationMouseHandler() override;

    // The marks show only while the picture starts at the view's origin, at the view's zoom.
    void AfterRedraw() override;
    // A press on the picture (not on a mark) ends editing of the selected mark.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton, TShiftState, int, int) override {}

    // The dialog of the selected mark; OK stores it into the mark. Nothing without a selected mark.
    virtual void ShowMarkProperties();
    // Deletes the selected mark; none is selected afterwards.
    virtual void DeleteSelectedMark();
    // The mark clicked: it alone is in edit mode.
    virtual void SelectMark(TGenericMark* Mark);

    // New marks at the view's scroll position.
    TGenericMark* AddStickNote();
    TGenericMark* AddRectangle();
    TGenericMark* AddLine();
    TGenericMark* AddImage();

    TAnnotationsEditor* Editor() const { return FEditor.get(); }
    QMenu* PopupMenu() const { return FPopupMenu.get(); }
    TGenericMark* SelectedMark() const;

private:
    void NewGraphic(TDibGraphic* Graphic);
    TGenericMark* Placed(TGenericMark* Mark, int Inset);

    std::unique_ptr<TAnnotationsEditor> FEditor;
    std::unique_ptr<QMenu> FPopupMenu;
    QPointer<QWidget> FSelected;
    TNewGraphicEvent FPreviousNewGraphic;
};

}  // namespace brs
