// TdlgHistogram, "Histogram": the tool window charting the classify manager's current image. An image whose
// pixels are loaded is charted from them; otherwise from its thumbnail, made when missing, and the caption
// says "(indicative)"; without an image it says "(none)". Refreshes go through a 200 ms timer; the channel
// boxes and the draw style are kept under "Histogram".
#pragma once

#include "shell/docking/uDockForm.h"

#include <memory>

class QTimer;

namespace brs {

class IClassifyHistogramPart;
class TDibGraphic;
class TImageItem;

class TdlgHistogram : public TDockableForm {
    Q_OBJECT
public:
    static constexpr const char* Section = "Histogram";

    TdlgHistogram(QWidget* Owner, bool StorePosition = true, const QString& Key = QStringLiteral("dlgHistogram"));
    ~TdlgHistogram() override;

    // The image shown (not owned), written directly by the owner.
    TImageItem* Image = nullptr;
    const QString& DesignCaption() const { return FDesignCaption; }
    // The chart (none when no chart is installed).
    IClassifyHistogramPart* fraHistogram1() const { return FChart; }
    // The picture charted from the thumbnail.
    TDibGraphic* ThumbGraphic() const { return FThumbGraphic.get(); }

    // Brings the window to the top of the tool windows, clears the chart and restarts the timer.
    void ScheduleRefresh();
    void FormShow() override;
    // The timer's step; every error ends in a cleared chart.
    void timRefreshTimer();

    QTimer* timRefresh;

private:
    void ClearChart();

    IClassifyHistogramPart* FChart = nullptr;
    std::unique_ptr<TDibGraphic> FThumbGraphic;
    QString FDesignCaption;
};

}  // namespace brs
