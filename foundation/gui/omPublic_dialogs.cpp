/*
 * Shows modal dialogs for callers on whichever thread and hands back their answers. A service call
 * moves its work to the GUI thread, notes the active window's monitor, builds the dialog, then
 * runs it in front of the active window and reads the answer before the dialog is deleted.
 * Placement happens in the dialogs' show events, once their size is known, using the position mode
 * stored as a property on the form. Answers start out as cancelled or default values, which remain
 * when a dialog yields none.
 */
#include "omPublic_dialogs.h"

#include "dialogAskOnce.h"

#include "foundation/base/Handoff.h"
#include "foundation/dialogs/DialogDeadline.h"
#include "foundation/settings/omPublic_translate.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QCheckBox>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace brs {

namespace {

const char* const PositionProperty = "Position";

// Dialog units from the dialog font's average character size, as the system's multiply-divide rounds.
int HorizontalUnits(const QWidget* w, int units)
{
    const int x = w->fontMetrics().averageCharWidth();
    // Adding 2 before dividing by 4 rounds to nearest: 50 units at an average character width of 7
    // give 352 / 4 = 88 pixels, for an exact 87.5.
    return (units * x + 2) / 4;
}

void CentreOnScreen(QWidget* w)
{
    w->move(CentreOnMonitor(w->frameGeometry().size(), QGuiApplication::primaryScreen()->geometry()));
}

// Lays a dialog out, centres it on the screen and then moves it onto the monitor noted before it was made.
void PlaceOnMonitor(QWidget* dialog, QScreen* monitor, int x, int y)
{
    // A negative coordinate means "not given", so the centred position supplies whichever of x and
    // y is missing.
    CentreOnScreen(dialog);
    QPoint pos = dialog->pos();
    if (x >= 0)
        pos.setX(x);
    if (y >= 0)
        pos.setY(y);
    dialog->move(pos);
    // The mode must be set before the move, which reads it. With no coordinate given the dialog is
    // centred on the target monitor; otherwise its offset is scaled. An x of 300 on a 1920 pixel
    // wide monitor at the origin lands 200 pixels from the left edge of one 1280 wide.
    SetFormPosition(dialog, x < 0 && y < 0 ? poScreenCenter : poDesigned);
    MoveFormToMonitor(dialog, monitor);
}

// The message dialog: QMessageBox with the placement done when its size is known, Ctrl+C copying its
// texts, and Escape doing nothing when there is no cancel button.
class TMessageForm : public QMessageBox {
public:
    // Boxes made by CreateMessageDialog alone keep this default; ShowMessageDialog replaces it
    // with placement on the noted monitor.
    std::function<void(QWidget*)> Place = CentreOnScreen;
    // Governs both Escape and the window's close button; set together with the escape button so
    // the two agree.
    bool HasCancel = false;
    std::vector<QPushButton*> Buttons;  // in their order

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);  // sizes the box
        Place(this);
        ForceForegroundWindow(this);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(CopyText());
            return;
        }
        // QMessageBox can pick an escape button by itself, for example when there is just one
        // button, so the key is swallowed here before the base class sees it.
        if (!HasCancel && event->matches(QKeySequence::Cancel))
            return;
        QMessageBox::keyPressEvent(event);
    }
    QString CopyText() const
    {
        std::vector<QString> captions;
        for (const QPushButton* b : Buttons)
            captions.push_back(b->text());
        return MessageDialogText(windowTitle(), text(), captions);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // QMessageBox refuses to close when it has no escape button, so that case goes straight to
        // QDialog. No button counts as clicked then, which ResultOf turns into mrCancel.
        if (HasCancel)
            QMessageBox::closeEvent(event);
        else
            QDialog::closeEvent(event);  // closed without a button: answers mrCancel
    }
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

QString CaptionOf(TMsgDlgType type)
{
    // The custom type has no caption of its own and shows the application's display name,
    // untranslated.
    if (type == mtCustom)
        return QGuiApplication::applicationDisplayName();
    return TranslateText(MsgDlgTypeCaption(type));
}

