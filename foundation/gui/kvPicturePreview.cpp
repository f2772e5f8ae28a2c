/*
 * Shows a small preview of the selected file without holding up the GUI while the file is read.
 * SelectionChanged leaves a request for one reader thread, which calls FPreview and posts the
 * outcome back to ShowResult. Each request carries a number from FGeneration, and a result with an
 * older number is dropped. FPending and FStop are shared by the threads and touched under FLock;
 * widgets and generation numbers stay out of the reader's own code. A double click or the button
 * opens the picture in a larger window.
 */
#include "kvPicturePreview.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The preview button's glyph: a magnifying glass.
QIcon PreviewGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    painter.setBrush(QColor(0xCF, 0xE8, 0xFF));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return QIcon(glyph);
}

// Scales to the largest size of the same shape that fits, upwards too, and centres it. In a room
// of 200x160 a picture of 400x200 becomes 200x100, and so does one of 20x10. An empty picture or
// room gives a null rectangle.
QRect FittedRect(const QSize& Picture, const QRect& Room)
{
    if (Picture.isEmpty() || Room.isEmpty()) return QRect();
    const QSize size = Picture.scaled(Room.size(), Qt::KeepAspectRatio);
    return QRect(Room.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

}  // namespace

// ---- The paint panel ------------------------------------------------------------------------------------

TPicturePaintPanel::TPicturePaintPanel(QWidget* Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

void TPicturePaintPanel::SetPicture(const QImage& Picture)
{
    FPicture = Picture;
    update();
}

void TPicturePaintPanel::SetCaption(const QString& Caption)
{
    FCaption = Caption;
    update();
}

void TPicturePaintPanel::paintEvent(QPaintEvent* Event)
{
    QFrame::paintEvent(Event);
    QPainter painter(this);
    // Leaves out the frame and the contents margins, so the picture does not cover them.
    const QRect room = contentsRect();
    if (!FPicture.isNull())
        painter.drawImage(FittedRect(FPicture.size(), room), FPicture);
    // Drawn over the picture if both are set; ShowResult clears one when it sets the other.
    if (!FCaption.isEmpty()) painter.drawText(room, Qt::AlignCenter, FCaption);
}

void TPicturePaintPanel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QFrame::mouseDoubleClickEvent(Event);
    emit DoubleClicked();
}

// ---- The pane ---------------------------------------------------------------------------------------------

TPicturePreviewPanel::TPicturePreviewPanel(TPicturePreviewFunction Preview, QWidget* Parent)
    : QFrame(Parent), FPreview(std::move(Preview))
{
    setObjectName(QStringLiteral("PicturePanel"));
    setFixedWidth(200);
    setMinimumHeight(169);
    PictureLabel = new QLabel(Tr("Picture:"), this);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    PreviewButton = new QToolButton(this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setFixedSize(22, 23);
    PreviewButton->setIcon(PreviewGlyph());
    PreviewButton->setToolTip(Tr("Preview"));
    PreviewButton->setAutoRaise(true);
    PreviewButton->setEnabled(false);
    PaintPanel = new TPicturePaintPanel(this);
    PaintPanel->setObjectName(QStringLiteral("PaintPanel"));
    auto* top = new QHBoxLayout;
    top->addWidget(PictureLabel, 1);
    top->addWidget(PreviewButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(PaintPanel, 1);
    connect(PreviewButton, &QToolButton::clicked, this, &TPicturePreviewPanel::PreviewClick);
    // The panel gets double clicks while it is empty too, when the button is disabled, so the
    // picture is tested here.
    connect(PaintPanel, &TPicturePaintPanel::DoubleClicked, this, [this] {
        if (!PaintPanel->Picture().isNull()) PreviewClick();
    });
    Clear();
    // Started last, because the loop uses members at once and they must be ready.
    FReader = std::thread([this] { ReaderLoop(); });
}

TPicturePreviewPanel::~TPicturePreviewPanel()
{
    {
        // Setting the flag under the lock means the reader can not check it, miss the change and
        // then go to sleep for good.
        const std::lock_guard guard(FLock);
        FStop = true;
        FPending.reset();
    }
    FWake.notify_all();
    // Waits for a preview that is being read, so this can take as long as FPreview does. The
    // members the loop uses must outlive it.
    FReader.join();
}

void TPicturePreviewPanel::Clear()
{
    // Forgetting the file lets the same one be selected again and read anew.
    FLastFile.clear();
    // Makes a running request out of date: if number 5 is being read, this sets 6, and the result
    // of 5 is dropped when it arrives.
    FShownGeneration = ++FGeneration;
    PaintPanel->SetPicture(QImage());
    PaintPanel->SetCaption(Tr("(None)"));
    PictureLabel->setText(Tr("Picture:"));
    PreviewButton->setEnabled(false);
}

void TPicturePreviewPanel::SelectionChanged(const QString& FileName)
{
    if (FileName == FLastFile) return;
    FLastFile = FileName;
    const quint64 generation = ++FGeneration;
    // Needs no reading, so the empty result is shown directly; the new number already shuts out
    // results still on their way.
    if (!FPreview || !QFileInfo(FileName).isFile()) {
        ShowResult(generation, FileName, std::nullopt);
        return;
    }
    {
        const std::lock_guard guard(FLock);
        // There is one slot, not a queue. If A is being read while the user passes B and stops at
        // C, C replaces B and B is never read.
        FPending = std::make_pair(generation, FileName);
    }
    FWake.notify_all();
}

void TPicturePreviewPanel::ReaderLoop()
{
    for (;;) {
        std::pair<quint64, QString> request;
        {
            std::unique_lock lock(FLock);
            // The condition is tested before sleeping and after each wake-up, so a request made
            // while the reader was busy is not lost and a chance wake-up does no harm.
            FWake.wait(lock, [this] { return FStop || FPending.has_value(); });
            if (FStop) return;
            // Taken out under the lock, which ends with this block; FPreview then runs without it,
            // and SelectionChanged does not have to wait for a slow file.
            request = std::move(*FPending);
            FPending.reset();
        }
        std::optional<QImage> picture;
        // An exception that left the thread's function would end the program. After a caught one
        // picture stays empty, and the pane shows "(None)".
        try {
            picture = FPreview(request.second);
        } catch (const std::exception& e) {
            qCWarning(lcFoundation) << "the preview of" << request.second << "failed:" << e.what();
        }
        // Captured by value, since the loop's variables are gone before the posted call need run.
        FResults.Post([this, request, picture] { ShowResult(request.first, request.second, picture); });
    }
}

void TPicturePreviewPanel::ShowResult(quint64 Generation, const QString& FileName, const std::optional<QImage>& Picture)
{
    if (Generation != FGeneration) return;  // the user pointed at another file meanwhile
    // Equal to FGeneration again from here on, which means that no result is awaited.
    FShownGeneration = Generation;
    // A preview function may return no image or a null one; both count as no picture.
    if (Picture && !Picture->isNull()) {
        PaintPanel->SetPicture(*Picture);
        PaintPanel->SetCaption(QString());
        PictureLabel->setText(Format(Tr(" (%dx%d)"), {Picture->width(), Picture->height()}));
        PreviewButton->setEnabled(true);
    } else {
        PaintPanel->SetPicture(QImage());
        PaintPanel->SetCaption(Tr("(None)"));
        PictureLabel->setText(Tr("Picture:"));
        PreviewButton->setEnabled(false);
    }
    // Sent for files without a picture too, but not for results that were dropped.
    emit PictureShown(FileName);
}

void TPicturePreviewPanel::PreviewClick()
{
    // exec returns when the window is closed, and the pointer then frees it; left to its parent it
    // would stay until that is destroyed.
    std::unique_ptr<QDialog> form(NewPreviewForm(PaintPanel->Picture(), window(), screen()));
    form->exec();
}

// ---- The preview window -----------------------------------------------------------------------------------

QDialog* NewPreviewForm(const QImage& Picture, QWidget* Parent, QScreen* Screen)
{
    auto* form = new QDialog(Parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form->setObjectName(QStringLiteral("PreviewForm"));
    form->setWindowTitle(Tr("Preview"));
    form->setSizeGripEnabled(true);
    auto* panel = new TPicturePaintPanel(form);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    panel->setContentsMargins(5, 5, 5, 5);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    // A deep copy, so the window shares no pixel data with the caller's image.
    panel->SetPicture(Picture.copy());
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    QScreen* screen = Screen ? Screen : QGuiApplication::primaryScreen();
    const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (Picture.width() > 0) {
        // The frame of 1 and the margin of 5 on both sides make 12. A picture of 640x480 thus asks
        // for 662x502, while one of 4000x3000 on a 1920x1080 screen is held to three quarters,
        // 1440x810.
        const int frame = 2 * (panel->frameWidth() + 5);
        form->resize(std::min(Picture.width() + frame + 10, monitor.width() * 3 / 4),
                     std::min(Picture.height() + frame + 10, monitor.height() * 3 / 4));
    }
    // Follows the resize because it centres by the form's current size.
    form->move(monitor.center() - QPoint(form->width() / 2, form->height() / 2));
    return form;
}

}  // namespace brs
