// The picture pane of the open-picture dialog: the size of the picture pointed at, the picture itself
// scaled into the pane, and a button (or a double-click) that shows it larger in the preview window.
// Pictures are read on a reader thread of the pane through the request's preview function; while the user
// points through a folder the newest file wins and results for files pointed at before are dropped, so the
// dialog never waits for a slow file.
#pragma once

#include "foundation/base/Handoff.h"
#include "foundation/dialogs/omPublic_filedlg.h"

#include <QFrame>
#include <QImage>
#include <condition_variable>
#include <mutex>
#include <thread>

class QDialog;
class QLabel;
class QScreen;
class QToolButton;

namespace brs {

// Paints a picture scaled proportionally and centred, or its caption when it has none.
class TPicturePaintPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPicturePaintPanel(QWidget* Parent = nullptr);
    void SetPicture(const QImage& Picture);
    const QImage& Picture() const { return FPicture; }
    void SetCaption(const QString& Caption);
    const QString& Caption() const { return FCaption; }

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    QImage FPicture;
    QString FCaption;
};

class TPicturePreviewPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPicturePreviewPanel(TPicturePreviewFunction Preview, QWidget* Parent = nullptr);
    // Waits for the file being read.
    ~TPicturePreviewPanel() override;

    // The dialog was shown: no picture, no last file, "(None)".
    void Clear();
    // The user pointed at a file: the same file as last time changes nothing; a file that does not exist
    // shows "(None)" at once; any other is read on the reader thread and shown when it is still the newest.
    void SelectionChanged(const QString& FileName);
    // Shows the preview window modally.
    void PreviewClick();

    const QString& LastFile() const { return FLastFile; }
    const QImage& Picture() const { return PaintPanel->Picture(); }
    // True while a file pointed at has not been shown yet.
    bool Reading() const { return FShownGeneration != FGeneration; }

    QLabel* PictureLabel;
    QToolButton* PreviewButton;
    TPicturePaintPanel* PaintPanel;

signals:
    // The pane shows the result for the newest file (or "(None)").
    void PictureShown(const QString& FileName);

private:
    void ReaderLoop();
    void ShowResult(quint64 Generation, const QString& FileName, const std::optional<QImage>& Picture);

    TPicturePreviewFunction FPreview;
    QString FLastFile;
    quint64 FGeneration = 0;       // GUI thread: the newest request
    quint64 FShownGeneration = 0;  // GUI thread: the request the pane shows
    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<std::pair<quint64, QString>> FPending;  // under FLock
    bool FStop = false;                                   // under FLock
    THandoffReceiver FResults;  // the reader's pictures, shown on the GUI thread; dropped with the panel
    std::thread FReader;
};

// The preview window of a picture: a sizeable tool window "PreviewForm" captioned "Preview", centred on
// the screen, closed by Escape, with the picture scaled proportionally into a bordered pane. A picture with
// a width sizes the window's client area to the picture plus the pane's frame plus 10 pixels, but at most
// three quarters of the screen's width and height.
QDialog* NewPreviewForm(const QImage& Picture, QWidget* Parent = nullptr, QScreen* Screen = nullptr);

}  // namespace brs