QPushButton* AddButton(TMessageForm* box, TMsgDlgBtn b)
{
    QPushButton* button = box->addButton(TranslateText(MsgDlgButtonCaption(b)),
                                         b == mbHelp ? QMessageBox::HelpRole : QMessageBox::ActionRole);
    // The object name is how the default, cancel and Help buttons are found again later, and the
    // ModalResult property is what ResultOf reads, so both must be set on each button.
    button->setObjectName(MsgDlgButtonName(b));
    button->setProperty("ModalResult", MsgDlgButtonResult(b));
    return button;
}

void SetButtonWidths(TMessageForm* box, const std::vector<QPushButton*>& buttons)
{
    int widest = 0;
    // The ampersand marks the shortcut letter and is not drawn, so it is left out of the
    // measurement.
    for (QPushButton* b : buttons)
        widest = std::max(widest, b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))));
    // All buttons share one width. If 50 units come to 88 pixels, a widest caption of 100 gives
    // 108, while one of 60 leaves 88.
    const int width = std::max(HorizontalUnits(box, 50), widest + 8);
    for (QPushButton* b : buttons)
        b->setMinimumWidth(width);
}

// The Help button opens help and leaves the dialog open.
void KeepOpenOnHelp(TMessageForm* box, QPushButton* help, std::function<void()> onHelp)
{
    // Cutting the link to the button box keeps QMessageBox from hearing the click, so it neither
    // closes nor records Help as the clicked button.
    if (auto* buttonBox = box->findChild<QDialogButtonBox*>())
        QObject::disconnect(help, nullptr, buttonBox, nullptr);
    QObject::connect(help, &QPushButton::clicked, box, [onHelp = std::move(onHelp)] {
        if (onHelp)
            onHelp();
    });
}

TModalResult ResultOf(const QMessageBox* box)
{
    const QAbstractButton* clicked = box->clickedButton();
    return clicked ? clicked->property("ModalResult").toInt() : mrCancel;
}

// The one-line input dialog: prompt, an edit box of at most 255 characters, OK and Cancel.
class TInputQueryForm : public QDialog {
public:
    TInputQueryForm(const QString& caption, const QString& prompt, const QString& value, QScreen* monitor)
        : FMonitor(monitor)
    {
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(prompt, this);
        label->setObjectName(QStringLiteral("Prompt"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        Edit = new QLineEdit(value, this);
        Edit->setObjectName(QStringLiteral("Value"));
        // The limit also cuts a longer initial value, and such a cut drops the selection, so
        // selectAll has to come after it.
        Edit->setMaxLength(255);
        Edit->selectAll();
        auto* buttons = new QDialogButtonBox(this);
        buttons->setCenterButtons(true);
        QPushButton* ok = buttons->addButton(TranslateText(MsgDlgButtonCaption(mbOK)), QDialogButtonBox::AcceptRole);
        ok->setObjectName(MsgDlgButtonName(mbOK));
        ok->setDefault(true);
        QPushButton* cancel =
            buttons->addButton(TranslateText(MsgDlgButtonCaption(mbCancel)), QDialogButtonBox::RejectRole);
        cancel->setObjectName(MsgDlgButtonName(mbCancel));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(label);
        layout->addWidget(Edit);
        layout->addWidget(buttons);
        setMinimumWidth(HorizontalUnits(this, 180));
        label->setMaximumWidth(HorizontalUnits(this, 164));
    }
    QLineEdit* Edit;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Two negative coordinates ask for centring on the monitor. This runs after the base
        // class's show event, when the layout has given the dialog its size.
        PlaceOnMonitor(this, FMonitor, -1, -1);
        ForceForegroundWindow(this);
    }

private:
    QScreen* FMonitor;
};

}  // namespace

