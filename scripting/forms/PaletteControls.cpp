/*
 * Implements the controls and dialogs of the form designer's palette on top of Qt widgets. Each
 * control keeps its published values in its own fields and pushes them into the widget from its
 * setters, CaptionChanged or SyncWidget; user input comes back through Qt signals, which update
 * the fields and fire the script's events. FUpdatingWidget separates the two directions: it is
 * raised while code changes a widget, so that the resulting signals are not taken for the user's.
 * Lists that scripts edit directly give no notice here, so SyncWidget compares them with the last
 * shown copy. RegisterFormClasses makes the classes known by their stored names.
 */
#include "PaletteControls.h"

#include "foundation/base/SysUtils.h"
#include "foundation/objects/ComponentStream.h"
#include "imaging/core/EnForeignRead.h"
#include "MetaDataControls.h"
#include "model/kvOpenPictureDialog.h"
#include "scripting/ukvScripter.h"
#include "scripting/forms/SSEventSaver.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QImageReader>
#include <QtEndian>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

namespace brs::script {

namespace {

// Runs f with the control's widget updates not taken for user changes.
template <class F>
void Quietly(bool& flag, F f)
{
    // The former value is put back rather than false, because calls nest: TComboBox::ShowItemIndex
    // runs under the flag and sets the caption, whose CaptionChanged raises it again. Clearing it
    // there would end the outer protection too early.
    const bool was = std::exchange(flag, true);
    f();
    flag = was;
}

}  // namespace

// ---- Standard ----------------------------------------------------------------------------------------------

BRS_PUBLISHED(TLabel, prop("Caption", &Self::Caption, &Self::SetCaption))
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 32, 13); }
QWidget* TLabel::CreateWidget() { return new QLabel; }
void TLabel::CaptionChanged() { static_cast<QLabel*>(Widget())->setText(Caption()); }

// Text is the control's caption under another name, so a text set by a script or a stream reaches
// the widget through CaptionChanged.
BRS_PUBLISHED(TEdit,
    prop("MaxLength", &Self::MaxLength, &Self::SetMaxLength).Default(0),
    prop("ReadOnly", &Self::ReadOnly, &Self::SetReadOnly).Default(false),
    prop("Text", &Self::Caption, &Self::SetCaption))
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 121, 21); }
QWidget* TEdit::CreateWidget()
{
    auto* w = new QLineEdit;
    // textEdited comes for the user's typing only, not for setText.
    QObject::connect(w, &QLineEdit::textEdited, w, [this] { WidgetChanged(); });
    return w;
}
// TEdit's methods reach the line edit through this method because TLabeledEdit overrides it: there
// Widget() is a container and not the edit itself.
QLineEdit* TEdit::LineEdit() { return static_cast<QLineEdit*>(Widget()); }
void TEdit::SetReadOnly(bool v)
{
    FReadOnly = v;
    LineEdit()->setReadOnly(v);
}
void TEdit::SetMaxLength(int v)
{
    // Zero and negative values mean no limit of the control's own, and the widget then gets 32767,
    // Qt's default. A length of 10 is passed on as it is.
    FMaxLength = std::max(v, 0);
    LineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}
void TEdit::CaptionChanged() { Quietly(FUpdatingWidget, [&] { LineEdit()->setText(Caption()); }); }
void TEdit::ReadWidgetValue() { Quietly(FUpdatingWidget, [&] { SetCaption(LineEdit()->text()); }); }

BRS_PUBLISHED(TMemo,
    prop("Lines", &Self::Lines, &Self::SetLines),
    prop("ReadOnly", &Self::ReadOnly, &Self::SetReadOnly).Default(false),
    prop("WordWrap", &Self::WordWrap, &Self::SetWordWrap).Default(true))
TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 185, 89);
}
// Scripts change the lines through the list object, which does not tell the memo. Comparing with
// FShown finds such changes and leaves the widget alone otherwise, since setting the text again
// would lose the cursor position and the undo history.
void TMemo::SyncWidget()
{
    if (FLines->List() != FShown) CaptionChanged();
}
QWidget* TMemo::CreateWidget()
{
    auto* w = new QPlainTextEdit;
    // Unlike textEdited of a line edit, textChanged also comes when code sets the text; this is
    // why CaptionChanged works under Quietly.
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this] { WidgetChanged(); });
    return w;
}
void TMemo::SetReadOnly(bool v)
{
    FReadOnly = v;
    static_cast<QPlainTextEdit*>(Widget())->setReadOnly(v);
}
void TMemo::SetWordWrap(bool v)
{
    FWordWrap = v;
    static_cast<QPlainTextEdit*>(Widget())->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TMemo::CaptionChanged()
{
    FShown = FLines->List();
    Quietly(FUpdatingWidget, [&] { static_cast<QPlainTextEdit*>(Widget())->setPlainText(FShown.join(QLatin1Char('\n'))); });
}
void TMemo::ReadWidgetValue()
{
    Quietly(FUpdatingWidget, [&] {
        const QString text = static_cast<QPlainTextEdit*>(Widget())->toPlainText();
        // Splitting an empty text would give one empty line, so it becomes an empty list instead.
        // The text "a", line break, "b" gives two lines.
        FLines->SetList(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
        // Records the user's text as shown; otherwise the next SyncWidget would see a difference
        // and rewrite the memo under the cursor.
        FShown = FLines->List();
    });
}

BRS_PUBLISHED(TButton,
    prop("Cancel", &Self::Cancel, &Self::SetCancel).Default(false),
    prop("Caption", &Self::Caption, &Self::SetCaption),
    prop("Default", &Self::Default, &Self::SetDefault).Default(false),
    prop("ModalResult", &Self::ModalResult, &Self::SetModalResult).Default(0))
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 75, 25); }
QWidget* TButton::CreateWidget()
{
    auto* w = new QPushButton;
    // Buttons in a Qt dialog are auto-default, so Enter would press the one with the focus; only
    // the button with Default set shall answer.
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, w, [this] { Click(); });
    return w;
}
void TButton::SetDefault(bool v)
{
    FDefault = v;
    static_cast<QPushButton*>(Widget())->setDefault(v);
}
void TButton::CaptionChanged() { static_cast<QPushButton*>(Widget())->setText(Caption()); }
// The handler runs before FModalResult is read, so a script can still set or clear the result in
// OnClick. A result of 0 leaves the form open.
void TButton::Click()
{
    Fire(OnClick);
    if (FModalResult == 0) return;
    // Climbs through panels and group boxes to the nearest form.
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (auto* form = dynamic_cast<TForm*>(p)) {
            // A form that is not showing, for instance because the handler has already closed it,
            // is not ended a second time.
            if (form->Dialog()->isVisible()) form->Dialog()->done(FModalResult);
            return;
        }
}

