/*
 * Edits the text, font, colours, border, position, outline and switches of one caption, held as
 * the frame's own copy in FCaption, and previews it over a sample picture. Most control signals go
 * through Edit, which stores a value in the copy and redraws, unless FUpdating says that the frame
 * itself is filling the controls. ShowCaption is the way back: it writes the copy into the
 * controls under that flag and redraws once at the end. Tables of member pointers pair controls
 * with caption fields, so connecting and showing run over the same rows. The position part writes
 * straight into the same copy and calls back for a redraw or a full reshow.
 */
#include "ufCaption.h"

#include "editors/ColorList.h"
#include "editors/uCaptionPopup.h"

#include "foundation/dialogs/omPublic_filedlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

// The flat buttons of the border and the alignment groups, with the value each stands for.
struct TFlatButton {
    // A pointer to member lets a constant table name the field that the build loop fills in for
    // each frame.
    QToolButton* TfraCaption::*Field;
    const char* Name;
    const char* Glyph;
    const char* Hint;
    // Serves as the button's id in its group; the click handler casts it back to the enum.
    int Value;
};
constexpr TFlatButton BorderButtons[] = {
    {&TfraCaption::sbBorderRounded, "sbBorderRounded", "\u25A2", "rounded border...", bsRounded},
    {&TfraCaption::sbBorderRectangle, "sbBorderRectangle", "\u25A1", "rectangular border...", bsRectangle},
    {&TfraCaption::sbBorderEllipse, "sbBorderEllipse", "\u25EF", "elliptical border...", bsEllipse},
    {&TfraCaption::sbBorderNone, "sbBorderNone", "\u2205", "no border...", bsNone},
};
constexpr TFlatButton AlignButtons[] = {
    {&TfraCaption::sbAlignLeft, "sbAlignLeft", "\u2261\u2190", "align text left...", taLeftJustify},
    {&TfraCaption::sbAlignCenter, "sbAlignCenter", "\u2261", "align text centered...", taCenter},
    {&TfraCaption::sbAlignRight, "sbAlignRight", "\u2192\u2261", "align text right...", taRightJustify},
};

// The fill colour "Transparent" gives back when it is unticked: navy.
constexpr TColor UntickedFill = TColor(0x800000);

// The caption's Boolean switches and their check boxes.
struct TSwitch {
    QCheckBox* TfraCaption::*Box;
    bool TImageCaption::*Value;
};
// A row here is enough to have a switch stored and shown, but its box must have been made before
// BuildSwitchPart connects the rows.
constexpr TSwitch Switches[] = {
    {&TfraCaption::cbTransparentFont, &TImageCaption::TransparentFont},
    {&TfraCaption::cbWatermarked, &TImageCaption::Watermarked},
    {&TfraCaption::cbRelativeSizes, &TImageCaption::RelativeSizes},
    {&TfraCaption::cbOutlined, &TImageCaption::Outlined},
    {&TfraCaption::cbWordWrap, &TImageCaption::WordWrap},
    {&TfraCaption::cbEnabled, &TImageCaption::Enabled},
};

// The caption's numbers and their spins (0..999).
struct TNumber {
    QSpinBox* TfraCaption::*Spin;
    int TImageCaption::*Value;
};
constexpr TNumber Numbers[] = {
    {&TfraCaption::seBorderWidth, &TImageCaption::CaptionsBorderWidth},
    {&TfraCaption::seSpacing, &TImageCaption::CaptionSpacing},
    {&TfraCaption::seOutlineWidth, &TImageCaption::OutlineWidth},
};

// The caption's colours and their boxes.
struct TColorField {
    TColorList* TfraCaption::*Box;
    TColor TImageCaption::*Value;
};
// "Transparent" for the fill is missing here because it is no field of its own: it is ticked when
// CaptionsColor is clNone.
constexpr TColorField ColorFields[] = {
    {&TfraCaption::cmbCaptionsColor, &TImageCaption::CaptionsColor},
    {&TfraCaption::cmbBorderColor, &TImageCaption::CaptionsBorderColor},
    {&TfraCaption::cmbOutlineColor, &TImageCaption::OutlineColor},
};

