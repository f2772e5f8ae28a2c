// Answers a modal dialog of a test once the dialog's own event loop runs.
#pragma once

#include "foundation/base/Handoff.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

namespace brs {

// Runs the action on the next modal dialog once it is shown. The timer polls the event loop that the
// dialog's exec runs; it is gone when the helper goes out of scope.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> action) : FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(5);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || FDone)
                return;
            FDone = true;
            FTimer->stop();
            action(modal);
        });
        FTimer->start();
    }
    bool Done() const { return FDone; }

private:
    std::unique_ptr<QTimer> FTimer;
    bool FDone = false;
};

// Runs the work on a worker thread while the GUI thread's event loop runs (at most 20 s); false when the
// work did not end in time.
inline bool RunOnWorkerThread(const std::function<void()>& work)
{
    bool ended = false;
    QEventLoop loop;
    std::thread worker([&] {
        work();
        PostToMainThread([&] { ended = true; loop.quit(); });
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    QCoreApplication::processEvents();
    return ended;
}

}  // namespace brs