BRS_PUBLISHED(TCheckBox,
    prop("Caption", &Self::Caption, &Self::SetCaption),
    prop("Checked", &Self::Checked, &Self::SetChecked).Default(false))
TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 97, 17); }
QWidget* TCheckBox::CreateWidget()
{
    auto* w = new QCheckBox;
    // clicked comes for the user's click and not for setChecked, so a script that sets Checked
    // does not trigger its own OnClick. The field is updated first, so the handler reads the new
    // state.
    QObject::connect(w, &QCheckBox::clicked, w, [this, w](bool on) {
        FChecked = on;
        Fire(OnClick);
        (void)w;
    });
    return w;
}
void TCheckBox::SetChecked(bool v)
{
    FChecked = v;
    static_cast<QCheckBox*>(Widget())->setChecked(v);
}
void TCheckBox::CaptionChanged() { static_cast<QCheckBox*>(Widget())->setText(Caption()); }

BRS_PUBLISHED(TRadioButton,
    prop("Caption", &Self::Caption, &Self::SetCaption),
    prop("Checked", &Self::Checked, &Self::SetChecked).Default(false))
TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 113, 17); }
QWidget* TRadioButton::CreateWidget()
{
    auto* w = new QRadioButton;
    // A button also loses its check when the user picks another one beside it, and it gets no
    // click then; toggled keeps FChecked right in that case too. Qt sends toggled before clicked,
    // so OnClick already sees the new value.
    QObject::connect(w, &QRadioButton::toggled, w, [this](bool on) { FChecked = on; });
    QObject::connect(w, &QRadioButton::clicked, w, [this] { Fire(OnClick); });
    return w;
}
void TRadioButton::SetChecked(bool v)
{
    FChecked = v;
    static_cast<QRadioButton*>(Widget())->setChecked(v);
}
void TRadioButton::CaptionChanged() { static_cast<QRadioButton*>(Widget())->setText(Caption()); }

BRS_PUBLISHED(TItemsControl,
    prop("Items", &Self::Items, &Self::SetItems),
    prop("ItemIndex", &Self::ItemIndex, &Self::SetItemIndex).Default(-1))
TItemsControl::TItemsControl(TComponent* AOwner) : TWinControl(AOwner) {}
// Rebuilds the widget's items only when the list differs from the one last shown. An index past
// the new end becomes -1: with index 4 and three items left, nothing is chosen. The items are
// shown before the index, because rebuilding them drops the widget's selection.
void TItemsControl::SyncWidget()
{
    if (FItems->List() == FShown) return;
    FShown = FItems->List();
    if (FItemIndex >= FItems->Count()) FItemIndex = -1;
    Quietly(FUpdatingWidget, [&] {
        ShowItems();
        ShowItemIndex();
    });
}
void TItemsControl::SetItemIndex(int v)
{
    // With three items, 2 is kept while 3 and -7 become -1.
    FItemIndex = v >= 0 && v < FItems->Count() ? v : -1;
    // A stream sets the index before the items may be there: keep what it says.
    if (v >= 0 && IsBeingReadFromStream(this)) FItemIndex = v;
    // Brings items a script has just added into the widget before one of them is selected. While a
    // stream is read and the list is still empty, it equals the empty FShown, so SyncWidget
    // returns before its range check and the early index survives until the items arrive.
    SyncWidget();
    Quietly(FUpdatingWidget, [&] { ShowItemIndex(); });
}
// The common end of the user's choices in the radio group, list box and combo box. The flag is
// tested because some widgets signal a changed row while code refills or selects. FItemIndex is
// set before the events, so that their handlers read the new choice.
void TItemsControl::UserChose(int index)
{
    if (FUpdatingWidget) return;
    FItemIndex = index;
    Fire(OnClick);
    Fire(OnChange);
}