// Returns once Work has finished, so Work may safely hold references to the caller's locals. An
// exception thrown by Work is carried back and rethrown on the calling thread. Without an
// application object, or on the GUI thread already, Work runs directly; waiting there would block
// the very thread that has to run it.
void OnGuiThread(const std::function<void()>& Work)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Work();
        return;
    }
    // The call is posted through a hand-off the thread checker follows, and the caller waits on a lock of its
    // own rather than on Qt's blocking connection, whose wait it does not see.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            Work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure is stored before done is set under the lock, so the waiter sees it.
        // Notifying while still holding the lock matters too: the waiter cannot return and destroy
        // the condition variable, which lives on its stack, until the guard is released.
        const std::lock_guard guard(lock);
        done = true;
        wake.notify_all();
    };
    // When the post is refused there is nothing to wait for, and the service methods return the
    // defaults they began with.
    if (!PostToMainThread(run)) return;
    std::unique_lock guard(lock);
    // The predicate covers both a spurious wake-up and work that finished before the wait began.
    wake.wait(guard, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

void ExecInFrontOfActiveWindow(QDialog* Dialog, const std::function<void()>& Answer)
{
    // The guard turns null if the new parent is destroyed, taking the dialog with it, while exec
    // runs its event loop. Neither the answer nor the delete may touch the dialog after that.
    QPointer<QDialog> guard(Dialog);
    if (QWidget* active = QApplication::activeWindow())
        Dialog->setParent(active, Dialog->windowFlags());
    // A script's time limit closes the dialog as Escape would.
    CloseAtDialogDeadline(Dialog, [Dialog] { Dialog->reject(); });
    Dialog->exec();
    if (guard) {
        // The answer reads from the dialog's widgets, so it has to come before the delete.
        Answer();
        delete Dialog;
    }
}

TPosition FormPosition(const QWidget* form)
{
    const QVariant v = form->property(PositionProperty);
    // A form that never had a mode set counts as poDesigned, so it keeps its relative place when
    // moved between monitors.
    return v.isValid() ? static_cast<TPosition>(v.toInt()) : poDesigned;
}

void SetFormPosition(QWidget* form, TPosition position)
{
    form->setProperty(PositionProperty, static_cast<int>(position));
}

QScreen* MonitorOf(const QWidget* window)
{
    // No screen is found when the window's centre lies outside all of them, for instance when it
    // was dragged past an edge; the window's own screen and then the primary one stand in.
    if (QScreen* s = QGuiApplication::screenAt(window->frameGeometry().center()))
        return s;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QScreen* ActiveMonitor()
{
    const QWidget* active = QApplication::activeWindow();
    return active ? MonitorOf(active) : QGuiApplication::primaryScreen();
}

QPoint CentreOnMonitor(const QSize& form, const QRect& monitor)
{
    // A 400 x 300 form on a 1920 x 1080 monitor whose left edge is at 1920 goes to x = 1920 + 960
    // - 200 = 2680 and y = 540 - 150 = 390.
    return {monitor.left() + monitor.width() / 2 - form.width() / 2,
            monitor.top() + monitor.height() / 2 - form.height() / 2};
}

QPoint MonitorPlacement(const QRect& form, const QRect& from, const QRect& to, bool centred)
{
    if (centred)
        return CentreOnMonitor(form.size(), to);
    // Moving from a 1920 x 1080 monitor at the origin to a 1280 x 1024 one starting at x = 1920, a
    // form at (480, 270) gets offsets 320 and 256 and lands at (2240, 256). The max with 1 avoids
    // dividing by zero for an empty source rectangle.
    const double dx = form.left() - from.left(), dy = form.top() - from.top();
    return {to.left() + Round(dx * to.width() / std::max(1, from.width())),
            to.top() + Round(dy * to.height() / std::max(1, from.height()))};
}

bool ForceForegroundWindow(QWidget* window)
{
    if (!window)
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }
    return window->isActiveWindow();
}

void MoveFormToMonitor(QWidget* form, QScreen* monitor)
{
    if (!form || !monitor)
        return;
    QScreen* current = MonitorOf(form);
    if (monitor == current)
        return;
    // Uses the frame's rectangle because move positions the frame, title bar included, not the
    // client area.
    form->move(MonitorPlacement(form->frameGeometry(), current->geometry(), monitor->geometry(),
                                FormPosition(form) == poScreenCenter));
}

QMessageBox* CreateMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    auto* box = new TMessageForm;
    box->setWindowTitle(CaptionOf(DlgType));
    box->setIcon(IconOf(DlgType));
    box->setTextFormat(Qt::PlainText);
    box->setText(Msg);
    std::vector<QPushButton*> buttons;
    for (TMsgDlgBtn b : MsgDlgButtonList(Buttons))
        buttons.push_back(AddButton(box, b));
    if (auto* buttonBox = box->findChild<QDialogButtonBox*>())
        buttonBox->setCenterButtons(true);
    // Widths need the complete list, since the widest caption decides for every button.
    SetButtonWidths(box, buttons);
    if (const auto def = MsgDlgDefaultButton(Buttons))
        box->setDefaultButton(box->findChild<QPushButton*>(MsgDlgButtonName(*def)));
    // Without a cancel button HasCancel stays false, and the form then ignores Escape.
    if (const auto cancel = MsgDlgCancelButton(Buttons)) {
        box->setEscapeButton(box->findChild<QPushButton*>(MsgDlgButtonName(*cancel)));
        box->HasCancel = true;
    }
    box->Buttons = buttons;
    return box;
}

