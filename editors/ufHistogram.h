// TfraHistogram: the 256-level histograms of a picture (intensity, red, green, blue) drawn as areas or lines,
// flat or in a pseudo-3D view, and printed with a title. THistogramChart is its chart: series of 256 counts
// over a bottom axis fixed at 0..256, a hidden left axis whose maximum the largest shown count sets, and a
// title shown only while printing.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QToolButton;

namespace brs {
class TDibGraphic;
}

namespace brs::editors {

// One series of the chart: a colour for all its points and one count per level.
struct THistogramSeries {
    QColor Color;
    bool Area = true;  // an area without area lines; false: a line
    std::array<int, 256> Counts{};
};

class THistogramChart : public QWidget {
    Q_OBJECT

public:
    // The depth of the 3D view, in percent.
    static constexpr int Chart3DPercent = 45;

    explicit THistogramChart(QWidget* Parent = nullptr);

    // Frees every series; hides the legend; the left axis hidden with maximum 0; the bottom axis without
    // labels, ticks or grid.
    void Clear();
    // Attaches a series; the left axis maximum rises to its largest count when that is larger.
    void AddSeries(const THistogramSeries& Series);

    const std::vector<THistogramSeries>& Series() const { return FSeries; }
    int LeftAxisMaximum() const { return FLeftMaximum; }
    bool LeftAxisVisible() const { return false; }
    bool LegendVisible() const { return false; }
    int BottomAxisMinimum() const { return 0; }
    int BottomAxisMaximum() const { return 256; }

    bool View3D() const { return FView3D; }
    void SetView3D(bool Value);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    bool TitleVisible() const { return FTitleVisible; }
    void SetTitleVisible(bool Value);

    // Draws the chart into Rect: the white background, the title when visible, the back series first.
    void Draw(QPainter& Painter, const QRect& Rect) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::vector<THistogramSeries> FSeries;
    int FLeftMaximum = 0;
    bool FView3D = false;
    QString FTitle = QStringLiteral("Histogram");
    bool FTitleVisible = false;
};

class TfraHistogram : public QWidget {
    Q_OBJECT

public:
    explicit TfraHistogram(QWidget* Parent = nullptr);

    // The picture to analyse; not owned. Set by the host before UpdateHistogram.
    TDibGraphic* Graphic = nullptr;

    // Rebuilds the chart from Graphic: the checked channels (intensity alone when none is) in the order
    // intensity, red, green, blue, as areas ("Bar") or lines ("Line"). Without a picture the chart is only
    // cleared. A picture that is not true colour is counted through a true-colour copy.
    void UpdateHistogram();
    // The chart's title text (shown only while printing).
    void SetTitle(const QString& Text);
    // Shows the title, prints the chart and its title on one page of the printer the print service sets up,
    // and hides the title again, also when printing fails (the error passes on).
    void Print();

    // The series colours of intensity, red, green and blue.
    static QColor ChannelColor(int Channel);

    QWidget* pnlSelect;
    QCheckBox* cbRGB;
    QCheckBox* cbRed;
    QCheckBox* cbGreen;
    QCheckBox* cbBlue;
    QLabel* lblDrawStyle;
    QComboBox* cmbDrawStyle;
    QToolButton* pb3D;
    QPushButton* pbPrint;
    THistogramChart* crtHistogram;

private:
    void cbRGBClick();
    void pb3DClick();
    // Print, its error shown and logged.
    void pbPrintClick();
    void ClearChart();
};

}  // namespace brs::editors
