#include "ScriptRunWatch.h"

#include "foundation/gui/InputGate.h"
#include "scripting/engine/PascalScripter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace brs::script {

namespace {

// Events are handled at most this often; breaths longer apart than PauseMs mean the script waited in the
// program (a modal form of its own), which starts its busy time again.
constexpr qint64 EventsEveryMs = 30;
constexpr qint64 PauseMs = 500;

bool OnWidgetThread()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

TScriptRunWatch::TScriptRunWatch(TatPascalScripter& scripter) : FScripter(scripter) {}

TScriptRunWatch::~TScriptRunWatch() { delete FWindow.data(); }

void TScriptRunWatch::Start()
{
    FActive = OnWidgetThread();
    if (!FActive) return;
    FClock.start();
    FBusySince = FLastBreath = 0;
    FLastEvents = -1;
    FGate = std::make_unique<TInputGate>();
    FGate->OpenAllButThoseShown();
}

void TScriptRunWatch::Stop()
{
    FActive = false;
    FGate.reset();
    delete FWindow.data();
}

void TScriptRunWatch::Breathe()
{
    if (!FActive) return;
    const qint64 now = FClock.elapsed();
    if (!FWindow && now - FLastBreath > PauseMs) FBusySince = now;
    FLastBreath = now;
    if (FLastEvents >= 0 && now - FLastEvents < EventsEveryMs) return;
    FLastEvents = now;
    if (!FWindow && now - FBusySince >= ShowAfterMs) ShowWindow();
    // A Stop taken back (the user went on waiting for a program) brings the window back.
    else if (FWindow && FWindow->isHidden() && !FScripter.CancelRequested()) FWindow->show();
    // The gate drops what the user meant for the windows behind the run (the window, once up, is modal too).
    QCoreApplication::processEvents();
    FLastBreath = FClock.elapsed();
}

void TScriptRunWatch::ShowWindow()
{
    auto* window = new QDialog(QApplication::activeWindow());
    window->setObjectName(QString::fromLatin1(WindowName));
    window->setWindowTitle(QStringLiteral("Script running..."));
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("Script running..."), window));
    auto* stop = new QPushButton(QStringLiteral("Stop"), window);
    stop->setObjectName(QStringLiteral("btnStop"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(stop);
    layout->addLayout(row);
    // Stop, Esc and closing the window all reject it.
    QObject::connect(stop, &QPushButton::clicked, window, &QDialog::reject);
    QObject::connect(window, &QDialog::rejected, window, [this] { FScripter.CancelByUser(); });
    FWindow = window;
    window->show();
}

}  // namespace brs::script