QLabel* NewLabel(QWidget* Parent, const char* Name, const char* Text, QWidget* Buddy = nullptr)
{
    auto* label = new QLabel(QLatin1String(Text), Parent);
    label->setObjectName(QLatin1String(Name));
    if (Buddy) label->setBuddy(Buddy);
    return label;
}

QCheckBox* NewCheckBox(QWidget* Parent, const char* Name, const char* Text)
{
    auto* box = new QCheckBox(QLatin1String(Text), Parent);
    box->setObjectName(QLatin1String(Name));
    return box;
}

QToolButton* NewButton(QWidget* Parent, const char* Name, const QString& Text, const char* Hint)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setText(Text);
    button->setToolTip(QLatin1String(Hint));
    return button;
}

QSpinBox* NewSpin(QWidget* Parent, const char* Name, int Maximum)
{
    auto* spin = new QSpinBox(Parent);
    spin->setObjectName(QLatin1String(Name));
    spin->setRange(0, Maximum);
    return spin;
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name, const char* Title)
{
    auto* group = new QGroupBox(QLatin1String(Title), Parent);
    group->setObjectName(QLatin1String(Name));
    return group;
}

}  // namespace

TfraCaption::TfraCaption(QWidget* Parent)
    : QWidget(Parent),
      FCaption(NewObject<TImageCaption>(nullptr)),
      FBorderGroup(new QButtonGroup(this)),
      FAlignGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("fraCaption"));
    // FCaption has to exist by now, as BuildLookPart hands its pointer to the position part.
    BuildControls();
    FValuesPopup = new TCaptionValuesPopup(this);
    // Comes after BuildControls, which makes the text field that the popup is tied to.
    FValuesPopup->SetComponent(mmCaptionText);
}

TfraCaption::~TfraCaption() = default;

void TfraCaption::BuildControls()
{
    auto* layout = new QHBoxLayout(this);
    // The order counts: BuildSwitchPart connects the box of each row in Switches, and
    // cbTransparentFont and cbOutlined are made by the two parts before it.
    layout->addWidget(BuildTextPart());
    layout->addWidget(BuildLookPart());
    layout->addWidget(BuildSwitchPart());
}

QWidget* TfraCaption::BuildTextPart()
{
    QGroupBox* group = NewGroup(this, "gbCaptionText", "Caption Text");
    mmCaptionText = new QPlainTextEdit(group);
    mmCaptionText->setObjectName(QStringLiteral("mmCaptionText"));
    mmCaptionText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmCaptionText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmCaptionText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Replaces the editor's standard context menu with the signal handled below.
    mmCaptionText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mmCaptionText, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& At) {
        // For a scrolling editor Qt gives the point in the viewport's coordinates, so the viewport
        // has to map it.
        if (QMenu* menu = PopupMenu()) menu->popup(mmCaptionText->viewport()->mapToGlobal(At));
    });
    connect(mmCaptionText, &QPlainTextEdit::textChanged, this, [this] {
        Edit([this] {
            const QString text = mmCaptionText->toPlainText();
            // Splitting an empty text would give one empty line, so an empty field is stored as a
            // list without lines. A trailing line break does count: "a" followed by a break gives
            // two entries, "a" and an empty one.
            FCaption->CaptionText()->SetList(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
        });
    });
    pbMenu = NewButton(group, "pbMenu", QStringLiteral("%"), "show input options...");
    // Stays hidden until ShowCaption has filled the frame for the first time.
    pbMenu->setVisible(false);
    connect(pbMenu, &QToolButton::clicked, this, &TfraCaption::MenuClick);
    pbAddCopyright = NewButton(group, "pbAddCopyright", QString(QChar(169)), "add copyright sign...");
    connect(pbAddCopyright, &QToolButton::clicked, this, [this] {
        mmCaptionText->setFocus(Qt::OtherFocusReason);
        // Replaces a selection if there is one, and fires textChanged, which stores the new text
        // and redraws; nothing more is needed here.
        mmCaptionText->insertPlainText(QString(QChar(169)));
    });

    QGroupBox* font = NewGroup(this, "gbCaptionsFont", "Captions Font");
    dfCaptionsFont = new QLineEdit(font);
    dfCaptionsFont->setObjectName(QStringLiteral("dfCaptionsFont"));
    dfCaptionsFont->setReadOnly(true);
    dfCaptionsFont->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    pbSelectFont = NewButton(font, "pbSelectFont", QStringLiteral("..."), "select a font...");
    connect(pbSelectFont, &QToolButton::clicked, this, &TfraCaption::SelectFontClick);
    pbSelectFontColor = NewButton(font, "pbSelectFontColor", QStringLiteral("\u25A0"), "select a custom font color...");
    connect(pbSelectFontColor, &QToolButton::clicked, this, &TfraCaption::SelectFontColorClick);
    cbSmartFontColor = NewCheckBox(font, "cbSmartFontColor", "Smart font color");
    connect(cbSmartFontColor, &QCheckBox::clicked, this, &TfraCaption::SmartColorClick);
    cbTransparentFont = NewCheckBox(font, "cbTransparentFont", "Transparent");

    auto* textGrid = new QGridLayout(group);
    textGrid->addWidget(mmCaptionText, 0, 0, 3, 1);
    textGrid->addWidget(pbMenu, 0, 1);
    textGrid->addWidget(pbAddCopyright, 1, 1);
    textGrid->setRowStretch(2, 1);
    auto* fontGrid = new QGridLayout(font);
    fontGrid->addWidget(dfCaptionsFont, 0, 0, 1, 3);
    fontGrid->addWidget(pbSelectFont, 0, 3);
    fontGrid->addWidget(pbSelectFontColor, 0, 4);
    fontGrid->addWidget(cbSmartFontColor, 1, 0);
    fontGrid->addWidget(cbTransparentFont, 1, 1);

    auto* part = new QWidget(this);
    part->setObjectName(QStringLiteral("pnlText"));
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(group, 1);
    column->addWidget(font);
    group->setParent(part);
    font->setParent(part);
    return part;
}

