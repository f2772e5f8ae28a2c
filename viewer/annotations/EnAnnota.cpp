// The annotation tool: its editor on the view's inner image, the popup menu, selection and the property dialog.
#include "viewer/annotations/EnAnnota.h"

#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnProp.h"
#include "foundation/settings/omPublic_translate.h"

#include <QMenu>

namespace brs {

// Wires the editor to the scroll box's image control and to the popup menu, then hooks the new
// graphic event. The closing call to NewGraphic sets up the editor for the graphic that is already
// loaded, for which no event will come.
TAnnotationMouseHandler::TAnnotationMouseHandler(TImageScrollBox* ScrollBox)
    : TMouseHandler(ScrollBox), FEditor(std::make_unique<TAnnotationsEditor>()), FPopupMenu(std::make_unique<QMenu>())
{
    ScrollBox->ImageControl()->setCursor(CursorOf(crDefault));
    FEditor->SetDisplaySurface(ScrollBox->ImageControl());
    // A text of many marks is edited as a layer the view draws, with a control only for the selected mark.
    FEditor->SetLayerBeyond(CMarksAsControls);
    FPopupMenu->addAction(TranslateText(QStringLiteral("Properties...")), [this] { ShowMarkProperties(); });
    FPopupMenu->addAction(TranslateText(QStringLiteral("Delete")), [this] { DeleteSelectedMark(); });
    FEditor->SetPopupMenu(FPopupMenu.get());
    FEditor->OnMarkClick = TNotifyEvent::FromFunction(
        [this](TPersistent* Sender) { SelectMark(dynamic_cast<TGenericMark*>(Sender)); }, this);
    // Must be saved before the next line replaces it: NewGraphic calls it first, and the
    // destructor puts it back.
    FPreviousNewGraphic = ScrollBox->OnNewGraphic;
    ScrollBox->OnNewGraphic = TNewGraphicEvent::FromFunction([this](TDibGraphic* Graphic) { NewGraphic(Graphic); }, this);
    NewGraphic(ScrollBox->Graphic());
}

// The hook captures this object, so it is removed first. The editor is then destroyed ahead of the
// popup menu, to which it was given a plain pointer.
TAnnotationMouseHandler::~TAnnotationMouseHandler()
{
    FScrollBox->OnNewGraphic = FPreviousNewGraphic;
    FEditor.reset();
}

// Marks belong to one image, so they and the selection are dropped here. A null graphic gives an
// empty 0 by 0 image area.
void TAnnotationMouseHandler::NewGraphic(TDibGraphic* Graphic)
{
    if (FPreviousNewGraphic)
        FPreviousNewGraphic(Graphic);
    FSelected = nullptr;
    FEditor->ClearMarks();
    FEditor->SetImageRect({0, 0, Graphic ? Graphic->Width() : 0, Graphic ? Graphic->Height() : 0});
    FEditor->SetResolution(ScreenPixelsPerInch());
    FEditor->SetVisible(true);
    FEditor->SetZoom(FScrollBox->ZoomPercent());
}

// Marks are hidden while the view is centred, and the editor follows the zoom after each redraw.
void TAnnotationMouseHandler::AfterRedraw()
{
    FEditor->SetVisible(!FScrollBox->Centered());
    FEditor->SetZoom(FScrollBox->ZoomPercent());
}

void TAnnotationMouseHandler::MouseDown(TMouseButton, TShiftState, int, int)
{
    if (FScrollBox->Centered())
        return;
    FEditor->SetEditMode(false);
    FSelected = nullptr;
}

// The remembered mark counts only while the editor still lists it; otherwise the result is null,
// which callers must check.
TGenericMark* TAnnotationMouseHandler::SelectedMark() const
{
    auto* mark = static_cast<TGenericMark*>(FSelected.data());
    return mark && FEditor->IndexOfMark(mark) >= 0 ? mark : nullptr;
}

// Edit mode is switched off for the whole editor before it is switched on for this mark; the
// reverse order would undo the selection. Null just deselects.
void TAnnotationMouseHandler::SelectMark(TGenericMark* Mark)
{
    FEditor->SetEditMode(false);
    FSelected = Mark;
    if (Mark)
        Mark->SetEditMode(true);
}

// The mark changes only after OK, when accept has already checked the numbers.
void TAnnotationMouseHandler::ShowMarkProperties()
{
    TGenericMark* mark = SelectedMark();
    if (!mark)
        return;
    TAnnotationsPropertyDialog dialog(FScrollBox);
    dialog.LoadFromMark(*mark);
    if (dialog.exec() == QDialog::Accepted)
        dialog.StoreToMark(*mark);
}

void TAnnotationMouseHandler::DeleteSelectedMark()
{
    if (TGenericMark* mark = SelectedMark())
        FEditor->DeleteMark(FEditor->IndexOfMark(mark));
    FSelected = nullptr;
}

// The inset moves only the top left corner. With scroll positions 300 and 100 and an inset of 5,
// the bounds are 305, 105, 500, 300.
TGenericMark* TAnnotationMouseHandler::Placed(TGenericMark* Mark, int Inset)
{
    const int h = FScrollBox->HorzPosition(), v = FScrollBox->VertPosition();
    Mark->SetImageBounds({h + Inset, v + Inset, h + 200, v + 200});
    return Mark;
}

TGenericMark* TAnnotationMouseHandler::AddStickNote() { return Placed(FEditor->AddStickNote(), 5); }
TGenericMark* TAnnotationMouseHandler::AddRectangle() { return Placed(FEditor->AddRectangle(), 5); }
TGenericMark* TAnnotationMouseHandler::AddLine() { return Placed(FEditor->AddLine(), 10); }
TGenericMark* TAnnotationMouseHandler::AddImage() { return Placed(FEditor->AddImage(), 10); }

}  // namespace brs