TRadioGroup::TRadioGroup(TComponent* AOwner) : TItemsControl(AOwner) { SetBounds(0, 0, 185, 105); }
BRS_PUBLISHED(TRadioGroup, prop("Caption", &Self::Caption, &Self::SetCaption))
QWidget* TRadioGroup::CreateWidget()
{
    auto* w = new QGroupBox;
    // ShowItems adds its buttons to this layout, so the group box must have one from the start.
    new QVBoxLayout(w);
    return w;
}
void TRadioGroup::CaptionChanged() { static_cast<QGroupBox*>(Widget())->setTitle(Caption()); }
void TRadioGroup::ShowItems()
{
    QWidget* w = Widget();
    // A button may be the one whose click is running the script that changed the items: it goes later.
    for (QRadioButton* b : w->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        b->hide();
        // Taken out of the group box at once, although it is deleted later: ShowItemIndex looks
        // buttons up by position among the children, and an old one would shift the count.
        b->setParent(nullptr);
        b->deleteLater();
    }
    for (int i = 0; i < Items()->Count(); ++i) {
        auto* b = new QRadioButton((*Items())[i], w);
        w->layout()->addWidget(b);
        // The captured position stays right because a changed list rebuilds the buttons.
        QObject::connect(b, &QRadioButton::clicked, b, [this, i] { UserChose(i); });
    }
}
void TRadioGroup::ShowItemIndex()
{
    // The children come in the order they were added, which is the order of the items, so the
    // index picks the button directly.
    const auto buttons = Widget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    if (FItemIndex >= 0 && FItemIndex < buttons.size()) buttons[FItemIndex]->setChecked(true);
    else
        for (QRadioButton* b : buttons) {
            // Qt refuses to uncheck the checked button of an exclusive set, so exclusiveness is
            // lifted for the moment; without this the old choice would stay visible at index -1.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
}

BRS_PUBLISHED(TListBox)
TListBox::TListBox(TComponent* AOwner) : TItemsControl(AOwner) { SetBounds(0, 0, 121, 97); }
QWidget* TListBox::CreateWidget()
{
    auto* w = new QListWidget;
    // This signal follows the keyboard as well as the mouse, but it also comes when ShowItems
    // clears the list or ShowItemIndex sets the row; UserChose filters those by the flag.
    QObject::connect(w, &QListWidget::currentRowChanged, w, [this](int row) { UserChose(row); });
    return w;
}
void TListBox::ShowItems()
{
    auto* w = static_cast<QListWidget*>(Widget());
    w->clear();
    w->addItems(Items()->List());
}
// An index of -1 leaves no row current.
void TListBox::ShowItemIndex() { static_cast<QListWidget*>(Widget())->setCurrentRow(FItemIndex); }

BRS_PUBLISHED(TComboBox, prop("Text", &Self::Caption, &Self::SetCaption))
TComboBox::TComboBox(TComponent* AOwner) : TItemsControl(AOwner) { SetBounds(0, 0, 145, 21); }
QWidget* TComboBox::CreateWidget()
{
    auto* w = new QComboBox;
    w->setEditable(true);
    // activated comes for the user's choices only, while editTextChanged below comes for every
    // change of the text, including setEditText. Code that changes the text therefore runs under
    // Quietly.
    QObject::connect(w, &QComboBox::activated, w, [this](int row) {
        Quietly(FUpdatingWidget, [&] { SetCaption(Items()->Get(row)); });
        UserChose(row);
    });
    QObject::connect(w, &QComboBox::editTextChanged, w, [this] { WidgetChanged(); });
    return w;
}
void TComboBox::CaptionChanged() { Quietly(FUpdatingWidget, [&] { static_cast<QComboBox*>(Widget())->setEditText(Caption()); }); }
void TComboBox::ReadWidgetValue() { Quietly(FUpdatingWidget, [&] { SetCaption(static_cast<QComboBox*>(Widget())->currentText()); }); }
void TComboBox::ShowItems()
{
    auto* w = static_cast<QComboBox*>(Widget());
    w->clear();
    w->addItems(Items()->List());
    // Clearing and refilling a combo box also changes its edit line, as the first item added
    // becomes current. This puts the control's own text back.
    w->setEditText(Caption());
}
// With a chosen item, the caption becomes that item's text. With -1 the widget empties its edit
// line, and the last step restores the caption, so a text that is not in the list survives without
// an index.
void TComboBox::ShowItemIndex()
{
    auto* w = static_cast<QComboBox*>(Widget());
    w->setCurrentIndex(FItemIndex);
    if (FItemIndex >= 0) SetCaption(Items()->Get(FItemIndex));
    w->setEditText(Caption());
}

BRS_PUBLISHED(TGroupBox, prop("Caption", &Self::Caption, &Self::SetCaption))
TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 105); }
QWidget* TGroupBox::CreateWidget() { return new QGroupBox; }
void TGroupBox::CaptionChanged() { static_cast<QGroupBox*>(Widget())->setTitle(Caption()); }

// A panel shows its caption in the middle, under its controls.
BRS_PUBLISHED(TPanel, prop("Caption", &Self::Caption, &Self::SetCaption))
TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }
QWidget* TPanel::CreateWidget()
{
    auto* w = new QFrame;
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QVBoxLayout(w);
    // Created together with the panel, before a control can be placed on it, so it lies lowest in
    // the stacking order.
    auto* caption = new QLabel(w);
    // The name tells this label from those of TLabel controls on the panel, which are QLabels too;
    // CaptionChanged looks it up by it.
    caption->setObjectName(QStringLiteral("caption"));
    caption->setAlignment(Qt::AlignCenter);
    // The label fills the panel, so without this it would take the mouse events meant for the
    // panel.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(caption);
    return w;
}
void TPanel::CaptionChanged() { Widget()->findChild<QLabel*>(QStringLiteral("caption"))->setText(Caption()); }

// ---- Additional ---------------------------------------------------------------------------------------------

