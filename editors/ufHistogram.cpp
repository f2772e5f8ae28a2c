/*
 * Turns a picture into histogram series and paints them, on the screen or on a printed page. The
 * frame's controls lead to UpdateHistogram, which counts the checked channels and hands the chart
 * one series per channel; the 3D button only changes how the chart is drawn. The chart keeps its
 * own copies of the series, so it repaints without going back to the picture. Painting and
 * printing share one Draw routine, which works in whatever coordinates the painter has, so Print
 * only sets a scale and a font before calling it.
 */
#include "ufHistogram.h"

#include "PrintService.h"
#include "imaging/core/EnMisc.h"
#include "uSettingsDialog.h"

#include "transforms/HistogramLibrary.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/transforms/EnTransf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace brs::editors {

// ---- The chart ----------------------------------------------------------------------------------------------

THistogramChart::THistogramChart(QWidget* Parent) : QWidget(Parent)
{
    setMinimumSize(120, 80);
    // Qt need not erase the background first, because Draw fills the whole rectangle with white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The maximum goes back to 0 with the series, otherwise a tall series from the previous picture
// would keep flattening the new ones. Title and 3D state stay as they are.
void THistogramChart::Clear()
{
    FSeries.clear();
    FLeftMaximum = 0;
    update();
}

// All series share one left scale. After peaks of 300 and then 120 the maximum stays 300, and the
// second series reaches 40 percent of the height.
void THistogramChart::AddSeries(const THistogramSeries& Series)
{
    const int largest = *std::max_element(Series.Counts.begin(), Series.Counts.end());
    if (largest > FLeftMaximum) FLeftMaximum = largest;
    FSeries.push_back(Series);
    update();
}

void THistogramChart::SetView3D(bool Value)
{
    FView3D = Value;
    update();
}

void THistogramChart::SetTitle(const QString& Value)
{
    FTitle = Value;
    update();
}

void THistogramChart::SetTitleVisible(bool Value)
{
    FTitleVisible = Value;
    update();
}

// Changes no state of the chart and gives the painter back as it came, so each way out after save
// must pass a restore.
void THistogramChart::Draw(QPainter& Painter, const QRect& Rect) const
{
    Painter.save();
    Painter.fillRect(Rect, Qt::white);
    QRect plot = Rect.adjusted(4, 4, -4, -4);
    if (FTitleVisible) {
        const int line = Painter.fontMetrics().height();
        Painter.setPen(Qt::black);
        Painter.drawText(QRect(plot.left(), plot.top(), plot.width(), line), Qt::AlignLeft | Qt::AlignVCenter, FTitle);
        plot.setTop(plot.top() + line + 4);
    }
    // The 3D view: the walls recede up and to the right by the depth; each series takes its slice of it, the
    // first series in front.
    const int depth = FView3D ? std::min(plot.width(), plot.height()) * Chart3DPercent / 100 / 3 : 0;
    // Room for the shift is taken from the top and the right, so that the rearmost series still
    // fits. A plot of 300 x 200 gives a depth of 200 * 45 / 100 / 3 = 30 and leaves 270 x 170 for
    // each series.
    plot.adjust(0, depth, -depth, 0);
    // Too little room is left for a curve, as in a tiny rectangle or under a high title line; the
    // background and title stay drawn.
    if (plot.width() < 2 || plot.height() < 2) {
        Painter.restore();
        return;
    }
    // A pen of width 0 is one device pixel wide under any scale, so the lines stay thin on a
    // scaled printer page too.
    const QPen wall(QColor(128, 128, 128), 0);
    if (depth > 0) {
        Painter.setPen(wall);
        // The left, rear and right edges of the floor; the bottom axis drawn at the end closes it
        // in front.
        Painter.drawLine(plot.bottomLeft(), plot.bottomLeft() + QPoint(depth, -depth));
        Painter.drawLine(plot.bottomLeft() + QPoint(depth, -depth), plot.bottomRight() + QPoint(depth, -depth));
        Painter.drawLine(plot.bottomRight(), plot.bottomRight() + QPoint(depth, -depth));
    }
    const int n = int(FSeries.size());
    // Each of the 256 levels gets an equal strip of the width, usually a fraction of a pixel more
    // or less than a whole number, hence the floating point.
    const double xStep = double(plot.width()) / 256;
    // Painted from the last series to the first, so that the front ones cover those behind.
    for (int i = n - 1; i >= 0; --i) {
        const THistogramSeries& series = FSeries[size_t(i)];
        // With four series and a depth of 30 the shifts are 0, 7.5, 15 and 22.5. A single series
        // stays on the front edge.
        const QPointF shift = n > 1 ? QPointF(double(depth) * i / n, -double(depth) * i / n) : QPointF();
        // QRect::bottom() is the last row inside the rectangle; one more gives its lower edge, so
        // a count equal to the maximum ends exactly at the plot's top.
        const double base = plot.bottom() + 1;
        // Places a level in the middle of its strip, at a height in proportion to the left
        // maximum. With all counts 0 the maximum is 0 too; the test avoids that division and
        // leaves the curve on the base.
        auto at = [&](int level) {
            const double share = FLeftMaximum > 0 ? double(series.Counts[size_t(level)]) / FLeftMaximum : 0;
            return QPointF(plot.left() + (level + 0.5) * xStep, base - share * plot.height()) + shift;
        };
        if (series.Area) {
            // The outline starts and ends on the base at the plot's full width, half a strip
            // outside the first and last points, so the area closes along the bottom.
            QPainterPath path(QPointF(plot.left(), base) + shift);
            for (int level = 0; level < 256; ++level) path.lineTo(at(level));
            path.lineTo(QPointF(plot.left() + 256 * xStep, base) + shift);
            path.closeSubpath();
            Painter.fillPath(path, series.Color);
        } else {
            QPolygonF line;
            for (int level = 0; level < 256; ++level) line << at(level);
            Painter.setPen(QPen(series.Color, 0));
            Painter.drawPolyline(line);
        }
    }
    // The bottom axis: a line, no labels, ticks or grid.
    Painter.setPen(QPen(Qt::black, 0));
    // Drawn after the series, so that no area covers the axis.
    Painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    Painter.restore();
}

void THistogramChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect());
}

