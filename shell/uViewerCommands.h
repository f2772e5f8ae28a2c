// Private to the collection viewer: the scopes its long commands hold while they run, so that the cursor,
// the progress bar and the key watch are put back on every path, an exception's included (the cursor's is
// the image library's THourglassScope).
//
// Private: the scopes of the viewer's long commands (hourglass, progress bar, the Esc watch, which closes the
// windows to the user's input through an input gate), undone on every path.
#pragma once

#include "foundation/gui/InputGate.h"
#include "imaging/core/EnMisc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QProgressBar>

namespace brs {

// The progress bar runs from 0 to Max and goes back to 0 when the scope ends.
class TProgressRun {
public:
    TProgressRun(QProgressBar* Bar, int Max) : FBar(Bar)
    {
        FBar->setMaximum(std::max(Max, 1));
        FBar->setValue(0);
    }
    ~TProgressRun() { FBar->setValue(0); }
    void Step()
    {
        FBar->setValue(FBar->value() + 1);
        FBar->repaint();
    }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

private:
    QProgressBar* FBar;
};

// The list counted again and its selection taken from the marks when the scope ends, after a command that
// freed some of the shown objects (Viewer: the collection viewer).
template <class TViewer> class TListCountedAtEnd {
public:
    explicit TListCountedAtEnd(TViewer* Viewer) : FViewer(Viewer) {}
    ~TListCountedAtEnd()
    {
        FViewer->SetListCount();
        FViewer->SyncSelection();
        FViewer->UpdateStatus();
        FViewer->ActiveView()->viewport()->update();
    }
    TListCountedAtEnd(const TListCountedAtEnd&) = delete;
    TListCountedAtEnd& operator=(const TListCountedAtEnd&) = delete;

private:
    TViewer* FViewer;
};

// Closes the windows to the user's input while a command works image by image (only the questions it asks
// take it), so no click or key frees what the command holds; an Esc meant for a blocked window is taken and
// remembered. The command asks between two images, after the pending events have run.
class TEscWatch {
public:
    // Runs the pending events; true once Esc was pressed.
    bool Pressed()
    {
        QCoreApplication::processEvents();
        return FGate.EscPressed();
    }

private:
    TInputGate FGate;
};

}  // namespace brs