BRS_PUBLISHED(TBitBtn)
TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}
QWidget* TBitBtn::CreateWidget() { return TButton::CreateWidget(); }

BRS_PUBLISHED(TSpeedButton,
    prop("Caption", &Self::Caption, &Self::SetCaption),
    prop("Down", &Self::Down, &Self::SetDown).Default(false),
    prop("Flat", &Self::Flat, &Self::SetFlat).Default(false))
TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 23, 22); }
QWidget* TSpeedButton::CreateWidget()
{
    auto* w = new QToolButton;
    QObject::connect(w, &QToolButton::clicked, w, [this] { Fire(OnClick); });
    return w;
}
void TSpeedButton::SetDown(bool v)
{
    FDown = v;
    auto* w = static_cast<QToolButton*>(Widget());
    // A button that cannot be checked ignores setChecked, so going down makes it checkable, and it
    // stays so afterwards. Setting false on a plain button leaves it plain.
    w->setCheckable(v || w->isCheckable());
    w->setChecked(v);
}
void TSpeedButton::SetFlat(bool v)
{
    FFlat = v;
    static_cast<QToolButton*>(Widget())->setAutoRaise(v);
}
void TSpeedButton::CaptionChanged() { static_cast<QToolButton*>(Widget())->setText(Caption()); }

BRS_PUBLISHED(TMaskEdit, prop("EditMask", &Self::EditMask, &Self::SetEditMask))
TMaskEdit::TMaskEdit(TComponent* AOwner) : TEdit(AOwner) {}
QWidget* TMaskEdit::CreateWidget() { return TEdit::CreateWidget(); }
// The field keeps the whole mask, so it is stored as it was given; the widget gets only the part
// before the first semicolon. "99/99;1;_" is passed on as "99/99".
void TMaskEdit::SetEditMask(const QString& v)
{
    FEditMask = v;
    // The mask's first field; the fields after ";" (save literals, blank character) are the platform's own.
    LineEdit()->setInputMask(v.section(QLatin1Char(';'), 0, 0));
}

// Has no published property: the picture is stored as binary data through DefineProperties.
BRS_PUBLISHED(TPicture)

namespace {

// Graphic classes by the formats Qt names, for the stored form.
const std::pair<const char*, const char*> PictureClasses[] = {
    {"bmp", "TBitmap"}, {"jpeg", "TJPEGImage"}, {"png", "TPngImage"}, {"gif", "TGIFImage"}};

}  // namespace

// Builds the stored form of a picture from a file: the class name after a length byte, for a
// TBitmap the size of the data, then the image bytes. FData and FImage are replaced only at the
// end, so an exception leaves the former picture in place. SetData reads the same layout back.
void TPicture::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the picture \"%1\": %2").arg(FileName, file.errorString()));
    // Tested before the file is read, so an oversized file is not loaded into memory.
    if (file.size() > ImageReadLimits().MaxBytes)
        throw Exception(QStringLiteral("Cannot read the picture \"%1\": the file is too large").arg(FileName));
    QByteArray bytes = file.readAll();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, QFileInfo(FileName).suffix().toLatin1().toLower());
    try {
        // Runs before read() decodes the pixels. Its error is raised again with the file's name in
        // the message.
        CheckForeignImage(bytes, reader);
    } catch (const EImageSizeError& e) {
        throw Exception(QStringLiteral("Cannot read the picture \"%1\": %2").arg(FileName, e.Message()));
    }
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) throw Exception(QStringLiteral("Cannot read the picture \"%1\": %2").arg(FileName, reader.errorString()));
    // The buffer works directly on bytes, which is cleared or written anew below, so it must be
    // closed first.
    in.close();
    const char* className = nullptr;
    for (const auto& [f, name] : PictureClasses)
        if (format == f) className = name;
    // Emptying the bytes is the signal for the next step: a format without a class in the table is
    // encoded again from the decoded image.
    if (!className) bytes.clear();
    if (bytes.isEmpty()) {
        // Other formats are stored as PNG.
        className = "TPngImage";
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QByteArray data;
    // For a PNG this is the byte 9 followed by "TPngImage", and the image data comes right after
    // it.
    data.append(char(qstrlen(className))).append(className);
    if (qstrcmp(className, "TBitmap") == 0) {
        // The size is four bytes, low byte first. A bitmap of 1000 bytes is stored as 7,
        // "TBitmap", E8 03 00 00 and the data, 1012 bytes in all.
        const auto size = qToLittleEndian(static_cast<quint32>(bytes.size()));
        data.append(reinterpret_cast<const char*>(&size), 4);
    }
    FData = data + bytes;
    FImage = std::move(image);
    if (OnChange) OnChange();
}

