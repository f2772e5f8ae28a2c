// TdlgEffectRedEye ("Red-Eye Eliminator..."): the red-eye effect's modal dialog. It shows a copy of the
// picture fitted into an image view with the red-eye tool (drag a frame around an eye, or click inside one),
// the magic wand's tolerance ("RedEyeTolerance" of the application key, kept from one use to the next) and
// an undo back to the picture as it was shown. The effect processor hands it the picture through GetGraphic
// and takes it back on OK; InstallRedEyeDialog makes it the processor's red-eye dialog.
#pragma once

#include "effects/uEffectProcessor.h"
#include "foundation/gui/uCorvitForm.h"
#include "viewer/view/EnQelPaintHandler.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <memory>

namespace brs {

class TAlphaShow;

// The frame of the dialog's image view.
class TfraEffectRedEye : public QWidget {
    Q_OBJECT

public:
    explicit TfraEffectRedEye(QWidget* Owner = nullptr);
    TImageScrollBox* ImageScrollBox1;
};

class TdlgEffectRedEye : public TCorvitForm, public IRedEyeDialog {
    Q_OBJECT

public:
    static constexpr int DefaultTolerance = 30;

    explicit TdlgEffectRedEye(QWidget* Owner = nullptr);
    // Writes the tool's tolerance back ("RedEyeTolerance").
    ~TdlgEffectRedEye() override;

    TDibGraphic* GetGraphic() override;
    TModalResult ShowModal() override;

    // The view's red-eye tool (none before the dialog is shown).
    TRedEyeMouseHandler* Tool() const;
    // The picture as it was when the dialog was shown.
    const TDibGraphic& UndoBitmap() const { return *FUndoBitmap; }
    // The stored tolerance: 30 when missing, no number or outside 1 to 100.
    static int StoredTolerance();

    TfraEffectRedEye* fraEffectRedEye1;
    QWidget* Panel1;
    QAction* actUndo;
    QToolButton* btnUndo;
    QLabel* lblTolerance;
    QSlider* tbTolerance;
    QPushButton* Button1;
    QPushButton* Button2;
    TAlphaShow* AlphaShow1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();
    // The one-time notice, then a redraw.
    void RedEyeTip();
    void ToleranceChanged(int Position);
    void UndoExecute();

    std::unique_ptr<TDibGraphic> FUndoBitmap = std::make_unique<TDibGraphic>();
    std::unique_ptr<TAlphaShow> FAlphaShow;
    bool FTipPosted = false;
    int FTolerance = DefaultTolerance;
};

// Makes the dialog the effect processor's red-eye dialog.
void InstallRedEyeDialog();

}  // namespace brs
