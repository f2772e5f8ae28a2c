// The mark properties dialog: its controls built in code, loading from a mark, checking and storing into it.
#include "viewer/annotations/EnAnProp.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/omPublic_Color.h"
#include "imaging/core/EnForeignRead.h"
#include "imaging/core/EnMisc.h"
#include "model/kvOpenPictureDialog.h"
#include "viewer/annotations/EnAnEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace brs {

namespace {

// The mask takes digits only, so a sign or a letter cannot be typed. Unfilled places are blanks,
// and an empty field still passes the mask, which is why the conversion in FieldValue has to catch
// it.
QLineEdit* NumberEdit(QWidget* Parent)
{
    auto* edit = new QLineEdit(Parent);
    // Up to five digits.
    edit->setInputMask(QStringLiteral("99999; "));
    return edit;
}

// A TColor keeps red in the lowest byte, then green, then blue, and ColorFromSysColor is applied
// before the bytes are taken. For example 0xFF8000 gives red 0, green 128, blue 255.
QColor QColorOfTColor(TColor Color)
{
    const uint32_t c = uint32_t(ColorFromSysColor(Color));
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// A number field's value: trimmed and converted (EConvertError when it holds no number).
int FieldValue(const QLineEdit* Edit) { return StrToInt(Edit->text().trimmed()); }

}  // namespace

// Builds all controls and all four kind pages at once; LoadFromMark later decides which page is
// visible. FPicture starts as an empty graphic instead of null, and the other methods rely on that
// when they dereference it without a check.
TAnnotationsPropertyDialog::TAnnotationsPropertyDialog(QWidget* Parent)
    : QDialog(Parent), FPicture(std::make_unique<TDibGraphic>())
{
    setWindowTitle(QStringLiteral("Annotation Properties"));
    auto* grid = new QGridLayout;
    EditTop = NumberEdit(this);
    EditLeft = NumberEdit(this);
    EditRight = NumberEdit(this);
    EditBottom = NumberEdit(this);
    const std::pair<const char*, QLineEdit*> bounds[] = {
        {"Top", EditTop}, {"Left", EditLeft}, {"Right", EditRight}, {"Bottom", EditBottom}};
    int row = 0;
    // The label and its field share a row, and row advances only with the field. The four bounds
    // take rows 0 to 3, which leaves row 4 for the colour and row 5 for the check box.
    for (auto [caption, edit] : bounds) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    ColorShape = new QFrame(this);
    ColorShape->setFrameShape(QFrame::Box);
    ColorShape->setAutoFillBackground(true);
    ColorShape->setMinimumSize(40, 20);
    ColorButton = new QPushButton(QStringLiteral("..."), this);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(ColorShape, 1);
    colorRow->addWidget(ColorButton);
    grid->addWidget(new QLabel(QStringLiteral("Color"), this), row, 0);
    grid->addLayout(colorRow, row++, 1);
    CheckBoxVisible = new QCheckBox(QStringLiteral("Visible"), this);
    grid->addWidget(CheckBoxVisible, row++, 1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::StyledPanel);
    // Installing the grid moves the controls placed in it under the bevel frame, although they
    // were created with the dialog as parent.
    bevel->setLayout(grid);

    PageControl = new QTabWidget(this);
    // Text page.
    TabSheetText = new QWidget;
    {
        auto* l = new QGridLayout(TabSheetText);
        MemoText = new QPlainTextEdit(TabSheetText);
        // This sample text stays only until ShowFont writes the description of a loaded or chosen
        // font.
        EditFont = new QLineEdit(QStringLiteral("Arial, 12, bold, italic, underlined"), TabSheetText);
        EditFont->setReadOnly(true);
        ButtonFont = new QPushButton(QStringLiteral("..."), TabSheetText);
        l->addWidget(new QLabel(QStringLiteral("Text"), TabSheetText), 0, 0);
        l->addWidget(MemoText, 1, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Font"), TabSheetText), 2, 0);
        l->addWidget(EditFont, 3, 0);
        l->addWidget(ButtonFont, 3, 1);
    }
    // The page was created without a parent; adding it as a tab hands it to the tab widget, which
    // then owns it.
    PageControl->addTab(TabSheetText, QStringLiteral("Text"));
    // Rectangle page.
    TabSheetRectangle = new QWidget;
    {
        auto* l = new QGridLayout(TabSheetRectangle);
        EditRectanglePen = NumberEdit(TabSheetRectangle);
        CheckBoxRectangleHightLight = new QCheckBox(QStringLiteral("Hightlight"), TabSheetRectangle);
        CheckBoxRectangleFilled = new QCheckBox(QStringLiteral("Filled"), TabSheetRectangle);
        l->addWidget(new QLabel(QStringLiteral("Pen Width"), TabSheetRectangle), 0, 0);
        l->addWidget(EditRectanglePen, 0, 1);
        l->addWidget(CheckBoxRectangleHightLight, 1, 0, 1, 2);
        l->addWidget(CheckBoxRectangleFilled, 2, 0, 1, 2);
        l->setRowStretch(3, 1);
    }
    PageControl->addTab(TabSheetRectangle, QStringLiteral("Rectangle"));
    // Line page.
    TabSheetLine = new QWidget;
    {
        auto* l = new QGridLayout(TabSheetLine);
        EditLinePen = NumberEdit(TabSheetLine);
        l->addWidget(new QLabel(QStringLiteral("Pen Width"), TabSheetLine), 0, 0);
        l->addWidget(EditLinePen, 0, 1);
        auto* group = new QGroupBox(TabSheetLine);
        auto* kinds = new QVBoxLayout(group);
        LineRG = new QButtonGroup(this);
        const char* captions[] = {"Horizontal - Top", "Vertical - Right", "Top Left - Bottom Right",
                                  "Bottom Left - Top Right"};
        for (int i = 0; i < 4; ++i) {
            auto* button = new QRadioButton(QString::fromLatin1(captions[i]), group);
            // The button id is the line kind itself: LoadFromMark looks a button up by LineKind
            // and StoreToMark writes the checked id back. Reordering the captions would therefore
            // change the meaning of stored marks.
            LineRG->addButton(button, i);
            kinds->addWidget(button);
        }
        l->addWidget(group, 1, 0, 1, 2);
    }
    PageControl->addTab(TabSheetLine, QStringLiteral("Line"));
    // Picture page.
    TabSheetImage = new QWidget;
    {
        auto* l = new QGridLayout(TabSheetImage);
        Image = new QLabel(TabSheetImage);
        Image->setMinimumSize(160, 120);
        Image->setAlignment(Qt::AlignCenter);
        Image->setFrameShape(QFrame::Box);
        ButtonLoad = new QPushButton(QStringLiteral("Load..."), TabSheetImage);
        ButtonClear = new QPushButton(QStringLiteral("Clear"), TabSheetImage);
        TransparentImageCB = new QCheckBox(QStringLiteral("Transparent"), TabSheetImage);
        l->addWidget(new QLabel(QStringLiteral("Image"), TabSheetImage), 0, 0);
        l->addWidget(Image, 1, 0, 3, 1);
        l->addWidget(ButtonLoad, 1, 1);
        l->addWidget(ButtonClear, 2, 1);
        l->addWidget(TransparentImageCB, 4, 0, 1, 2);
    }
    PageControl->addTab(TabSheetImage, QStringLiteral("Image"));

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OkBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* top = new QHBoxLayout;
    top->addWidget(bevel);
    top->addWidget(PageControl, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // OK goes to the overridden accept, so the number fields are checked before the dialog can
    // close, while Cancel closes it without any check.
    connect(OkBtn, &QPushButton::clicked, this, &TAnnotationsPropertyDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonFont, &QPushButton::clicked, this, [this] { ButtonFontClick(); });
    connect(ColorButton, &QPushButton::clicked, this, [this] { ColorButtonClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    FFont.Name = QStringLiteral("Arial");
    FFont.SetSize(12);
    // Comes last because it works on the finished form, when the controls and their captions
    // exist.
    TranslateForm(this);
}

TAnnotationsPropertyDialog::~TAnnotationsPropertyDialog() = default;

// Styles are appended in the order of the table, not in the order they were set. A 12 point Arial
// that is underlined and bold gives "Arial, 12, Bold, Underline".
QString TAnnotationsPropertyDialog::FontDescription(const TFont& Font)
{
    QString text = Font.Name + QStringLiteral(", ") + QString::number(Font.Size());
    const std::pair<TFontStyle, const char*> styles[] = {
        {fsBold, ", Bold"}, {fsItalic, ", Italic"}, {fsUnderline, ", Underline"}, {fsStrikeOut, ", Strikeout"}};
    for (auto [style, name] : styles)
        if (Font.Style.Contains(style))
            text += QLatin1String(name);
    return text;
}

// FColor is the value that StoreToMark writes; the panel only displays it. The colour is kept as
// given, and the conversion to red, green and blue affects the display alone.
void TAnnotationsPropertyDialog::SetShapeColor(TColor Color)
{
    FColor = Color;
    QPalette palette = ColorShape->palette();
    palette.setColor(QPalette::Window, QColorOfTColor(Color));
    ColorShape->setPalette(palette);
}

// The description has no colour in it, so the font's colour is shown by drawing the text of the
// field in it.
void TAnnotationsPropertyDialog::ShowFont()
{
    EditFont->setText(FontDescription(FFont));
    QPalette palette = EditFont->palette();
    palette.setColor(QPalette::Text, QColorOfTColor(FFont.Color));
    EditFont->setPalette(palette);
}

// A picture that fits the label in both directions is shown at its own size, and a larger one is
// shrunk with its proportions kept. In a label of 160 by 120, a picture of 320 by 120 appears as
// 160 by 60. Only the preview is scaled; FPicture keeps the full size for StoreToMark.
void TAnnotationsPropertyDialog::ShowPicture()
{
    if (FPicture->IsEmpty()) {
        Image->clear();
    } else {
        const QImage picture = FPicture->ToQImage();
        Image->setPixmap(QPixmap::fromImage(
            picture.size().boundedTo(Image->size()) == picture.size()
                ? picture
                : picture.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    Image->update();
}

// Fills the common fields, then the page that matches the mark's class, and remembers that page in
// FPage. Numbers later uses FPage to decide which pen field to read, so this must run before the
// dialog is accepted or stored.
void TAnnotationsPropertyDialog::LoadFromMark(const TGenericMark& M)
{
    const TMarkRect r = M.ImageBounds();
    EditLeft->setText(QString::number(r.Left));
    EditTop->setText(QString::number(r.Top));
    EditRight->setText(QString::number(r.Right));
    EditBottom->setText(QString::number(r.Bottom));
    SetShapeColor(M.Color());
    CheckBoxVisible->setChecked(M.MarkVisible());
    // Shared by the two kinds that carry text. The font goes into the dialog's own FFont, so a
    // later choice in the font dialog reaches the mark only through StoreToMark.
    const auto text = [this](const TFont& font, const QString& value) {
        FPage = TabSheetText;
        FFont.Assign(const_cast<TFont*>(&font));
        ShowFont();
        MemoText->setPlainText(value);
    };
    // StoreToMark tests the classes in the same order, so a mark is written back from the page it
    // was loaded into. A new kind of mark needs a branch in both methods.
    if (const auto* note = dynamic_cast<const TStickNoteMark*>(&M)) {
        text(note->Font(), note->Text());
    } else if (const auto* textMark = dynamic_cast<const TTextMark*>(&M)) {
        text(textMark->Font(), textMark->Text());
    } else if (const auto* rect = dynamic_cast<const TRectangleMark*>(&M)) {
        FPage = TabSheetRectangle;
        CheckBoxRectangleFilled->setChecked(rect->Filled());
        CheckBoxRectangleHightLight->setChecked(rect->Highlight());
        EditRectanglePen->setText(QString::number(rect->PenWidth()));
    } else if (const auto* line = dynamic_cast<const TLineMark*>(&M)) {
        FPage = TabSheetLine;
        EditLinePen->setText(QString::number(line->PenWidth()));
        // The group returns null for a kind without a button, and then the checked button is left
        // as it was.
        if (QAbstractButton* kind = LineRG->button(line->LineKind()))
            kind->setChecked(true);
    } else if (const auto* picture = dynamic_cast<const TImageMark*>(&M)) {
        FPage = TabSheetImage;
        TransparentImageCB->setChecked(picture->Transparent());
        // Cleared first so that a mark without picture data shows an empty preview and not the
        // picture of an earlier load.
        FPicture->Clear();
        if (!picture->Picture().isEmpty())
            FPicture->AssignFromDIBHandle(picture->Picture());
        ShowPicture();
    }
    // Only the page of the mark's kind is shown.
    for (QWidget* page : {TabSheetText, TabSheetRectangle, TabSheetLine, TabSheetImage})
        PageControl->setTabVisible(PageControl->indexOf(page), page == FPage);
    if (FPage)
        PageControl->setCurrentWidget(FPage);
}

// Converts the four bounds, and a pen width only when the current page has one. The pen fields of
// the other pages may be empty, and converting them would raise EConvertError for a field the user
// cannot see. Pen stays 0 for text and picture marks, where StoreToMark does not use it. Pen
// widths outside CMinMarkPen to CMaxMarkPen are pulled to the nearer limit without a message.
TAnnotationsPropertyDialog::TNumbers TAnnotationsPropertyDialog::Numbers() const
{
    TNumbers n{FieldValue(EditLeft), FieldValue(EditTop), FieldValue(EditRight), FieldValue(EditBottom), 0};
    if (FPage == TabSheetRectangle)
        n.Pen = std::clamp(FieldValue(EditRectanglePen), CMinMarkPen, CMaxMarkPen);
    else if (FPage == TabSheetLine)
        n.Pen = std::clamp(FieldValue(EditLinePen), CMinMarkPen, CMaxMarkPen);
    return n;
}

void TAnnotationsPropertyDialog::accept()
{
    try {
        // Called only for the exception it may raise; the values are read again in StoreToMark.
        Numbers();
    } catch (const EConvertError& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
        return;
    }
    QDialog::accept();
}

// All numbers are converted before the first setter runs, which is what keeps the mark unchanged
// when a field is bad. After accept has succeeded the same fields convert again without an error,
// as long as they are not altered in between.
void TAnnotationsPropertyDialog::StoreToMark(TGenericMark& M)
{
    const TNumbers n = Numbers();
    M.SetImageBounds({n.Left, n.Top, n.Right, n.Bottom});
    M.SetColor(FColor);
    M.SetMarkVisible(CheckBoxVisible->isChecked());
    if (auto* note = dynamic_cast<TStickNoteMark*>(&M)) {
        note->SetFont(FFont);
        note->SetText(MemoText->toPlainText());
    } else if (auto* text = dynamic_cast<TTextMark*>(&M)) {
        text->SetFont(FFont);
        text->SetText(MemoText->toPlainText());
    } else if (auto* rect = dynamic_cast<TRectangleMark*>(&M)) {
        rect->SetFilled(CheckBoxRectangleFilled->isChecked());
        rect->SetHighlight(CheckBoxRectangleHightLight->isChecked());
        rect->SetPenWidth(n.Pen);
    } else if (auto* line = dynamic_cast<TLineMark*>(&M)) {
        line->SetPenWidth(n.Pen);
        // checkedId is -1 when no button is checked; the maximum turns that into kind 0 before the
        // cast to an unsigned byte, where -1 would become 255.
        line->SetLineKind(uint8_t(std::max(0, LineRG->checkedId())));
    } else if (auto* picture = dynamic_cast<TImageMark*>(&M)) {
        picture->SetTransparent(TransparentImageCB->isChecked());
        // An empty graphic, for instance after Clear, is stored as empty picture data, which
        // LoadFromMark reads back as no picture.
        if (FPicture->IsEmpty()) {
            picture->SetPicture({});
            return;
        }
        const TMarkRect r = M.ImageBounds();
        // Both edges belong to the mark, hence the added 1: left 10 and right 109 make a width of
        // 100.
        const int w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
        // A picture that fits is stored unscaled. The tests for less than 1 cover reversed bounds:
        // left 50 and right 40 give a width of -9, which is no size to scale to, so the picture is
        // stored as it is. A picture of 300 by 50 in a mark of 100 by 100 fails the width test and
        // is stretched to exactly 100 by 100, losing its proportions.
        if ((FPicture->Width() <= w && FPicture->Height() <= h) || w < 1 || h < 1) {
            picture->SetPicture(FPicture->AsDibHandle());
            return;
        }
        // Larger than the mark: resized to it without interpolation.
        const QImage scaled = FPicture->ToQImage().scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        TBitmap bitmap;
        bitmap.AssignImage(scaled);
        TDibGraphic g;
        g.AssignFromBitmapHandle(bitmap);
        picture->SetPicture(g.AsDibHandle());
    }
}

// The request points at FFont itself, so there is no result to copy back; only the description has
// to be refreshed.
void TAnnotationsPropertyDialog::ButtonFontClick()
{
    TFontDialogRequest request;
    request.Font = &FFont;
    if (FileDialogs().SelectFont(request))
        ShowFont();
}

// The request holds a copy of the colour, so cancelling leaves FColor and the panel untouched.
void TAnnotationsPropertyDialog::ColorButtonClick()
{
    TColorDialogRequest request;
    request.Color = FColor;
    if (FileDialogs().SelectColor(request))
        SetShapeColor(request.Color);
}

// Files whose name maps to a graphic class are loaded by that class; others are decoded into a
// QImage and converted. The new picture is built in a local pointer, so an exception on either
// path leaves the former picture and its preview in place.
void TAnnotationsPropertyDialog::LoadPicture(const QString& FileName)
{
    auto picture = std::make_unique<TDibGraphic>();
    if (FindDibGraphicClass(FileName)) {
        picture = NewDibGraphic(FileName);
        picture->LoadFromFile(FileName);
    } else {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open \"%1\": %2").arg(FileName, file.errorString()));
        QImage image;
        try {
            // The format hint is the last suffix in lower case: "Photo.old.PNG" gives "png".
            image = ReadForeignImage(file, QFileInfo(FileName).suffix().toLatin1().toLower());
        } catch (const EImageFormatError& e) {
            throw EVavuvuroError(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, e.Message()));
        }
        TBitmap bitmap;
        // An image with an alpha channel is first converted to 24-bit RGB, which has none; other
        // images keep their format.
        bitmap.AssignImage(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB888) : image);
        picture->AssignFromBitmapHandle(bitmap);
    }
    // Reached only when loading has succeeded; the previous graphic is freed by this assignment.
    FPicture = std::move(picture);
    ShowPicture();
}

// LoadPicture reports failure by exception, which is turned into a message here so that the dialog
// stays usable with its earlier picture.
void TAnnotationsPropertyDialog::ButtonLoadClick()
{
    TkvOpenPictureDialog dialog;
    if (!dialog.Execute())
        return;
    try {
        LoadPicture(dialog.FileName);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

// Empties the graphic but keeps the object, since FPicture must not become null. The mark loses
// its picture only when StoreToMark runs.
void TAnnotationsPropertyDialog::ButtonClearClick()
{
    FPicture->Clear();
    ShowPicture();
}

}  // namespace brs