// Takes the stored form and decodes it for display. FData is kept even if the image cannot be
// decoded, so a form that is saved again does not lose it; the image is then null and a warning is
// logged instead of an exception, so the form still loads.
void TPicture::SetData(const QByteArray& Data)
{
    FData = Data;
    FImage = QImage();
    if (!FData.isEmpty()) {
        const int nameLength = static_cast<uchar>(FData[0]);
        // The start is limited to the data's length: five bytes whose first says 200 give an empty
        // rest instead of a cut past the end.
        QByteArrayView bytes = QByteArrayView(FData).sliced(std::min<qsizetype>(1 + nameLength, FData.size()));
        if (FData.mid(1, nameLength) == "TBitmap" && bytes.size() >= 4) {
            const quint32 size = qFromLittleEndian<quint32>(bytes.data());
            bytes = bytes.sliced(4);
            // Drops what follows the stated size. A size larger than the rest is ignored and
            // everything present is used.
            if (size < quint64(bytes.size())) bytes = bytes.first(size);
        }
        const QByteArray picture = bytes.toByteArray();
        QBuffer buffer;
        buffer.setData(picture);
        buffer.open(QIODevice::ReadOnly);
        // No format is given, so the content decides; the stored class name matters only for the
        // bitmap's size field and the warnings.
        QImageReader reader(&buffer);
        try {
            CheckForeignImage(picture, reader);
            FImage = reader.read();
            if (FImage.isNull())
                qCWarning(lcScriptForms) << "A picture of" << FData.mid(1, nameLength) << "cannot be shown:" << reader.errorString();
        } catch (const EImageSizeError& e) {
            qCWarning(lcScriptForms) << "A picture of" << FData.mid(1, nameLength) << "cannot be shown:" << e.Message();
        }
    }
    // Also called when nothing could be decoded, so that the control stops showing the former
    // picture.
    if (OnChange) OnChange();
}

// Copies by the stored form, so the picture is decoded again here. A null source empties the
// picture, and a source of another class is left to the base.
void TPicture::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TPicture*>(Source)) SetData(other->FData);
    else if (!Source) SetData({});
    else TPersistent::Assign(Source);
}

// The last argument tells the filer whether there is anything to write, so an empty picture stores
// no Data.
void TPicture::DefineProperties(TFiler& Filer)
{
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"), [this](const QByteArray& data) { SetData(data); }, [this] { return FData; }, !FData.isEmpty());
}

BRS_PUBLISHED(TImage,
    prop("Center", &Self::Center, &Self::SetCenter).Default(false),
    prop("Picture", &Self::Picture, &Self::SetPicture),
    prop("Stretch", &Self::Stretch, &Self::SetStretch).Default(false))
TImage::TImage(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
    // Loading, assigning and streaming all end in OnChange, so this one connection keeps the label
    // up to date.
    FPicture->OnChange = [this] { static_cast<QLabel*>(Widget())->setPixmap(QPixmap::fromImage(FPicture->Image())); };
}
QWidget* TImage::CreateWidget() { return new QLabel; }
void TImage::SetStretch(bool v)
{
    // The label scales the picture to its full size in both directions, without keeping the
    // proportions.
    FStretch = v;
    static_cast<QLabel*>(Widget())->setScaledContents(v);
}
void TImage::SetCenter(bool v)
{
    FCenter = v;
    static_cast<QLabel*>(Widget())->setAlignment(v ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}
// Turns the picture's exception into a logged warning and false, so scripts can test the result.
// The picture shown before stays after a failure.
bool TImage::LoadFromFile(const QString& FileName)
{
    try {
        FPicture->LoadFromFile(FileName);
        return true;
    } catch (const Exception& e) {
        qCWarning(lcScriptForms) << e.Message();
        return false;
    }
}

namespace {

// A shape drawn in the control's colour with a black outline.
class TShapeWidget : public QWidget {
public:
    // Reads the shape's properties at each painting, so the setters only need to ask for an
    // update.
    explicit TShapeWidget(TShape* shape) : FShape(shape) {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(FShape->Color() == clDefault ? QColor(Qt::white) : WidgetColor(FShape->Color()));
        // The one-pixel outline reaches half a pixel to either side of its path, so the path is
        // moved inwards by that much: a 65 by 65 control draws from 0.5 to 64.5.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const TShapeType t = FShape->Shape();
        if (t == stSquare || t == stRoundSquare || t == stCircle) {
            // Squares and circles take the shorter side and sit in the middle: in a 100 by 60
            // control the side is 59.
            const qreal side = std::min(r.width(), r.height());
            r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        }
        // Rounded corners span a quarter of the width and height, 16 each for a path of 64 by 64.
        // Plain rectangles and squares fall through to drawRect.
        if (t == stEllipse || t == stCircle) p.drawEllipse(r);
        else if (t == stRoundRect || t == stRoundSquare) p.drawRoundedRect(r, r.width() / 4, r.height() / 4);
        else p.drawRect(r);
    }

private:
    TShape* FShape;
};

}  // namespace

BRS_PUBLISHED(TShape, prop("Shape", &Self::Shape, &Self::SetShape).Default(stRectangle))
TShape::TShape(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 65, 65); }
QWidget* TShape::CreateWidget() { return new TShapeWidget(this); }
void TShape::SetShape(TShapeType v)
{
    FShape = v;
    Widget()->update();
}

BRS_PUBLISHED(TBevel,
    prop("Shape", &Self::Shape, &Self::SetShape).Default(bsBox),
    prop("Style", &Self::Style, &Self::SetStyle).Default(bsLowered))
TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 50, 50); }
QWidget* TBevel::CreateWidget()
{
    auto* w = new QFrame;
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return w;
}
void TBevel::SetShape(TBevelShape v)
{
    FShape = v;
    ShowFrame();
}
void TBevel::SetStyle(TBevelStyle v)
{
    FStyle = v;
    ShowFrame();
}
// Qt takes the frame's shape and shadow as one value, so both setters end here and the value is
// built from both fields.
void TBevel::ShowFrame()
{
    auto* w = static_cast<QFrame*>(Widget());
    const int shadow = FStyle == bsLowered ? QFrame::Sunken : QFrame::Raised;
    switch (FShape) {
    case bsTopLine: case bsBottomLine: w->setFrameStyle(QFrame::HLine | shadow); break;
    case bsLeftLine: case bsRightLine: w->setFrameStyle(QFrame::VLine | shadow); break;
    // A spacer only takes up room, so its style has no effect.
    case bsSpacer: w->setFrameStyle(QFrame::NoFrame); break;
    default: w->setFrameStyle(QFrame::Box | shadow); break;
    }
}