TModalResult TWidgetMessageDialogs::ShowMessageDialog(const TMessageDialogRequest& request)
{
    // Stands as the answer if the dialog is destroyed along with its parent before it can be read.
    TModalResult result = mrCancel;
    // The capture is evaluated on the calling thread, so the deadline is read there, while the
    // body runs on the GUI thread.
    OnGuiThread([&, deadline = DialogDeadline()] {
        const TDialogDeadlineScope scope(deadline);   // the caller's, on the GUI thread
        // Noted before the dialog exists, because once shown the dialog becomes the active window
        // itself.
        QScreen* monitor = ActiveMonitor();
        // Without a help to open, the Help button is left out (a box of Help alone gets OK instead).
        TMsgDlgButtons buttons = request.Buttons;
        if (!OnHelp && buttons.Contains(mbHelp)) {
            buttons.Exclude(mbHelp);
            if (MsgDlgButtonList(buttons).empty()) buttons.Include(mbOK);
        }
        // The cast relies on CreateMessageDialog making a TMessageForm; it must change along with
        // that function.
        auto* form = static_cast<TMessageForm*>(CreateMessageDialog(request.Message, request.DlgType, buttons));
        form->Place = [monitor, x = request.X, y = request.Y](QWidget* w) { PlaceOnMonitor(w, monitor, x, y); };
        if (!request.DetailedText.isEmpty()) form->setDetailedText(request.DetailedText);
        if (auto* help = form->findChild<QPushButton*>(MsgDlgButtonName(mbHelp)))
            KeepOpenOnHelp(form, help, [this, request] {
                if (OnHelp)
                    OnHelp(request.HelpCtx, request.HelpFileName);
            });
        ExecInFrontOfActiveWindow(form, [&] { result = ResultOf(form); });
    });
    return result;
}

bool TWidgetMessageDialogs::ShowInputQuery(const QString& caption, const QString& prompt, QString& value)
{
    bool accepted = false;
    OnGuiThread([&, deadline = DialogDeadline()] {
        const TDialogDeadlineScope scope(deadline);
        auto* form = new TInputQueryForm(caption, prompt, value, ActiveMonitor());
        ExecInFrontOfActiveWindow(form, [&] {
            accepted = form->result() == QDialog::Accepted;
            // The caller's text is replaced on OK alone; after Cancel it keeps its old value.
            if (accepted)
                value = form->Edit->text();
        });
    });
    return accepted;
}

TAskOnceAnswer TWidgetMessageDialogs::ShowAskOnce(const TAskOnceRequest& request)
{
    TAskOnceAnswer answer;
    OnGuiThread([&, deadline = DialogDeadline()] {
        const TDialogDeadlineScope scope(deadline);
        auto* dialog = NewForm<TdlgAskOnce>();
        dialog->SetMessage(request.Message);
        dialog->SetButtons(request.Buttons);
        dialog->show();
        dialog->hide();
        ExecInFrontOfActiveWindow(dialog, [&] {
            answer.Result = dialog->result();
            answer.DoNotShowAgain = dialog->cbAskAgain->isChecked();
        });
    });
    return answer;
}

void UseWidgetMessageDialogs()
{
    // The static object lives until the process ends, so the registered pointer stays valid, and
    // repeated calls install the same instance.
    static TWidgetMessageDialogs dialogs;
    SetMessageDialogs(&dialogs);
}

}  // namespace brs
