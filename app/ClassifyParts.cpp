/*
 * Lets the shell's classify manager drive an image viewer and a histogram through plain
 * interfaces, without knowing either frame class. The install function puts two factories in
 * place, and each call of one makes a new part that builds its own frame under the given parent
 * widget. Calls then pass from the part to its frame, and a newly selected image comes back
 * through the viewer's callback. A part deletes itself when its frame is destroyed, so code that
 * holds one must not delete it.
 */
#include "ClassifyParts.h"

#include "editors/ufHistogram.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Options.h"
#include "shell/classify/uClassifyParts.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/view/EnImgScr.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

namespace brs::app {

namespace {

class TViewerPart final : public IClassifyViewerPart {
public:
    explicit TViewerPart(QWidget* Parent) : FFrame(new TfraImageViewer(Parent))
    {
        // A sender that is not a TImageItem reaches the handler as null, so the handler has to
        // accept null.
        FFrame->OnNewImageSelected = TNotifyEvent::FromFunction(
            [this](TPersistent* Sender) {
                if (OnNewImageSelected) OnNewImageSelected(dynamic_cast<TImageItem*>(Sender));
            },
            this);
        // The part lives as long as the frame.
        QObject::connect(FFrame, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return FFrame; }
    void SetOptions(const TOptions* Options) override
    {
        if (Options) FFrame->GetOptions()->Assign(const_cast<TOptions*>(Options));
    }
    void SetViewColor(TColor Color) override { FFrame->SetViewColor(Color); }
    void ShowImageDelayed(TImageItem* Item) override
    {
        if (Item) FFrame->ShowImageDelayed(Item, true, false, false, false);
    }
    TImageItem* CurrentImage() const override { return FFrame->CurrentImage(); }
    QAction* PreviousAction() const override { return FFrame->Action(QStringLiteral("actPreviousImage")); }
    QAction* NextAction() const override { return FFrame->Action(QStringLiteral("actNextImage")); }
    QWidget* View() const override { return FFrame->isbFull ? FFrame->isbFull->viewport() : nullptr; }

private:
    TfraImageViewer* FFrame;
};

class THistogramPart final : public IClassifyHistogramPart {
public:
    explicit THistogramPart(QWidget* Parent) : FFrame(new editors::TfraHistogram(Parent))
    {
        // No style is selected at first, so DrawStyle() gives -1 until one is chosen.
        FFrame->cmbDrawStyle->setCurrentIndex(-1);
        // By the time destroyed is emitted the frame's own members are gone, so a destructor added
        // here must not use FFrame.
        QObject::connect(FFrame, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return FFrame; }
    void SetGraphic(TDibGraphic* Graphic) override { FFrame->Graphic = Graphic; }
    TDibGraphic* Graphic() const override { return FFrame->Graphic; }
    void UpdateHistogram() override { FFrame->UpdateHistogram(); }
    void SetTitle(const QString& Title) override { FFrame->SetTitle(Title); }
    bool Channel(int Index) const override { return Box(Index) && Box(Index)->isChecked(); }
    void SetChannel(int Index, bool Checked) override
    {
        if (QCheckBox* box = Box(Index)) box->setChecked(Checked);
    }
    int DrawStyle() const override { return FFrame->cmbDrawStyle->currentIndex(); }
    void SetDrawStyle(int Index) override
    {
        // An index outside the list falls back to the first style: with three styles, both -1 and
        // 3 select 0.
        FFrame->cmbDrawStyle->setCurrentIndex(Index >= 0 && Index < FFrame->cmbDrawStyle->count() ? Index : 0);
    }

private:
    // Null for an index outside 0 to 3, which Channel() reports as unchecked and SetChannel()
    // ignores.
    QCheckBox* Box(int Index) const
    {
        switch (Index) {
        case 0: return FFrame->cbRGB;
        case 1: return FFrame->cbRed;
        case 2: return FFrame->cbGreen;
        case 3: return FFrame->cbBlue;
        default: return nullptr;
        }
    }
    editors::TfraHistogram* FFrame;
};

}  // namespace

void InstallClassifyParts()
{
    SetClassifyViewerFactory([](QWidget* Parent) -> IClassifyViewerPart* { return new TViewerPart(Parent); });
    SetClassifyHistogramFactory([](QWidget* Parent) -> IClassifyHistogramPart* { return new THistogramPart(Parent); });
}

// The wiring table's check for this row, which counts as empty if either factory is unset.
bool ClassifyPartsInstalled() { return ClassifyViewerFactory() && ClassifyHistogramFactory(); }

}  // namespace brs::app