BRS_PUBLISHED(TScrollBox)
TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }
QWidget* TScrollBox::CreateWidget()
{
    auto* w = new QScrollArea;
    auto* inner = new QWidget;
    inner->setMinimumSize(1, 1);
    w->setWidget(inner);
    // The inner widget is stretched to the visible area, so it fills the box even when it is
    // empty.
    w->setWidgetResizable(true);
    return w;
}
// Child controls belong on the inner widget, since only its content moves with the scroll bars.
QWidget* TScrollBox::ClientWidget() { return static_cast<QScrollArea*>(Widget())->widget(); }

BRS_PUBLISHED(TSplitter)
TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 3, 100); }
QWidget* TSplitter::CreateWidget()
{
    auto* w = new QFrame;
    w->setFrameStyle(QFrame::VLine | QFrame::Raised);
    w->setCursor(Qt::SplitHCursor);
    return w;
}

BRS_PUBLISHED(TStaticText, prop("Caption", &Self::Caption, &Self::SetCaption))
TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 50, 17); }
QWidget* TStaticText::CreateWidget() { return new QLabel; }
void TStaticText::CaptionChanged() { static_cast<QLabel*>(Widget())->setText(Caption()); }

// This label has no widget of its own. A new caption reaches the screen through OnChange, which
// TLabeledEdit points at its own CaptionChanged.
BRS_PUBLISHED(TBoundLabel, prop("Caption", &Self::Caption, &Self::SetCaption))
void TBoundLabel::SetCaption(const QString& v)
{
    FCaption = v;
    if (OnChange) OnChange();
}

// The edit sits under its caption inside the control's bounds.
BRS_PUBLISHED(TLabeledEdit, prop("EditLabel", &Self::EditLabel, &Self::SetEditLabel))
TLabeledEdit::TLabeledEdit(TComponent* AOwner) : TEdit(AOwner)
{
    SetBounds(0, 0, 121, 37);
    FEditLabel->OnChange = [this] { CaptionChanged(); };
}
// Returns a container with a label above an edit. TEdit::CreateWidget is not used, so the signal
// for the user's typing has to be connected here again.
QWidget* TLabeledEdit::CreateWidget()
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(w));
    auto* edit = new QLineEdit(w);
    layout->addWidget(edit);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { WidgetChanged(); });
    return w;
}
QLineEdit* TLabeledEdit::LineEdit() { return Widget()->findChild<QLineEdit*>(); }
// Shows both texts: the label's own caption above, and the control's caption, which is the edited
// text, through TEdit.
void TLabeledEdit::CaptionChanged()
{
    Widget()->findChild<QLabel*>()->setText(FEditLabel->Caption());
    TEdit::CaptionChanged();
}

