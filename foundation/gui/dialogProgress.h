// TdlgProgress, the progress window of long operations that run on the GUI thread. The operation shows it
// without making it modal and, after each step, writes a text and (when it counts steps) a position; each
// write brings the window to the front, repaints it and processes the pending events, so the interface
// stays alive and a click on Cancel is seen at once. Cancel only sets a flag, after the user confirms; the
// operation reads the flag after each step, stops in an orderly way and frees the dialog. While the dialog
// shows, the user's input reaches only it and the questions asked (TInputGate), so nothing the operation
// holds is changed or freed under it:
//
//   std::unique_ptr<TdlgProgress> dlg(NewForm<TdlgProgress>(this));
//   dlg->Animate1->hide(); dlg->pbProgress->show(); dlg->SetMax(files.size()); dlg->SetPos(0);
//   dlg->show(); QCoreApplication::processEvents();
//   for (int i = 0; i < files.size() && !dlg->Cancel(); ++i) {
//       dlg->SetProgressText(files[i]); Work(files[i]); dlg->SetPos(i + 1);
//   }
#pragma once

#include "Animate.h"
#include "foundation/dialogs/ProgressSink.h"
#include "uCorvitForm.h"

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brs {

class TAnchorLayout;
class TInputGate;

// The label's HTML as Qt's rich text shows it: a font size is a point size, as the label's markup means.
QString HtmlLabelText(const QString& Html);

class TdlgProgress : public TCorvitForm, public TProgressSink {
    Q_OBJECT
    Q_PROPERTY(QString ProgressText READ ProgressText WRITE SetProgressText)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Pos READ Pos WRITE SetPos)

public:
    explicit TdlgProgress(QWidget* Owner = nullptr);
    ~TdlgProgress() override;

    // The text last written, without the centring markup.
    QString ProgressText() const { return FProgressText; }
    // Shows the text centred (it may carry the label's tags: <br>, <font size="7">...</font>), then brings
    // the dialog to the front, repaints it and processes the pending events.
    void SetProgressText(const QString& Value) override;
    bool Cancel() const override { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    int Max() const;
    // The bar's maximum only: no repaint, no events.
    void SetMax(int Value) override;
    int Pos() const;
    // The bar's position (kept within its range), then as SetProgressText: front, repaint, events.
    void SetPos(int Value) override;
    // The window's title.
    void SetCaption(const QString& Value) override;

    // Shows standard animation 0 to 8 (0 shows none).
    void SetAnimation(TCommonAVI Value);
    // Clears the flag and the text.
    void Reset();

    // The Cancel button: asks "Are you sure you want to cancel?" and sets the flag on Yes.
    void CancelClick();

    TAnimate* Animate1;
    QProgressBar* pbProgress;
    QLabel* lblInfo;
    QPushButton* pbCancel;

public slots:
    // Esc presses Cancel; the dialog never closes itself.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    // While the dialog shows, the user's input reaches it and the questions asked, no other window.
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void Refresh();
    // Keeps the animation and the Cancel button centred in the form's width.
    void FormResize();

    TAnchorLayout* FLayout;
    QString FProgressText;
    bool FCancel = false;
    std::unique_ptr<TInputGate> FGate;
};

}  // namespace brs