// ---- The frame ----------------------------------------------------------------------------------------------

TfraHistogram::TfraHistogram(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraHistogram"));
    pnlSelect = NewControl<QWidget>(this, "pnlSelect");
    cbRGB = NewControl<QCheckBox>(pnlSelect, "cbRGB", QStringLiteral("RGB"));
    cbRGB->setChecked(true);
    cbRed = NewControl<QCheckBox>(pnlSelect, "cbRed", QStringLiteral("Red"));
    cbGreen = NewControl<QCheckBox>(pnlSelect, "cbGreen", QStringLiteral("Green"));
    cbBlue = NewControl<QCheckBox>(pnlSelect, "cbBlue", QStringLiteral("Blue"));
    auto* select = new QHBoxLayout(pnlSelect);
    select->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox* box : {cbRGB, cbRed, cbGreen, cbBlue}) {
        select->addWidget(box);
        // The clicked signal comes from the user's action and not from setChecked, so code may set
        // the boxes without starting a count.
        connect(box, &QCheckBox::clicked, this, &TfraHistogram::cbRGBClick);
    }
    lblDrawStyle = NewControl<QLabel>(this, "lblDrawStyle", QStringLiteral("Draw style"));
    cmbDrawStyle = NewControl<QComboBox>(this, "cmbDrawStyle");
    cmbDrawStyle->addItems({QStringLiteral("Bar"), QStringLiteral("Line")});
    cmbDrawStyle->setCurrentIndex(0);
    lblDrawStyle->setBuddy(cmbDrawStyle);
    // Unlike clicked, currentIndexChanged also fires when code changes the index; connecting after
    // the initial choice keeps the constructor from starting an update.
    connect(cmbDrawStyle, &QComboBox::currentIndexChanged, this, &TfraHistogram::cbRGBClick);
    pb3D = NewControl<QToolButton>(this, "pb3D");
    pb3D->setText(QStringLiteral("3D"));
    pb3D->setToolTip(QStringLiteral("show histogram in 3D..."));
    pb3D->setCheckable(true);
    pb3D->setAutoRaise(true);
    connect(pb3D, &QToolButton::clicked, this, &TfraHistogram::pb3DClick);
    pbPrint = NewControl<QPushButton>(this, "pbPrint", QStringLiteral("Print..."));
    connect(pbPrint, &QPushButton::clicked, this, &TfraHistogram::pbPrintClick);
    crtHistogram = NewControl<THistogramChart>(this, "crtHistogram");

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(pnlSelect);
    top->addWidget(lblDrawStyle);
    top->addWidget(cmbDrawStyle);
    top->addStretch(1);
    top->addWidget(pb3D);
    top->addWidget(pbPrint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(crtHistogram, 1);
    // Reads the 3D button and writes to the chart, so both must exist by now.
    ClearChart();
}

// Channel must be 0 to 3, the same numbering as the planes in UpdateHistogram; it is not checked
// here.
QColor TfraHistogram::ChannelColor(int Channel)
{
    static const QColor colours[4] = {QColor(80, 80, 80), QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 128)};
    return colours[Channel];
}

