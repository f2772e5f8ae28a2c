// The image view's annotations: the read-only marks of the current picture over the inner image, and the
// hand-over of the annotation text to and from the annotation tool.
#include "viewer/view/EnImgScr.h"

#include "imaging/formats/tiff/EnTifGr.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnnota.h"
#include "viewer/uViewerLog.h"
#include "viewer/view/EnImgScr_control.h"

#include <QPainter>

namespace brs {

void TImageScrollBox::SetAnnotationsText(const QString& Text)
{
    if (auto* tool = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        tool->Editor()->LoadFromText(Text);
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
    FAnnotations->SetMarksEnabled(false);
}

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

void TImageScrollBox::DrawAnnotationsOnDisplay()
{
    DisplayedGraphic();
    if (FDisplayedGraphic->IsEmpty() || FDisplayedGraphic->ImageFormat() != ifTrueColor ||
        FAnnotations->MarkCount() == 0)
        return;
    QImage rows(FDisplayedGraphic->Bits(), FDisplayedGraphic->Width(), FDisplayedGraphic->Height(),
                FDisplayedGraphic->ScanLineSize(), QImage::Format_BGR888);
    {
        QPainter painter(&rows);
        painter.translate(-FDisplayWindow.topLeft());
        FAnnotations->DrawMarks(painter);
    }
    DisplayedGraphicChanged();
}

}  // namespace brs
