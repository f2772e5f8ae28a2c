/*
 * A refresh first takes the old picture from the chart, then waits for the timer, whose step picks
 * the picture, sets caption and title and has the histogram drawn. The chart comes from an
 * installed factory and may be missing, so its uses are guarded by FChart, while the captions
 * still follow the image. The chart borrows its pictures: they belong to the image or to
 * FThumbGraphic, and must be withdrawn before they are freed.
 */
#include "dialogHistogram.h"

#include "uClassifyParts.h"

#include "shell/uShellLog.h"

#include "effects/uEffectProcessor.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Settings.h"

#include <QBuffer>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace brs {

namespace {

// Both the channel order of the chart and the names under which the boxes are stored; changing a
// text loses the user's stored choice for that box.
const char* const ChannelNames[] = {"RGB", "Red", "Green", "Blue"};

}  // namespace

TdlgHistogram::TdlgHistogram(QWidget* Owner, bool StorePosition, const QString& Key)
    : TDockableForm(Owner, StorePosition, Key)
{
    setObjectName(QStringLiteral("dlgHistogram"));
    setWindowTitle(QStringLiteral("Histogram"));
    resize(400, 300);
    SetFormPosition(this, poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty factory, or one that returns null, leaves FChart null and the window works on
    // without a chart.
    if (const TClassifyHistogramFactory& factory = ClassifyHistogramFactory(); factory) FChart = factory(this);
    if (FChart) {
        FChart->Widget()->setObjectName(QStringLiteral("fraHistogram1"));
        layout->addWidget(FChart->Widget());
    } else {
        // The blank label takes the chart's place in the layout and carries the same object name.
        auto* none = new QLabel(this);
        none->setObjectName(QStringLiteral("fraHistogram1"));
        layout->addWidget(none);
    }
    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    timRefresh->setSingleShot(true);
    timRefresh->setInterval(200);
    connect(timRefresh, &QTimer::timeout, this, [this] { timRefreshTimer(); });
    TranslateForm(this);
    FDesignCaption = windowTitle();
    if (DockClient()) DockClient()->resize(400, 300);

    // With nothing stored, the default i == 0 checks the RGB box and leaves red, green and blue
    // unchecked. The draw style is not read here but in the first timer step that finds none
    // chosen.
    if (FChart) {
        const QString section = QLatin1String(Section);
        for (int i = 0; i < 4; ++i)
            FChart->SetChannel(i, ReadFromRegistry(section, QLatin1String(ChannelNames[i]), i == 0).ToBool());
    }
}

TdlgHistogram::~TdlgHistogram()
{
    // The chart's widget is a child of this window and is still alive here, as children are freed
    // later by the base class; its state can therefore be read now.
    if (!FChart) return;
    const QString section = QLatin1String(Section);
    for (int i = 0; i < 4; ++i) WriteToRegistry(section, QLatin1String(ChannelNames[i]), FChart->Channel(i));
    // A window closed before a style was chosen reports -1, which is stored as 0.
    WriteToRegistry(section, QStringLiteral("DrawStyle"), std::max(FChart->DrawStyle(), 0));
    // FThumbGraphic is freed before the chart's widget, so the chart must let go of it first.
    FChart->SetGraphic(nullptr);
}

void TdlgHistogram::ClearChart()
{
    if (!FChart) return;
    // Setting no picture does not redraw by itself; the update that follows empties the chart.
    FChart->SetGraphic(nullptr);
    FChart->UpdateHistogram();
    FChart->SetTitle(QString());
}

void TdlgHistogram::ScheduleRefresh()
{
    if (QWidget* top = DockClient() && DockClient()->isFloating() ? DockClient() : window(); top && top->isVisible())
        top->raise();
    // The owner may change or free the image before the timer fires, so the borrowed picture is
    // given back now and not in the timer's step.
    if (FChart && FChart->Graphic()) ClearChart();
    timRefresh->start();
}

void TdlgHistogram::FormShow() { ScheduleRefresh(); }

void TdlgHistogram::timRefreshTimer()
{
    timRefresh->stop();
    auto setCaption = [this](const QString& Caption) {
        setWindowTitle(Caption);
        if (DockClient()) DockClient()->setWindowTitle(Caption);
    };
    try {
        // A negative index means no style has been chosen yet, so the stored one is applied once
        // and later refreshes keep the user's choice. The number is read as text: "2" gives 2,
        // while text that is no number gives 0.
        if (FChart && FChart->DrawStyle() < 0) {
            bool ok = false;
            const int stored =
                ReadFromRegistry(QLatin1String(Section), QStringLiteral("DrawStyle"), 0).ToString().toInt(&ok);
            FChart->SetDrawStyle(ok ? stored : 0);
        }
        if (!Image) {
            ClearChart();
            setCaption(FDesignCaption + QStringLiteral(" (none)"));
            return;
        }
        if (FChart) FChart->SetTitle(QFileInfo(Image->FileName).fileName());
        TDibGraphic* graphic = Image->Graphic();
        if (graphic && !graphic->IsEmpty()) {
            setCaption(FDesignCaption);
        } else {
            if (!Image->HasThumb()) {
                // Width and height both take ThumbWidth, so the bounds are square: a ThumbWidth of
                // 160 asks for 160 by 160, with Proportional set for the picture within it.
                TResizeSettings* settings = ResizeSettings()->Reset();
                settings->Width = Image->ThumbWidth();
                settings->Height = Image->ThumbWidth();
                settings->Proportional = true;
                Image->CreateThumb(settings, false, false, false, false);
            }
            // This frees the picture of the previous thumbnail, which ScheduleRefresh has by then
            // taken from the chart. The new one is kept as a member because the chart goes on
            // using it after this method returns.
            FThumbGraphic = std::make_unique<TJpegGraphic>();
            // QBuffer works on the array it is given, so this local must outlive the stream.
            QByteArray bytes = Image->ThumbStream;
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadOnly);
            FThumbGraphic->LoadFromStream(stream);
            graphic = FThumbGraphic.get();
            setCaption(FDesignCaption + QStringLiteral(" (indicative)"));
        }
        if (FChart) {
            FChart->SetGraphic(graphic);
            FChart->UpdateHistogram();
        }
    } catch (const Exception& e) {
        qCDebug(lcShell) << "histogram not drawn:" << e.Message();
        ClearChart();
    } catch (const std::exception& e) {
        qCDebug(lcShell) << "histogram not drawn:" << e.what();
        ClearChart();
    }
}

}  // namespace brs