QWidget* TfraCaption::BuildLookPart()
{
    auto* part = new QWidget(this);
    part->setObjectName(QStringLiteral("pnlLook"));
    QGroupBox* fill = NewGroup(part, "gbCaptionsColor", "Caption Fill Color");
    cmbCaptionsColor = NewColorBox(fill, "cmbCaptionsColor");
    // The fill is the one colour set to clNone from this frame, so only this box gets the entry
    // for it.
    cmbCaptionsColor->IncludeNone();
    cbNoCaptionColor = NewCheckBox(fill, "cbNoCaptionColor", "Transparent");
    // Must be clicked and not toggled: NoFillClicked changes the colour box before any FUpdating
    // test. With toggled, choosing red after a transparent fill would untick this box in
    // FillColorChanged, run the handler and turn red into navy.
    connect(cbNoCaptionColor, &QCheckBox::clicked, this, &TfraCaption::NoFillClicked);
    auto* fillRow = new QHBoxLayout(fill);
    fillRow->addWidget(cmbCaptionsColor, 1);
    fillRow->addWidget(cbNoCaptionColor);

    QGroupBox* border = NewGroup(part, "gbCaptionsBorder", "Caption Border");
    FBorderGroup->setExclusive(true);
    auto* borderGrid = new QGridLayout(border);
    int column = 0;
    for (const TFlatButton& b : BorderButtons) {
        this->*b.Field = NewGroupButton(border, FBorderGroup, b.Name, QString::fromUtf8(b.Glyph), b.Hint, b.Value);
        borderGrid->addWidget(this->*b.Field, 0, column++);
    }
    connect(FBorderGroup, &QButtonGroup::idClicked, this, &TfraCaption::BorderClicked);
    seBorderWidth = NewSpin(border, "seBorderWidth", 999);
    cmbBorderColor = NewColorBox(border, "cmbBorderColor");
    seSpacing = NewSpin(border, "seSpacing", 999);
    borderGrid->addWidget(NewLabel(border, "lblBorderWidth", "Border Width", seBorderWidth), 1, 0, 1, 2);
    borderGrid->addWidget(seBorderWidth, 1, 2, 1, 2);
    borderGrid->addWidget(NewLabel(border, "lblBorderColor", "Border Color", cmbBorderColor), 2, 0, 1, 2);
    borderGrid->addWidget(cmbBorderColor, 2, 2, 1, 2);
    borderGrid->addWidget(NewLabel(border, "lblSpacing", "Inner Spacing", seSpacing), 3, 0, 1, 2);
    borderGrid->addWidget(seSpacing, 3, 2, 1, 2);

    fraPosition = new TOverlayPosition(QStringLiteral("Caption Position"), part);
    // The position part borrows this pointer, so FCaption has to keep the same object as long as
    // the frame is in use.
    fraPosition->Target = FCaption.get();
    // An offset or the rotation changes one value, so a redraw will do. A position click can also
    // change offsets and limits, so the whole caption is shown again.
    fraPosition->OnEdited = [this] { UpdatePreview(); };
    fraPosition->OnReshow = [this] { ShowCaption(); };

    QGroupBox* outline = NewGroup(part, "gbOutline", "Outline");
    cbOutlined = NewCheckBox(outline, "cbOutlined", "Use font outline");
    seOutlineWidth = NewSpin(outline, "seOutlineWidth", 999);
    cmbOutlineColor = NewColorBox(outline, "cmbOutlineColor");
    lblOutlineWidth = NewLabel(outline, "lblOutlineWidth", "Outline Width", seOutlineWidth);
    lblOutlineColor = NewLabel(outline, "lblOutlineColor", "Outline Color", cmbOutlineColor);
    auto* outlineGrid = new QGridLayout(outline);
    outlineGrid->addWidget(cbOutlined, 0, 0, 1, 2);
    outlineGrid->addWidget(lblOutlineWidth, 1, 0);
    outlineGrid->addWidget(seOutlineWidth, 1, 1);
    outlineGrid->addWidget(lblOutlineColor, 2, 0);
    outlineGrid->addWidget(cmbOutlineColor, 2, 1);

    auto* columnLayout = new QVBoxLayout(part);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(fill);
    columnLayout->addWidget(border);
    columnLayout->addWidget(fraPosition);
    columnLayout->addWidget(outline);
    columnLayout->addStretch(1);

    for (const TNumber& n : Numbers) {
        QSpinBox* spin = this->*n.Spin;
        // The row is captured by value, so each handler keeps its own pair of pointers.
        // valueChanged also fires for setValue from code, which is why Edit has to test FUpdating.
        connect(spin, &QSpinBox::valueChanged, this, [this, n](int Value) { Edit([this, n, Value] { (*FCaption).*n.Value = Value; }); });
    }
    for (const TColorField& c : ColorFields) {
        TColorList* box = this->*c.Box;
        // activated reports a user's choice, not an index set by code.
        connect(box, &QComboBox::activated, this, [this, c, box] {
            Edit([this, c, box] { (*FCaption).*c.Value = box->Selected(); });
            // Brings the "Transparent" tick in line with the colour just chosen; the other two
            // boxes have no such tick.
            if (box == cmbCaptionsColor) FillColorChanged();
        });
    }
    return part;
}

