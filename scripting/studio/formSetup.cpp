/*
 * Lets the user edit the form designer's grid, colour, grab handle and hint settings. The
 * constructor fills the controls with defaults, and the first showing replaces them with the
 * designer's current values. Changes stay in the dialog's controls until the caller, after an
 * accepted dialog, passes the designer to WriteTo. Each colour lives in a swatch frame, which both
 * displays it and stores its TColor for reading back.
 */
#include "formSetup.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "scripting/uScripting.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace brs::script {

// A spin box that cannot be typed into, only stepped. Values set from code are clamped to 2
// through 128 as well, so a stored grid step of 1 would show as 2.
TUpDownEdit::TUpDownEdit(QWidget* Parent) : QSpinBox(Parent)
{
    lineEdit()->setReadOnly(true);
    setRange(2, 128);
}

namespace {

// Makes a small sunken frame that displays a colour. It has none of its own until SetSwatch is
// called on it.
QFrame* Swatch(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The colour is put in the palette's Window role, which is painted only when the widget fills
    // its own background.
    frame->setAutoFillBackground(true);
    frame->setFixedSize(40, 20);
    return frame;
}

QToolButton* Ellipsis(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

TfrmSetup::TfrmSetup(QWidget* Owner, TScriptDesign* Design) : QDialog(Owner), FDesign(Design)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Designer Properties"));
    auto* grid = new QGridLayout(this);
    // Counts the grid's rows; the last widget placed in a row moves it on with row++.
    int row = 0;
    chbDisplayGrid = new QCheckBox(QStringLiteral("Display grid"), this);
    chbDisplayGrid->setChecked(true);
    grid->addWidget(chbDisplayGrid, row++, 0, 1, 3);
    chbSnapToGrid = new QCheckBox(QStringLiteral("Snap to grid"), this);
    chbSnapToGrid->setChecked(true);
    grid->addWidget(chbSnapToGrid, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Grid step"), this), row, 0);
    udnGridStep = new TUpDownEdit(this);
    udnGridStep->setObjectName(QStringLiteral("udnGridStep"));
    // This and the other starting values hold only until ReadFromDesigner runs; they remain if
    // there is no designer to read.
    udnGridStep->setValue(8);
    grid->addWidget(udnGridStep, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Designer color"), this), row, 0);
    pnlDesignerColor = Swatch(this, "pnlDesignerColor");
    btnDesignerColor = Ellipsis(this, "btnDesignerColor");
    grid->addWidget(pnlDesignerColor, row, 1);
    grid->addWidget(btnDesignerColor, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Grid color"), this), row, 0);
    pnlGridColor = Swatch(this, "pnlGridColor");
    btnGridColor = Ellipsis(this, "btnGridColor");
    grid->addWidget(pnlGridColor, row, 1);
    grid->addWidget(btnGridColor, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Grab handle size"), this), row, 0);
    udnGrabSize = new TUpDownEdit(this);
    udnGrabSize->setObjectName(QStringLiteral("udnGrabSize"));
    udnGrabSize->setValue(5);
    grid->addWidget(udnGrabSize, row++, 1, 1, 2);
    // Builds one group of border and fill rows. The pointers come in by reference, so the call
    // sets the dialog's members; the names must be in the order border swatch, border button, fill
    // swatch, fill button.
    const auto grabs = [this](const QString& title, QFrame*& border, QToolButton*& borderButton, QFrame*& fill,
                              QToolButton*& fillButton, const char* names[4]) {
        auto* box = new QGroupBox(title, this);
        auto* g = new QGridLayout(box);
        g->addWidget(new QLabel(QStringLiteral("Border"), box), 0, 0);
        border = Swatch(box, names[0]);
        borderButton = Ellipsis(box, names[1]);
        g->addWidget(border, 0, 1);
        g->addWidget(borderButton, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Fill"), box), 1, 0);
        fill = Swatch(box, names[2]);
        fillButton = Ellipsis(box, names[3]);
        g->addWidget(fill, 1, 1);
        g->addWidget(fillButton, 1, 2);
        return box;
    };
    const char* normal[4] = {"pnlNBorder", "btnNBorder", "pnlNFill", "btnNFill"};
    const char* locked[4] = {"pnlLBorder", "btnLBorder", "pnlLFill", "btnLFill"};
    grbNormalGrabs = grabs(QStringLiteral("Normal grabs"), pnlNBorder, btnNBorder, pnlNFill, btnNFill, normal);
    grbLockedGrabs = grabs(QStringLiteral("Locked grabs"), pnlLBorder, btnLBorder, pnlLFill, btnLFill, locked);
    // The two groups share a row, columns 0 to 1 and 2 to 3, so only the second one advances the
    // counter.
    grid->addWidget(grbNormalGrabs, row, 0, 1, 2);
    grid->addWidget(grbLockedGrabs, row++, 2, 1, 2);
    chbShowHint = new QCheckBox(QStringLiteral("Show move/size hint"), this);
    chbShowHint->setChecked(true);
    grid->addWidget(chbShowHint, row++, 0, 1, 4);
    chbShowComponentHint = new QCheckBox(QStringLiteral("Show component hint"), this);
    grid->addWidget(chbShowComponentHint, row++, 0, 1, 4);
    chbShowNonVisual = new QCheckBox(QStringLiteral("Show non-visual components"), this);
    grid->addWidget(chbShowNonVisual, row++, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, row, 0, 1, 4);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);   // Escape rejects as well
    // Gives each swatch a stored colour from the start. Without it SwatchColor would read a
    // missing property, which converts to 0.
    for (QFrame* swatch : {pnlDesignerColor, pnlGridColor, pnlNBorder, pnlNFill, pnlLBorder, pnlLFill}) SetSwatch(swatch, clBtnFace);

    // The designer colour's dialog starts at its swatch; the others at the designer's stored value.
    connect(btnDesignerColor, &QToolButton::clicked, this, [this] { ChooseColor(pnlDesignerColor, SwatchColor(pnlDesignerColor)); });
    // Takes the getter as a member pointer and calls it at the click, so the colour dialog opens
    // at the designer's value of that moment and not at a colour picked earlier in this dialog.
    // Without a designer it starts at black.
    const auto stored = [this](TColor (TFormDesigner::*get)() const) {
        return FDesign && FDesign->FormDesigner ? (FDesign->FormDesigner->*get)() : clBlack;
    };
    // The handlers capture by value because they outlive the constructor, and with it the local
    // helper they call.
    connect(btnGridColor, &QToolButton::clicked, this, [=, this] { ChooseColor(pnlGridColor, stored(&TFormDesigner::GridColor)); });
    connect(btnNBorder, &QToolButton::clicked, this, [=, this] { ChooseColor(pnlNBorder, stored(&TFormDesigner::NormalGrabBorder)); });
    connect(btnNFill, &QToolButton::clicked, this, [=, this] { ChooseColor(pnlNFill, stored(&TFormDesigner::NormalGrabFill)); });
    connect(btnLBorder, &QToolButton::clicked, this, [=, this] { ChooseColor(pnlLBorder, stored(&TFormDesigner::LockedGrabBorder)); });
    connect(btnLFill, &QToolButton::clicked, this, [=, this] { ChooseColor(pnlLFill, stored(&TFormDesigner::LockedGrabFill)); });
    // Comes last, when the layout holds all its rows and the size hint covers them.
    setFixedSize(sizeHint());
}

// Keeps the colour twice: the exact TColor in a property and its converted form in the palette.
// Reading back uses the property, so nothing is lost in the conversion. Colours should be changed
// through here so that the two stay together.
void TfrmSetup::SetSwatch(QFrame* Swatch, TColor Color)
{
    Swatch->setProperty("tcolor", int(Color));
    QPalette p = Swatch->palette();
    p.setColor(QPalette::Window, WidgetColor(Color));
    Swatch->setPalette(p);
}

TColor TfrmSetup::SwatchColor(const QFrame* Swatch) const { return TColor(Swatch->property("tcolor").toInt()); }

void TfrmSetup::ChooseColor(QFrame* Swatch, TColor Start)
{
    TColorDialogRequest request{QStringLiteral("Color"), Start};
    // The request carries the starting colour in and the chosen one out. If the user cancels, the
    // swatch keeps its colour.
    if (FileDialogs().SelectColor(request)) SetSwatch(Swatch, request.Color);
}

void TfrmSetup::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Reads once only, so hiding and showing the same dialog again does not overwrite what the
    // user has set.
    if (!FRead) ReadFromDesigner();
    FRead = true;
    btnDesignerColor->setFocus();
}

void TfrmSetup::ReadFromDesigner()
{
    // Without a designer the constructor's defaults stay in place.
    if (!FDesign || !FDesign->FormDesigner) return;
    const TFormDesigner& d = *FDesign->FormDesigner;
    // clNone is no colour that could be displayed, so the button face colour stands in for it.
    SetSwatch(pnlDesignerColor, d.DesignerColor() == clNone ? clBtnFace : d.DesignerColor());
    // A grid without a colour of its own is drawn in the text colour.
    if (d.GridColor() == clNone) {
        // The property holds clWindowText, while the lines below paint the swatch with this
        // dialog's actual text colour. They must follow SetSwatch, which sets the palette itself.
        SetSwatch(pnlGridColor, clWindowText);
        QPalette p = pnlGridColor->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::WindowText));
        pnlGridColor->setPalette(p);
    } else {
        SetSwatch(pnlGridColor, d.GridColor());
    }
    SetSwatch(pnlNBorder, d.NormalGrabBorder());
    SetSwatch(pnlNFill, d.NormalGrabFill());
    SetSwatch(pnlLBorder, d.LockedGrabBorder());
    SetSwatch(pnlLFill, d.LockedGrabFill());
    // The spin box limits apply here and to the grab size: a value outside 2 to 128 is shown as
    // the nearest limit.
    udnGridStep->setValue(d.GridSize);
    chbDisplayGrid->setChecked(d.DisplayGrid());
    chbSnapToGrid->setChecked(d.SnapToGrid);
    udnGrabSize->setValue(d.GrabSize());
    chbShowHint->setChecked(d.ShowMoveSizeHint());
    chbShowComponentHint->setChecked(d.ShowComponentHint());
    chbShowNonVisual->setChecked(d.ShowNonVisual());
}

// Writes each setting, changed or not. Call it only after the dialog has been shown: before that
// the controls hold the constructor's defaults, and the designer's own settings would be
// overwritten with them.
void TfrmSetup::WriteTo(TFormDesigner& Designer) const
{
    Designer.SetDisplayGrid(chbDisplayGrid->isChecked());
    Designer.SetSnapToGrid(chbSnapToGrid->isChecked());
    Designer.SetGridSize(udnGridStep->value());
    // The colours come from the swatches' stored TColor values, not from what the palette paints,
    // so a symbolic colour such as clWindowText is passed on as it is.
    Designer.SetDesignerColor(SwatchColor(pnlDesignerColor));
    Designer.SetGridColor(SwatchColor(pnlGridColor));
    Designer.SetNormalGrabBorder(SwatchColor(pnlNBorder));
    Designer.SetNormalGrabFill(SwatchColor(pnlNFill));
    Designer.SetLockedGrabBorder(SwatchColor(pnlLBorder));
    Designer.SetLockedGrabFill(SwatchColor(pnlLFill));
    Designer.SetGrabSize(udnGrabSize->value());
    Designer.SetShowMoveSizeHint(chbShowHint->isChecked());
    Designer.SetShowComponentHint(chbShowComponentHint->isChecked());
    Designer.SetShowNonVisual(chbShowNonVisual->isChecked());
}

}  // namespace brs::script
