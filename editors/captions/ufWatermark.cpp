/*
 * Edits a single watermark held by the frame and shows the result at once. The position editor and
 * the three check boxes write straight into FWatermark and then call UpdatePreview, which draws
 * the watermark over the sample. ShowWatermark goes the other way, from the object to the
 * controls, and must be called after the watermark was changed from outside. FUpdating is set
 * while it fills the controls, so that the check boxes do not store and redraw during the fill.
 */
#include "ufWatermark.h"

#include "model/kvOpenPictureDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

constexpr QSize ThumbSize(85, 61);

// The watermark's Boolean switches and their check boxes.
struct TSwitch {
    // Member pointers let one table serve both the creation of the boxes and their filling in
    // ShowWatermark. A new switch needs a row here and its two members.
    QCheckBox* TfraWatermark::*Box;
    bool TPositionedObject::*Value;
    const char* Name;
    const char* Text;
};
constexpr TSwitch Switches[] = {
    {&TfraWatermark::cbWatermarked, &TPositionedObject::Watermarked, "cbWatermarked", "Watermarked"},
    {&TfraWatermark::cbRelativeSizes, &TPositionedObject::RelativeSizes, "cbRelativeSizes", "Use Relative Sizes"},
    {&TfraWatermark::cbEnabled, &TPositionedObject::Enabled, "cbEnabled", "Enabled"},
};

// The picture drawn centred into the thumbnail's size, in proportion.
QPixmap Thumbnail(TGraphic* Graphic)
{
    // A new pixmap has undefined contents, so it is made transparent first. That also gives an
    // empty thumbnail of full size when there is no graphic or a side is not positive.
    QPixmap thumb(ThumbSize);
    thumb.fill(Qt::transparent);
    if (!Graphic || Graphic->Width() <= 0 || Graphic->Height() <= 0) return thumb;
    // A 320 x 240 picture becomes 81 x 61 and is drawn at x = (85 - 81) / 2 = 2, y = 0. Small
    // pictures are enlarged as well: 10 x 10 becomes 61 x 61.
    const QSize fitted = QSize(Graphic->Width(), Graphic->Height()).scaled(ThumbSize, Qt::KeepAspectRatio);
    const QRect at(QPoint((ThumbSize.width() - fitted.width()) / 2, (ThumbSize.height() - fitted.height()) / 2), fitted);
    QPainter painter(&thumb);
    Graphic->Draw(painter, at);
    return thumb;
}

}  // namespace

TfraWatermark::TfraWatermark(QWidget* Parent) : QWidget(Parent), FWatermark(NewObject<TImageWatermark>(nullptr))
{
    setObjectName(QStringLiteral("fraWatermark"));
    FWatermark->RelativityWidth = PreviewWidth;
    FWatermark->RelativityHeight = PreviewHeight;

    auto* picture = new QGroupBox(QStringLiteral("Watermark"), this);
    picture->setObjectName(QStringLiteral("gbWatermark"));
    ImageWatermark = new QLabel(picture);
    ImageWatermark->setObjectName(QStringLiteral("ImageWatermark"));
    ImageWatermark->setFixedSize(ThumbSize);
    ImageWatermark->setAlignment(Qt::AlignCenter);
    pbLoadWatermark = new QToolButton(picture);
    pbLoadWatermark->setObjectName(QStringLiteral("pbLoadWatermark"));
    pbLoadWatermark->setText(QStringLiteral("..."));
    pbLoadWatermark->setToolTip(QStringLiteral("load watermark image..."));
    // LoadWatermarkClick catches nothing itself; the button reaches it through RunReportingErrors,
    // while a direct caller has to deal with exceptions.
    connect(pbLoadWatermark, &QToolButton::clicked, this, [this] { RunReportingErrors([this] { LoadWatermarkClick(); }); });
    auto* pictureRow = new QHBoxLayout(picture);
    pictureRow->addWidget(ImageWatermark);
    pictureRow->addWidget(pbLoadWatermark, 0, Qt::AlignTop);
    pictureRow->addStretch(1);

    fraPosition = new TOverlayPosition(QStringLiteral("Position"), this);
    // The position editor works on the frame's own watermark object, so FWatermark must stay the
    // same object for the life of the frame. New contents go into it and are then shown.
    fraPosition->Target = FWatermark.get();
    fraPosition->OnEdited = [this] { UpdatePreview(); };
    fraPosition->OnReshow = [this] { ShowWatermark(); };

    imgSample = new QLabel(this);
    imgSample->setObjectName(QStringLiteral("imgSample"));
    imgSample->setFixedSize(PreviewWidth, PreviewHeight);
    imgSample->setAlignment(Qt::AlignCenter);
    imgSample->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(picture);
    left->addWidget(fraPosition);
    // The order of the table is the order of the boxes on the form. The member pointer of each row
    // is set here, so the cb members are not usable before this loop.
    for (const TSwitch& s : Switches) {
        auto* box = new QCheckBox(QLatin1String(s.Text), this);
        box->setObjectName(QLatin1String(s.Name));
        this->*s.Box = box;
        left->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, s](bool On) {
            if (FUpdating) return;
            (*FWatermark).*s.Value = On;
            UpdatePreview();
        });
    }
    cbEnabled->setToolTip(QStringLiteral("enable or disable this caption..."));
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(imgSample, 0, Qt::AlignCenter);
}

TfraWatermark::~TfraWatermark() = default;

void TfraWatermark::ApplyOffsetLimits() { fraPosition->ApplyOffsetLimits(); }

void TfraWatermark::ShowWatermark()
{
    FWatermark->RelativityWidth = PreviewWidth;
    FWatermark->RelativityHeight = PreviewHeight;
    // The earlier value is put back rather than false, so a fill that runs inside another one does
    // not end the outer one's protection.
    const bool updating = std::exchange(FUpdating, true);
    ApplyOffsetLimits();
    fraPosition->Show();
    for (const TSwitch& s : Switches) (this->*s.Box)->setChecked((*FWatermark).*s.Value);
    FUpdating = updating;
    // Thumbnail and preview follow once the controls are filled, which gives one redraw here
    // instead of one per changed check box.
    ShowPicture();
    UpdatePreview();
}

void TfraWatermark::ShowPicture()
{
    TPicture picture;
    FWatermark->Resource()->EnumPicture(&picture);
    ImageWatermark->setPixmap(Thumbnail(picture.Graphic()));
}

// The sample is stored without a call of UpdatePreview; the caller asks for the redraw.
void TfraWatermark::SetSampleImage(TGraphic* Picture) { FSample.Set(Picture); }

void TfraWatermark::UpdatePreview()
{
    ShowDrawnPreview(imgSample, FSample.Picture(), [this](TDibGraphic& Copy) { FWatermark->ApplyTo(&Copy); });
}

void TfraWatermark::LoadWatermarkClick()
{
    const TOwnedPtr<TkvOpenPictureDialog> dialog(NewObject<TkvOpenPictureDialog>(nullptr));
    if (!dialog->Execute()) return;
    // Read into a resource of its own first, so that it is named after the file and a file that cannot be read
    // leaves the watermark's picture as it was.
    const TOwnedPtr<THTMLResource> loaded(NewObject<THTMLResource>(nullptr));
    if (!loaded->Load(dialog->FileName)) return;
    THTMLResource* resource = FWatermark->Resource();
    // Data, extension and name belong together and are replaced as a set. The name is also what
    // the watermark list shows as its row text.
    resource->SetData(loaded->Data());
    resource->SetExtension(loaded->Extension());
    resource->SetResourceName(loaded->ResourceName());
    ShowWatermark();
}

}  // namespace brs::editors