QWidget* TfraCaption::BuildSwitchPart()
{
    auto* part = new QWidget(this);
    part->setObjectName(QStringLiteral("pnlPreview"));
    imgSample = new QLabel(part);
    imgSample->setObjectName(QStringLiteral("imgSample"));
    // The same size that the sample is fitted to, so the picture is shown unscaled.
    imgSample->setFixedSize(PreviewWidth, PreviewHeight);
    imgSample->setAlignment(Qt::AlignCenter);
    // For the error text that ShowDrawnPreview puts here in place of a picture.
    imgSample->setWordWrap(true);
    // The thin frame around the preview.
    auto* shape = new QFrame(part);
    shape->setObjectName(QStringLiteral("shpSample"));
    shape->setFrameShape(QFrame::Box);
    auto* shapeLayout = new QVBoxLayout(shape);
    shapeLayout->setContentsMargins(1, 1, 1, 1);
    imgSample->setParent(shape);
    shapeLayout->addWidget(imgSample);

    QGroupBox* align = NewGroup(part, "gbAlignment", "Alignment");
    FAlignGroup->setExclusive(true);
    auto* alignRow = new QHBoxLayout(align);
    for (const TFlatButton& b : AlignButtons) {
        this->*b.Field = NewGroupButton(align, FAlignGroup, b.Name, QString::fromUtf8(b.Glyph), b.Hint, b.Value);
        alignRow->addWidget(this->*b.Field);
    }
    alignRow->addStretch(1);
    connect(FAlignGroup, &QButtonGroup::idClicked, this,
            [this](int Id) { Edit([this, Id] { FCaption->TextAlignment = static_cast<TAlignment>(Id); }); });

    cbWatermarked = NewCheckBox(part, "cbWatermarked", "Watermarked");
    cbRelativeSizes = NewCheckBox(part, "cbRelativeSizes", "Use Relative Sizes");
    cbWordWrap = NewCheckBox(part, "cbWordWrap", "Wrap Text");
    cbEnabled = NewCheckBox(part, "cbEnabled", "Enabled");
    cbEnabled->setToolTip(QStringLiteral("enable or disable this caption..."));
    for (const TSwitch& s : Switches) {
        QCheckBox* box = this->*s.Box;
        connect(box, &QCheckBox::toggled, this, [this, s](bool On) {
            Edit([this, s, On] { (*FCaption).*s.Value = On; });
            // Outside Edit on purpose of order: the outline controls follow the box even while
            // ShowCaption is filling the frame and nothing is stored.
            if (s.Box == &TfraCaption::cbOutlined) OutlineChanged();
        });
    }

    auto* columnLayout = new QVBoxLayout(part);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(shape, 0, Qt::AlignHCenter);
    columnLayout->addWidget(align);
    columnLayout->addWidget(cbWatermarked);
    columnLayout->addWidget(cbRelativeSizes);
    columnLayout->addWidget(cbWordWrap);
    columnLayout->addWidget(cbEnabled);
    columnLayout->addStretch(1);
    return part;
}

