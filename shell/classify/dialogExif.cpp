/*
 * A show or an outside request goes through ScheduleRefresh to the timer, and the timer's step
 * hands the window's own record to the panel and has it read again. The panel holds a plain
 * pointer to that record, so the pointer must be gone before the record is.
 */
#include "dialogExif.h"

#include "ufExif.h"

#include "foundation/gui/omPublic_translateform.h"
#include "model/uWallSched_ImageItem.h"

#include <QDockWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brs {

TdlgExif::TdlgExif(QWidget* Owner, bool StorePosition, const QString& Key)
    : TDockableForm(Owner, StorePosition, Key), FImageItem(NewObject<TImageItem>(nullptr))
{
    setObjectName(QStringLiteral("dlgExif"));
    setWindowTitle(QStringLiteral("Exif information..."));
    resize(360, 520);
    SetFormPosition(this, poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fraExif1 = new TfraExif(this);
    fraExif1->setObjectName(QStringLiteral("fraExif1"));
    layout->addWidget(fraExif1);
    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    timRefresh->setSingleShot(true);
    timRefresh->setInterval(200);
    connect(timRefresh, &QTimer::timeout, this, [this] { timRefreshTimer(); });
    TranslateForm(this);
    // Taken after TranslateForm, so DesignCaption gives the translated title.
    FDesignCaption = windowTitle();
    if (DockClient()) {
        DockClient()->setWindowTitle(windowTitle());
        DockClient()->resize(360, 520);
        SetFloatingSize(QSize(360, 520));
    }
}

TdlgExif::~TdlgExif()
{
    // The panel is a child widget and is freed by the base class, after FImageItem has already
    // gone; without this line it would keep a dangling pointer in between.
    fraExif1->ImageItem = nullptr;
}

void TdlgExif::ScheduleRefresh()
{
    if (QWidget* top = DockClient() && DockClient()->isFloating() ? DockClient() : window(); top && top->isVisible())
        top->raise();
    timRefresh->start();
}

void TdlgExif::FormShow() { ScheduleRefresh(); }

void TdlgExif::timRefreshTimer()
{
    // Ends a waiting run when the step is called directly, so one request does not refresh twice.
    timRefresh->stop();
    fraExif1->ImageItem = FImageItem.get();
    fraExif1->RefreshExif();
}

}  // namespace brs
