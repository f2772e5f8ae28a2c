// The image view's annotations: the read-only marks of the current picture over the inner image, and the
// hand-over of the annotation text to and from the annotation tool.
#include "viewer/view/EnImgScr.h"

#include "imaging/formats/tiff/EnTifGr.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnnota.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnImgScr_control.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>

namespace brs {

// Keeps the picture's annotation text and moves it between the box, the annotation tool's editor
// and the read-only marks over the inner image. The text in FAnnotationsText is the shared state:
// the tool's editor receives it in the annotation mode, and DisplayAnnotations loads it into
// FAnnotations in the other modes. Mouse and context menu events over marks drawn as a layer are
// translated into the mark's coordinates and sent on to it. The read-only marks can also be
// painted into the rendered pixels themselves.
void TImageScrollBox::SetAnnotationsText(const QString& Text)
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        tool->Editor()->LoadFromText(Text);
    // Reached only when the editor took the text: if LoadFromText throws, the old text stays,
    // which is why TakeAnnotationsText stores it again in its handler.
    FAnnotationsText = Text;
}

void TImageScrollBox::TakeAnnotationsText(const QString& Text)
{
    try {
        SetAnnotationsText(Text);
    } catch (const Exception& e) {
        FAnnotationsText = Text;
        qCWarning(lcViewer) << "the picture's annotations are damaged:" << e.Message();
    }
}

void TImageScrollBox::SetShowAnnotations(bool Value)
{
    if (Value == FShowAnnotations)
        return;
    FShowAnnotations = Value;
    // In the annotation mode DisplayAnnotations returns at once, so only the flag changes;
    // SetMouseHandlerMode reads it when the mode is left.
    if (Value)
        DisplayAnnotations();
    else
        FAnnotations->SetVisible(false);
}

void TImageScrollBox::DisplayAnnotations()
{
    if (FMouseHandlerMode == mhAnnotation)
        return;
    // Marks of an earlier picture never stay over this one.
    if (FGraphic->IsEmpty() || FAnnotationsText.isEmpty()) {
        FAnnotations->ClearMarks();
        return;
    }
    // The rectangle is in the picture's own pixels, not displayed ones; the zoom is handed over
    // separately.
    FAnnotations->SetImageRect({0, 0, FGraphic->Width(), FGraphic->Height()});
    FAnnotations->SetVisible(true);
    FAnnotations->SetZoom(FZoomPercent);
    FAnnotations->SetMarksEnabled(false);
    try {
        FAnnotations->LoadFromText(FAnnotationsText);
    } catch (const Exception& e) {
        // The text comes with the file: the picture shows with the marks read before the damage.
        qCWarning(lcViewer) << "the picture's annotations are damaged:" << e.Message();
    }
    // Reached after a failed load too, so the marks read before the damage are disabled as well.
    FAnnotations->SetMarksEnabled(false);
}

// The cast yields null for another tool or for none, so this and the three methods below do
// nothing outside the annotation tool.
void TImageScrollBox::AddStickNoteMark()
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler); tool && !FGraphic->IsEmpty())
        tool->AddStickNote();
}

void TImageScrollBox::AddRectangleMark()
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler); tool && !FGraphic->IsEmpty())
        tool->AddRectangle();
}

void TImageScrollBox::AddLineMark()
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler); tool && !FGraphic->IsEmpty())
        tool->AddLine();
}

void TImageScrollBox::AddImageMark()
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler); tool && !FGraphic->IsEmpty())
        tool->AddImage();
}

TAnnotationsEditor* TImageScrollBox::EditedAnnotationsEditor() const
{
    const auto* tool = dynamic_cast<const TAnnotationMouseHandler*>(FMouseHandler);
    return tool ? tool->Editor() : nullptr;
}

bool TImageScrollBox::RouteToMark(QMouseEvent* Event, QWidget* Source)
{
    TAnnotationsEditor* edited = EditedAnnotationsEditor();
    if (!edited || !edited->DrawnAsLayer() || Source != FImage) {
        FMarkPressed = nullptr;
        return false;
    }
    const QPoint p = Event->position().toPoint();
    const QEvent::Type type = Event->type();
    // A second button pressed while a mark holds the mouse does not look for a new mark.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !FMarkPressed)
        FMarkPressed = edited->MarkAt(p);
    QPointer<QWidget> mark = FMarkPressed;
    if (!mark)
        return false;
    // On a release buttons() holds what is still down: with left and right pressed, letting go of
    // right leaves left, and the mark keeps the mouse. The local pointer still names the target
    // after the member is cleared.
    if (type == QEvent::MouseButtonRelease && Event->buttons() == Qt::NoButton)
        FMarkPressed = nullptr;
    // The mark's own coordinates: its parent (the layer's holder or the surface) lies at the surface's origin.
    QMouseEvent forwarded(type, QPointF(p - mark->geometry().topLeft()), Event->globalPosition(), Event->button(),
                          Event->buttons(), Event->modifiers());
    QCoreApplication::sendEvent(mark, &forwarded);
    return true;
}

bool TImageScrollBox::RouteContextMenuToMark(QContextMenuEvent* Event)
{
    TAnnotationsEditor* edited = EditedAnnotationsEditor();
    if (!edited || !edited->DrawnAsLayer())
        return false;
    TGenericMark* mark = edited->MarkAt(Event->pos());
    if (!mark)
        return false;
    // Same shift as for the mouse: a mark at (40, 30) receives the point (55, 42) as (15, 12).
    QContextMenuEvent forwarded(Event->reason(), Event->pos() - mark->geometry().topLeft(), Event->globalPos(),
                                Event->modifiers());
    QCoreApplication::sendEvent(mark, &forwarded);
    return true;
}

void TImageScrollBox::DrawAnnotationsOnDisplay()
{
    // Called for its effect: FDisplayedGraphic may lag behind the painted ring until it is asked
    // for.
    DisplayedGraphic();
    if (FDisplayedGraphic->IsEmpty() || FDisplayedGraphic->ImageFormat() != ifTrueColor ||
        FAnnotations->MarkCount() == 0)
        return;
    // Wraps the graphic's own rows without copying, so the painter writes straight into them. The
    // format has three bytes a pixel, hence the true-colour test above.
    QImage rows(FDisplayedGraphic->Bits(), FDisplayedGraphic->Width(), FDisplayedGraphic->Height(),
                FDisplayedGraphic->ScanLineSize(), QImage::Format_BGR888);
    {
        QPainter painter(&rows);
        // Marks are placed in displayed-picture pixels, while the rows start at the window's
        // origin: with the window at (3000, 1000), the point (3100, 1050) lands on (100, 50).
        painter.translate(-FDisplayWindow.topLeft());
        FAnnotations->DrawMarks(painter);
    }
    DisplayedGraphicChanged();
}

}  // namespace brs