template <class F> void TfraCaption::Edit(F&& Store)
{
    // Without this test, filling the controls would store half-shown values back into the copy and
    // redraw for each control.
    if (FUpdating) return;
    Store();
    UpdatePreview();
}

void TfraCaption::ApplyOffsetLimits() { fraPosition->ApplyOffsetLimits(); }

QMenu* TfraCaption::PopupMenu() const
{
    // A menu set by the owner goes before the built-in values popup. The cast gives both branches
    // the same type.
    return FPopupMenu ? FPopupMenu : static_cast<QMenu*>(FValuesPopup);
}

void TfraCaption::ShowFont(int PointSize)
{
    const TFont* font = FCaption->CaptionsFont();
    // Only the sample is drawn at PointSize; the text names the real size. Arial at 24 reads
    // "Arial (24)" however small it is drawn.
    QFont shown = CaptionQFont(*font, PointSize);
    dfCaptionsFont->setFont(shown);
    dfCaptionsFont->setText(QStringLiteral("%1 (%2)").arg(font->Name).arg(font->Size()));
}

void TfraCaption::ShowFontColor()
{
    const bool updating = std::exchange(FUpdating, true);
    // The smart colour is no switch of its own but one special value of the font colour.
    cbSmartFontColor->setChecked(FCaption->CaptionsFont()->Color == ImageMatchingColor);
    FUpdating = updating;
}

void TfraCaption::ShowCaption()
{
    // Covers every setter below. ShowFontColor sets and restores the flag as well, and since it
    // puts back the former value, the guard is still on after it returns.
    const bool updating = std::exchange(FUpdating, true);
    // Goes before fraPosition->Show, which sets the spins' values but not their minimums. It may
    // raise an offset in the copy too, so showing a caption can change it.
    ApplyOffsetLimits();
    mmCaptionText->setPlainText(FCaption->CaptionText()->List().join(QLatin1Char('\n')));
    // pointSize is -1 for a font sized in pixels; the sample then uses 8.
    ShowFont(font().pointSize() > 0 ? font().pointSize() : 8);
    ShowFontColor();
    for (const TColorField& c : ColorFields) (this->*c.Box)->SetSelected((*FCaption).*c.Value);
    for (const TNumber& n : Numbers) (this->*n.Spin)->setValue((*FCaption).*n.Value);
    for (const TSwitch& s : Switches) (this->*s.Box)->setChecked((*FCaption).*s.Value);
    cbNoCaptionColor->setChecked(FCaption->CaptionsColor == clNone);
    // button returns null for a value that no button stands for; the button pressed before then
    // stays down.
    if (QAbstractButton* border = FBorderGroup->button(FCaption->CaptionsBorder)) border->setChecked(true);
    fraPosition->Show();
    // toggled fires only when a tick really changes, so an outline switch that already had the
    // right state would leave its controls unset without this call.
    OutlineChanged();
    pbMenu->setVisible(true);
    if (QAbstractButton* align = FAlignGroup->button(FCaption->TextAlignment)) align->setChecked(true);
    FUpdating = updating;
    // The handlers were silent above, so this single call draws the finished state.
    UpdatePreview();
}