BRS_PUBLISHED(TColorBox, prop("Selected", &Self::Selected, &Self::SetSelected).Default(clBlack))
TColorBox::TColorBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 145, 22); }
QWidget* TColorBox::CreateWidget()
{
    auto* w = new QComboBox;
    static const std::pair<const char*, TColor> colours[] = {
        {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive}, {"clNavy", clNavy},
        {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray}, {"clSilver", clSilver}, {"clRed", clRed},
        {"clLime", clLime}, {"clYellow", clYellow}, {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
        {"clWhite", clWhite}};
    for (const auto& [name, colour] : colours) {
        QPixmap swatch(12, 12);
        swatch.fill(WidgetColor(colour));
        // Two characters are skipped to drop the prefix, so "clNavy" is listed as "Navy". The
        // colour travels as the item's data, from which the choice is read back and by which
        // SetSelected finds the row.
        w->addItem(QIcon(swatch), QString::fromLatin1(name + 2), static_cast<int>(colour));
    }
    // Comes for the user's choices only, also when the same colour is picked again.
    QObject::connect(w, &QComboBox::activated, w, [this, w](int row) {
        FSelected = static_cast<TColor>(w->itemData(row).toInt());
        Fire(OnChange);
    });
    return w;
}
// A colour that is not in the list is kept in FSelected, while the box shows no row, as findData
// then returns -1.
void TColorBox::SetSelected(TColor v)
{
    FSelected = v;
    auto* w = static_cast<QComboBox*>(Widget());
    w->setCurrentIndex(w->findData(static_cast<int>(v)));
}

BRS_PUBLISHED(TChartTitle, prop("Text", &Self::Text, &Self::SetText))
TChartTitle::TChartTitle() { FText->Add(QStringLiteral("TChart")); }

namespace {

// The chart's frame: the title over two axes.
class TChartWidget : public QWidget {
public:
    explicit TChartWidget(TChart* chart) : FChart(chart) {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        const int titleHeight = fontMetrics().height() + 4;
        p.setPen(palette().color(QPalette::Text));
        // The title may have several lines, which are joined by spaces into one.
        p.drawText(QRect(0, 2, width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   FChart->Title()->Text()->List().join(QLatin1Char(' ')));
        // The axes meet 24 pixels from the left and 20 above the bottom. In a chart of 400 by 250
        // that is the point (24, 230), from where one line runs up to just below the title and the
        // other right to x = 392.
        const QPoint origin(24, height() - 20);
        p.drawLine(origin, QPoint(origin.x(), titleHeight + 4));
        p.drawLine(origin, QPoint(width() - 8, origin.y()));
    }

private:
    TChart* FChart;
};

}  // namespace

BRS_PUBLISHED(TChart, prop("Title", &Self::Title, &Self::SetTitle))
TChart::TChart(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 400, 250);
}
// The title's lines can change without a notice to the chart, so every sync repaints it.
void TChart::SyncWidget() { Widget()->update(); }
QWidget* TChart::CreateWidget() { return new TChartWidget(this); }

// ---- Win32 -------------------------------------------------------------------------------------------------

BRS_PUBLISHED(TRangeControl,
    prop("Max", &Self::Max, &Self::SetMax),
    prop("Min", &Self::Min, &Self::SetMin).Default(0),
    prop("Position", &Self::Position, &Self::SetPosition).Default(0))
void TRangeControl::SetPosition(int v)
{
    FPosition = v;
    ShowRange();
}

TTrackBar::TTrackBar(TComponent* AOwner) : TRangeControl(AOwner) { SetBounds(0, 0, 150, 45); }
BRS_PUBLISHED(TTrackBar)
QWidget* TTrackBar::CreateWidget()
{
    auto* w = new QSlider(Qt::Horizontal);
    w->setTickPosition(QSlider::TicksBelow);
    QObject::connect(w, &QSlider::valueChanged, w, [this](int v) {
        // The slider sends this signal for setRange and setValue as well; without the test,
        // setting Position from a script would fire OnChange.
        if (FUpdatingWidget) return;
        FPosition = v;
        Fire(OnChange);
    });
    return w;
}
void TTrackBar::ShowRange()
{
    Quietly(FUpdatingWidget, [&] {
        auto* w = static_cast<QSlider*>(Widget());
        // The range goes first because the slider limits a value to the range it has: going from
        // 0..10 to 0..100 with position 50, the other order would stop at 10.
        w->setRange(FMin, FMax);
        w->setValue(FPosition);
    });
}

BRS_PUBLISHED(TProgressBar)
TProgressBar::TProgressBar(TComponent* AOwner) : TRangeControl(AOwner)
{
    // Agrees with the 0 to 100 range that a new QProgressBar starts with, so field and widget
    // match before any property is set.
    FMax = 100;
    SetBounds(0, 0, 150, 17);
}
QWidget* TProgressBar::CreateWidget() { return new QProgressBar; }
// Needs no Quietly: the user cannot change a progress bar, and none of its signals is connected.
void TProgressBar::ShowRange()
{
    auto* w = static_cast<QProgressBar*>(Widget());
    w->setRange(FMin, FMax);
    w->setValue(FPosition);
}

BRS_PUBLISHED(TDateTimePicker,
    prop("DateTime", &Self::DateTime, &Self::SetDateTime).Type(TypeInfoTDateTime()),
    prop("Kind", &Self::Kind, &Self::SetKind).Default(dtkDate))
TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 186, 21); }
QWidget* TDateTimePicker::CreateWidget()
{
    auto* w = new QDateTimeEdit;
    w->setCalendarPopup(true);
    // Also sent when code sets the value, so ShowValue does that under Quietly.
    QObject::connect(w, &QDateTimeEdit::dateTimeChanged, w, [this] { WidgetChanged(); });
    return w;
}
void TDateTimePicker::SetDateTime(double v)
{
    FDateTime = v;
    ShowValue();
}
void TDateTimePicker::SetKind(TDateTimeKind v)
{
    FKind = v;
    ShowValue();
}
// The kind only selects what is displayed; the whole value is handed over in either case. As a
// TDateTime counts days with the time as a fraction, 0.25 shows as 06:00:00 when the kind is not
// dtkDate.
void TDateTimePicker::ShowValue()
{
    Quietly(FUpdatingWidget, [&] {
        auto* w = static_cast<QDateTimeEdit*>(Widget());
        w->setDisplayFormat(FKind == dtkDate ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm:ss"));
        w->setDateTime(DateTimeToQDateTime(FDateTime));
    });
}
void TDateTimePicker::ReadWidgetValue() { FDateTime = QDateTimeToDateTime(static_cast<QDateTimeEdit*>(Widget())->dateTime()); }

BRS_PUBLISHED(TStatusBar, prop("SimpleText", &Self::SimpleText, &Self::SetSimpleText))
TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 200, 19); }
QWidget* TStatusBar::CreateWidget() { return new QStatusBar; }
void TStatusBar::SetSimpleText(const QString& v)
{
    FSimpleText = v;
    // Given without a timeout, the message stays until another one replaces it.
    static_cast<QStatusBar*>(Widget())->showMessage(v);
}

// ---- Dialogs -----------------------------------------------------------------------------------------------

BRS_PUBLISHED(TSavePictureDialog)
TSavePictureDialog::TSavePictureDialog(TComponent* AOwner) : TSaveDialog(AOwner)
{
    // Takes the filter from a short-lived open dialog, so opening and saving pictures offer the
    // same file types.
    Filter = TkvOpenPictureDialog(nullptr).Filter;
}

BRS_PUBLISHED(TFontDialog, prop("Font", &Self::Font, &Self::SetFont))
bool TFontDialog::Execute()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FFont->ToQFont());
    // Cancelling returns before the first assignment, so the font stays as it was.
    if (!ok) return false;
    FFont->Name = chosen.family();
    // Qt reports -1 for a font whose size is set in pixels; such a font gets 8 points.
    FFont->SetSizePoints(chosen.pointSize() > 0 ? chosen.pointSize() : 8);
    // Starts from an empty set, so a style the user switched off is really taken away.
    TFontStyles style;
    if (chosen.bold()) style.Include(fsBold);
    if (chosen.italic()) style.Include(fsItalic);
    if (chosen.underline()) style.Include(fsUnderline);
    if (chosen.strikeOut()) style.Include(fsStrikeOut);
    FFont->SetStyle(style);
    return true;
}