// Takes the 3D state from the button again, so chart and button agree after each rebuild.
void TfraHistogram::ClearChart()
{
    crtHistogram->Clear();
    crtHistogram->SetView3D(pb3D->isChecked());
}

void TfraHistogram::UpdateHistogram()
{
    if (!Graphic || Graphic->IsEmpty()) {
        ClearChart();
        return;
    }
    const THourglassScope wait;
    // The histogram routine counts true-colour pictures only; any other is counted through a copy.
    const TDibGraphic* source = Graphic;
    // Declared outside the branch because source may point to it until the counting is done.
    TDibGraphic copy;
    if (Graphic->ImageFormat() != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.ApplyOnDest(Graphic, &copy);
        source = &copy;
    }
    // The position in this array is the plane number used for counting, colours and drawing order
    // alike.
    bool shown[4] = {cbRGB->isChecked(), cbRed->isChecked(), cbGreen->isChecked(), cbBlue->isChecked()};
    const int count = int(std::count(std::begin(shown), std::end(shown), true));
    // count stays 0 here on purpose: the fallback to intensity then takes the single-plane branch
    // below.
    if (count == 0) shown[0] = true;
    THistogram planes[4];
    if (count > 1) {
        // With several channels wanted, one call takes the whole array instead of one call per
        // plane. Red and blue checked give a count of 2, and the loop at the end then picks planes
        // 1 and 3.
        GetChannelHistograms(*source, planes);
    } else {
        for (int plane = 0; plane < 4; ++plane)
            if (shown[plane]) GetHistogram(source, plane, planes[plane]);
    }
    const bool area = cmbDrawStyle->currentIndex() != 1;
    // Cleared only after counting, just before the new series arrive, so the maximum is built from
    // the shown channels alone.
    ClearChart();
    for (int plane = 0; plane < 4; ++plane) {
        if (!shown[plane]) continue;
        THistogramSeries series;
        series.Color = ChannelColor(plane);
        series.Area = area;
        // Counts holds 256 values, so Frequency must not be longer than that.
        std::copy(planes[plane].Frequency.begin(), planes[plane].Frequency.end(), series.Counts.begin());
        crtHistogram->AddSeries(series);
    }
}

void TfraHistogram::SetTitle(const QString& Text) { crtHistogram->SetTitle(Text); }

// Serves the four channel boxes and the draw style list; each change counts the picture again.
void TfraHistogram::cbRGBClick() { UpdateHistogram(); }

// Needs no new count, since the chart repaints the series it holds.
void TfraHistogram::pb3DClick() { crtHistogram->SetView3D(pb3D->isChecked()); }

void TfraHistogram::Print()
{
    crtHistogram->SetTitleVisible(true);
    // Runs on every way out of Print, including the early return and both exceptions.
    const auto hideTitle = qScopeGuard([this] { crtHistogram->SetTitleVisible(false); });
    QPrinter printer(QPrinter::HighResolution);
    // A false result ends the printing quietly, without an error message.
    if (!PrintService().SetupPrinter(printer, this)) return;
    // Declared after the printer, so it is destroyed first, also when an exception leaves the
    // function.
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(TranslateText(QStringLiteral("The histogram cannot be printed: the printer did not start.")));
    // The chart as it is shown (at least 640 x 400), scaled to fill the page's width or height.
    const QSize size = crtHistogram->size().expandedTo(QSize(640, 400));
    const QRect page = painter.viewport();
    // The smaller ratio keeps the whole chart on the page. A page of 4800 x 6400 and a chart of
    // 640 x 400 give 7.5 and 16; 7.5 is used and the chart prints as 4800 x 3000 from the top left
    // corner.
    const double scale = std::min(double(page.width()) / size.width(), double(page.height()) / size.height());
    painter.scale(scale, scale);
    // The text as large against the chart as on the screen: a size in pixels scales with the chart.
    QFont font = crtHistogram->font();
    // A size in points would be resolved by the printer's resolution and then scaled once more. In
    // pixels, a font of 12 becomes 90 device pixels at a scale of 7.5.
    font.setPixelSize(QFontInfo(crtHistogram->font()).pixelSize());
    painter.setFont(font);
    crtHistogram->Draw(painter, QRect(QPoint(0, 0), size));
    // Ended explicitly, because the destructor could not report a failure to finish the page.
    if (!painter.end())
        throw Exception(TranslateText(QStringLiteral("The histogram cannot be printed: the printer failed.")));
}

// The button's end of the error path: an exception must not travel on through Qt's signal and
// event handling.
void TfraHistogram::pbPrintClick()
{
    try {
        Print();
    } catch (const Exception& e) {
        qCWarning(lcFoundation) << "histogram print:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

}  // namespace brs::editors