// Does not redraw; the new sample appears with the next UpdatePreview, such as the one at the end
// of ShowCaption.
void TfraCaption::SetSampleImage(TGraphic* Picture) { FSample.Set(Picture); }

void TfraCaption::UpdatePreview()
{
    // The caption draws itself on the copy with its current fields, so a change has to be stored
    // before this runs.
    ShowDrawnPreview(imgSample, FSample.Picture(), [this](TDibGraphic& Copy) { FCaption->AddCaption(&Copy); });
}

void TfraCaption::OutlineChanged()
{
    // Reads the check box and not the caption, so the box has to be set first.
    const bool on = cbOutlined->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{seOutlineWidth, cmbOutlineColor, lblOutlineWidth, lblOutlineColor}) {
        w->setEnabled(on);
        w->setBackgroundRole(on ? QPalette::Base : QPalette::Button);
    }
}

void TfraCaption::FillColorChanged()
{
    const bool updating = std::exchange(FUpdating, true);
    // Compares with the box's own colour: choosing the none entry ticks "Transparent", any other
    // entry unticks it.
    cbNoCaptionColor->setChecked(cmbCaptionsColor->Selected() == clNone);
    FUpdating = updating;
}

void TfraCaption::NoFillClicked()
{
    // The colour box changes first and the caption then takes its colour from it. The earlier
    // colour is not kept: ticking and unticking with a red fill ends in navy.
    cmbCaptionsColor->SetSelected(cbNoCaptionColor->isChecked() ? clNone : UntickedFill);
    Edit([this] { FCaption->CaptionsColor = cmbCaptionsColor->Selected(); });
}

void TfraCaption::SelectFontClick()
{
    TFontDialogRequest request;
    // The request gets the caption's own font and nothing is copied back below, so an accepted
    // choice has to arrive through it.
    request.Font = FCaption->CaptionsFont();
    if (!FileDialogs().SelectFont(request)) return;
    ShowFont(8);
    // The font may have come back with another colour, which decides the smart colour tick.
    ShowFontColor();
    UpdatePreview();
}

void TfraCaption::SelectFontColorClick()
{
    TColorDialogRequest request;
    request.Color = FCaption->CaptionsFont()->Color;
    if (!FileDialogs().SelectColor(request)) return;
    // Unlike the font, the colour is handed over as a value and has to be stored after the dialog
    // is accepted.
    FCaption->CaptionsFont()->Color = request.Color;
    ShowFontColor();
    UpdatePreview();
}

void TfraCaption::SmartColorClick()
{
    // Unticking gives white, whatever colour the font had before it was ticked.
    Edit([this] { FCaption->CaptionsFont()->Color = cbSmartFontColor->isChecked() ? ImageMatchingColor : clWhite; });
}

void TfraCaption::BorderClicked(int Style)
{
    Edit([this, Style] {
        FCaption->CaptionsBorder = static_cast<TBorderStyle>(Style);
        // Leaves only the lambda, so Edit still redraws for the other styles.
        if (Style != bsNone) return;
        // Without a border the inner spacing is dropped as well. Choosing a border again later
        // does not bring it back: a spacing of 12 stays 0.
        FCaption->CaptionSpacing = 0;
        // Edit ran this with the flag off, so the spin's own handler would store the 0 again and
        // redraw a second time.
        const bool updating = std::exchange(FUpdating, true);
        seSpacing->setValue(0);
        FUpdating = updating;
    });
}

void TfraCaption::MenuClick()
{
    QMenu* menu = PopupMenu();
    if (!menu) return;
    // Ties the built-in popup to the caption text again before it opens; a menu set by the owner
    // is left alone.
    if (menu == FValuesPopup) FValuesPopup->SetComponent(mmCaptionText);
    // A button click carries no position, so the menu opens at the mouse pointer. popup returns at
    // once, without waiting for a choice.
    menu->popup(QCursor::pos());
}

}  // namespace brs::editors