BRS_PUBLISHED(TColorDialog, prop("Color", &Self::Color).Default(clBlack))
bool TColorDialog::Execute()
{
    // The request carries the colour both ways: the present one as the dialog's starting point,
    // the chosen one back. It is copied out only after a confirmation.
    TColorDialogRequest request;
    request.Color = Color;
    if (!FileDialogs().SelectColor(request)) return false;
    Color = request.Color;
    return true;
}

BRS_PUBLISHED(TPrintDialog, prop("Copies", &Self::Copies).Default(0))
bool TPrintDialog::Execute()
{
    QPrinter printer;
    // With 0 the dialog opens with the printer's own count. After it is accepted, Copies holds the
    // number chosen there.
    if (Copies > 0) printer.setCopyCount(Copies);
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted) return false;
    Copies = printer.copyCount();
    return true;
}

// ---- The palette and the registry --------------------------------------------------------------------------

const std::vector<TPaletPage>& PalettePages()
{
    // The names are those used in stored forms, and each one must also be registered in
    // RegisterFormClasses. "TXMLDocument" stands for TFormXMLDocument there.
    static const std::vector<TPaletPage> pages = {
        {QStringLiteral("Standard"),
         {"TMainMenu", "TPopupMenu", "TLabel", "TEdit", "TMemo", "TButton", "TCheckBox", "TRadioButton", "TRadioGroup",
          "TListBox", "TComboBox", "TGroupBox", "TPanel"}},
        {QStringLiteral("Additional"),
         {"TBitBtn", "TSpeedButton", "TMaskEdit", "TImage", "TShape", "TBevel", "TScrollBox", "TSplitter", "TStaticText",
          "TLabeledEdit", "TColorBox", "TChart"}},
        {QStringLiteral("Win32"),
         {"TImageList", "TTrackBar", "TProgressBar", "TDateTimePicker", "TTreeView", "TListView", "TStatusBar"}},
        {QStringLiteral("Dialogs"),
         {"TOpenDialog", "TSaveDialog", "TkvOpenPictureDialog", "TSavePictureDialog", "TFontDialog", "TColorDialog",
          "TPrintDialog"}},
        {QStringLiteral("Meta Data"), {"TXMLDocument"}},
    };
    return pages;
}

void RegisterFormClasses()
{
    // Repeated calls, also from several threads, register the classes just once.
    static std::once_flag once;
    std::call_once(once, [] {
        // Some classes, such as this one, TSSEventSaver and TMenuItem, are registered without
        // being on a palette page, so that forms which contain them can still be read.
        RegisterFormClass<TkvScripter>();
        RegisterFormClass<TSSEventSaver>();
        RegisterFormClass<TMainMenu>(), RegisterFormClass<TPopupMenu>(), RegisterFormClass<TMenuItem>();
        RegisterFormClass<TLabel>();
        RegisterFormClass<TEdit>(), RegisterFormClass<TMemo>(), RegisterFormClass<TButton>();
        RegisterFormClass<TCheckBox>(), RegisterFormClass<TRadioButton>(), RegisterFormClass<TRadioGroup>();
        RegisterFormClass<TListBox>(), RegisterFormClass<TComboBox>(), RegisterFormClass<TGroupBox>();
        RegisterFormClass<TPanel>();
        RegisterFormClass<TBitBtn>(), RegisterFormClass<TSpeedButton>(), RegisterFormClass<TMaskEdit>();
        RegisterFormClass<TImage>(), RegisterFormClass<TShape>(), RegisterFormClass<TBevel>();
        RegisterFormClass<TScrollBox>(), RegisterFormClass<TSplitter>(), RegisterFormClass<TStaticText>();
        RegisterFormClass<TLabeledEdit>(), RegisterFormClass<TColorBox>(), RegisterFormClass<TChart>();
        RegisterFormClass<TImageList>(), RegisterFormClass<TTrackBar>(), RegisterFormClass<TProgressBar>();
        RegisterFormClass<TDateTimePicker>(), RegisterFormClass<TTreeView>(), RegisterFormClass<TListView>();
        RegisterFormClass<TStatusBar>();
        RegisterFormClass<TOpenDialog>(), RegisterFormClass<TSaveDialog>(), RegisterFormClass<TkvOpenPictureDialog>();
        RegisterFormClass<TSavePictureDialog>(), RegisterFormClass<TFontDialog>(), RegisterFormClass<TColorDialog>();
        RegisterFormClass<TPrintDialog>();
        // Registered under an explicit name, because the component's class is called
        // TFormXMLDocument while forms store it as the document it holds.
        RegisterFormClass(QStringLiteral("TXMLDocument"), &TFormXMLDocument::StaticClass(),
                          [](TComponent* owner) -> TComponent* { return NewObject<TFormXMLDocument>(owner); });
        // The same arrangement for TFormTif; this one is not offered on the palette.
        RegisterFormClass(QStringLiteral("TTif"), &TFormTif::StaticClass(),
                          [](TComponent* owner) -> TComponent* { return NewObject<TFormTif>(owner); });
    });
}

}  // namespace brs::script
