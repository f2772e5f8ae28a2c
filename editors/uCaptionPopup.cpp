/*
 * Builds the popup menu of placeholders, such as %ImageName, and puts the chosen one into an edit
 * control. The constructor makes the whole menu from fixed tables, the tag dictionaries and the
 * XMP schema model, and each item carries its text as its data. A click takes that text through
 * ValueItemClick to InsertValue, which writes to FComponent in a way that suits the kind of
 * control. The user variable and the script code have no fixed text: they ask first and then use
 * InsertValue as well.
 */
#include "uCaptionPopup.h"

#include "dialogMemoEdit.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/TagDictionary.h"
#include "metadata/uXMP_schema.h"
#include "TagTables.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <shared_mutex>

namespace brs::editors {

namespace {

// One fixed entry: the label (translated when shown) and the text it inserts. A label "-" is a separator;
// an entry without text runs the operation its table names.
struct TValueEntry {
    // Also the key for the translation; the "&" marks the letter that selects the item from the
    // keyboard.
    const char* Caption;
    // Null only in separators, where it is never read.
    const char* Text;
};

const TValueEntry ImageEntries[] = {
    {"&Image Name", "%ImageName"},
    {"&Image Description", "%ImageDescription"},
    {"&Image Photodate", "%ImagePhotoDate"},
    {"&Image Copyright", "%ImageCopyright"},
    {"-", nullptr},
    {"&File Name (Original filename)", "%FileName"},
    {"&File Number (Numeric part of filename)", "%FileNumber"},
    {"&File Extension (Original file extension)", "%FileExtension"},
    {"&File Size", "%ImageFileSize"},
    {"&File Date Stamp", "%ImageFileStamp"},
    {"-", nullptr},
    {"&Image Dimensions (width x height)", "%ImageDimension"},
    {"&Image Width", "%ImageWidth"},
    {"&Image Height", "%ImageHeight"},
    {"-", nullptr},
    {"&Sequence Number", "%ImageNumber"},
};

// The date codes; each date submenu puts its own prefix before the code.
const TValueEntry DateCodeEntries[] = {
    {"&Day Number", "d"},
    {"&Day Number; 2 positions", "dd"},
    {"-", nullptr},
    {"&Month Number", "m"},
    {"&Month Number; 2 positions", "mm"},
    {"&Abbreviated Month Name", "mmm"},
    {"-", nullptr},
    {"&Year Number; 2 positions", "yy"},
    {"&Year Number; 4 positions", "yyyy"},
    {"-", nullptr},
    {"&Hours", "h"},
    {"&Hours; 4 positions", "hh"},
    {"-", nullptr},
    {"&Minutes", "n"},
    {"&Minutes; 2 positions", "nn"},
    {"-", nullptr},
    {"&Seconds", "s"},
    {"&Seconds; 2 positions", "ss"},
    {"-", nullptr},
    {"&Milliseconds", "zzz"},
    {"-", nullptr},
    {"&AM/PM indicator", "am"},
};

// The two date submenus: label and prefix.
const TValueEntry DateMenus[] = {
    {"&Photo Date/Time", "%"},
    {"&System Date/Time", "#system:"},
};

// Ends with a separator because AddExifItems puts its submenus of tag names right after these
// entries. The IPTC and XMP tables end in the same way.
const TValueEntry ExifEntries[] = {
    {"&If Exif Exists", "%EXIFExists"},
    {"&End If Exif Exists", "%/EXIFExists"},
    {"&If Not Exif Exists", "%NotEXIFExists"},
    {"&End If Not Exif Exists", "%/NotEXIFExists"},
    {"-", nullptr},
    {"&Short Exif String", "%ImageEXIF"},
    {"-", nullptr},
    {"&Camera Make", "%exif:Make"},
    {"&Camera Model", "%exif:Model"},
    {"&ISO Value", "%exif:ISOSpeedRatings"},
    {"&Exposure", "%exif:ExposureTime"},
    {"&Focal Length", "%exif:FocalLength"},
    {"&F-Number", "%exif:FNumber"},
    {"&Flash Used?", "%exif:Flash"},
    {"&Lens Information", "%exif:LensInformation"},
    {"-", nullptr},
};

// The conditions come in pairs, an opening text and one with "/" that closes it; they are separate
// items, so the user places each around the text it governs.
const TValueEntry IPTCEntries[] = {
    {"&If IPTC Exists", "%IPTCExists"},
    {"&End If IPTC Exists", "%/IPTCExists"},
    {"&If Not IPTC Exists", "%NotIPTCExists"},
    {"&End If Not IPTC Exists", "%/NotIPTCExists"},
    {"-", nullptr},
};

const TValueEntry XMPEntries[] = {
    {"&If XMP Exists", "%XMPExists"},
    {"&End If XMP Exists", "%/XMPExists"},
    {"&If Not XMP Exists", "%NotXMPExists"},
    {"&End If Not XMP Exists", "%/NotXMPExists"},
    {"-", nullptr},
};

const TValueEntry PersonalEntries[] = {
    {"&Your Name", "%PersonalName"},
    {"&Your E-Mail Address", "%PersonalEMail"},
    {"&Your Web Site", "%PersonalWebSite"},
    {"&Your Phone Number", "%PersonalPhone"},
    {"&Your Address", "%PersonalAddress"},
    {"&Your Company", "%PersonalCompany"},
    {"&Your Notes", "%PersonalNotes"},
};

// Complete file name patterns put together from the single placeholders. Each date code needs its
// own prefix, so year and month of the system date are "#system:yy#system:mm" and not one run of
// codes.
const TValueEntry CombinationEntries[] = {
    {"Original File Name", "%FileName.%FileExtension"},
    {"&Date and File Name", "%yy%mm%dd %FileName.%FileExtension"},
    {"&Date/Time and File Name", "%yy%mm%dd_%hh%nn%ss %FileName.%FileExtension"},
    {"-", nullptr},
    {"&System Date and File Name", "#system:yy#system:mm#system:dd %FileName.%FileExtension"},
    {"&System Date/Time and File Name",
     "#system:yy#system:mm#system:dd_#system:hh#system:nn#system:ss %FileName.%FileExtension"},
    {"-", nullptr},
    {"&Sequenced File Name", "%FileName (%ImageNumber).%FileExtension"},
    {"&Numbered File Name", "%FileNumber.%FileExtension"},
    {"-", nullptr},
    {"&Exif and File Name", "%FileName-ISO %exif:ISOSpeedRatings %exif:FNumber (%ImageNumber).%FileExtension"},
};

// The eight Canon maker-note tables whose names share one submenu.
const TTagTable* const CanonTables[] = {
    &CanonTagTable,         &CanonSettingsTable,  &CanonShotInfoTable,   &CanonFocalLengthTable,
    &CanonPanoramaTable,    &CanonLensInfo1DTable, &CanonColorInfoTable, &CanonFileInfoTable,
};

// The top level between its submenus; the submenu and command entries are made by the operations.
constexpr const char* UserVariableCaption = "&User Input Variable";
constexpr const char* ScriptCodeCaption = "&Script Code";
// These go straight into the popup itself, without a submenu.
const TValueEntry ProgramEntries[] = {
    {"&Application Name", "%ProgramName"},
    {"&Application Version", "%ProgramVersion"},
};

// Typed characters go to a control in runs of this many before the queue is worked off.
constexpr int TypedRun = 7;

// The names sorted ignoring case, a name equal to one before it (ignoring case) dropped.
QStringList SortedUnique(QStringList Names)
{
    // The stable sort keeps names that differ only in case in the order they were listed, so the
    // first listed spelling survives: "Flash" before "FLASH" leaves "Flash".
    std::stable_sort(Names.begin(), Names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Only neighbours are compared, so this needs the sort above and the same disregard of case.
    Names.erase(std::unique(Names.begin(), Names.end(),
                            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                Names.end());
    return Names;
}

QString Translated(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

// The script lines are kept as one text, each line ended by CR LF.
const QString ScriptSection = QStringLiteral("Vars");
const QString ScriptKey = QStringLiteral("ScriptVar");
// Shown in the title of the script dialog, in the place of "%s".
const QString ScriptExample = QStringLiteral("result := 'test';");

// Plain ASCII letters only: digits, blanks, underscores and accented letters are refused. An empty
// name would pass, so the caller has to test for that first.
bool IsLetterName(const QString& Name)
{
    return std::all_of(Name.begin(), Name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

}  // namespace

TCaptionValuesPopup::TCaptionValuesPopup(QWidget* Owner) : QMenu(Owner)
{
    setObjectName(QStringLiteral("CaptionValuesPopup"));
    setToolTipsVisible(true);
    // Made whole here: the operations a derived menu overrides run from its own constructor.
    BuildMenu();
}

TCaptionValuesPopup::~TCaptionValuesPopup() = default;

// The number goes up with each item, submenu and separator, which keeps the names distinct within
// the popup. They follow the order of building, so an entry put in the middle shifts the names of
// those after it.
QString TCaptionValuesPopup::NewItemName() { return QStringLiteral("_%1").arg(++FLastNumber); }

// A missing item gives an empty text, for which InsertValue does nothing.
QString TCaptionValuesPopup::Hint(const QAction* Item) { return Item ? Item->data().toString() : QString(); }

// Shared by plain items and the entries of submenus. Without a text no click is connected, so such
// an entry inserts nothing, and BuildMenu can attach a command of its own.
void TCaptionValuesPopup::SetUpItem(QAction* Item, const QString& Text)
{
    Item->setObjectName(NewItemName());
    // The hint is kept with the item and shown as its tip (the menu shows only tips set explicitly).
    Item->setData(Text);
    Item->setToolTip(Text);
    if (!Text.isEmpty()) connect(Item, &QAction::triggered, this, [this, Item] { ValueItemClick(Item); });
}

QAction* TCaptionValuesPopup::AddValueItem(QMenu* Parent, const QString& Caption, const QString& Text)
{
    // The menu is given as parent because addAction does not take ownership; this way the item is
    // freed with its menu.
    auto* item = new QAction(Caption, Parent);
    SetUpItem(item, Text);
    Parent->addAction(item);
    return item;
}

QMenu* TCaptionValuesPopup::AddSubMenu(QMenu* Parent, const QString& Caption, const QString& Text)
{
    auto* menu = new QMenu(Caption, Parent);
    // The setting belongs to each menu by itself, so the one made on the popup does not cover its
    // submenus.
    menu->setToolTipsVisible(true);
    SetUpItem(menu->menuAction(), Text);
    // Named after its entry, so entry "_5" opens the menu "_5_menu".
    menu->setObjectName(menu->menuAction()->objectName() + QStringLiteral("_menu"));
    Parent->addMenu(menu);
    return menu;
}

void TCaptionValuesPopup::AddSeparator(QMenu* Parent)
{
    // A separator carries no caption: the style would draw one as a section title.
    Parent->addSeparator()->setObjectName(NewItemName());
}

namespace {

// The fixed entries of a table into a menu, each text behind the prefix.
void AddEntries(TCaptionValuesPopup& Popup, QMenu* Parent, const TValueEntry* First, const TValueEntry* Last,
                const QString& Prefix = QString())
{
    // The prefix goes in front of each text: the code "yy" becomes "%yy" in the photo date submenu
    // and "#system:yy" in the one for the system date.
    for (const TValueEntry* e = First; e != Last; ++e) {
        if (qstrcmp(e->Caption, "-") == 0)
            Popup.AddSeparator(Parent);
        else
            Popup.AddValueItem(Parent, Translated(e->Caption), Prefix + QString::fromUtf8(e->Text));
    }
}

// Takes the length from the table itself, so a table can grow without a count to maintain. The
// call inside passes pointers and therefore reaches the overload above, not this one.
template <std::size_t N>
void AddEntries(TCaptionValuesPopup& Popup, QMenu* Parent, const TValueEntry (&Table)[N],
                const QString& Prefix = QString())
{
    AddEntries(Popup, Parent, Table, Table + N, Prefix);
}

// One item per name, captioned with the name (not translated: it is the tag's own name).
void AddNameItems(TCaptionValuesPopup& Popup, QMenu* Parent, const QStringList& Names, const QString& Prefix)
{
    for (const QString& name : Names) Popup.AddValueItem(Parent, name, Prefix + name);
}

// Puts the names of several tables into one list before sorting, so a name found in more than one
// of them appears once.
QStringList TagTableNames(const TTagTable* const* First, const TTagTable* const* Last)
{
    TStringList names;
    for (; First != Last; ++First) ListTagTableNames(**First, &names);
    return SortedUnique(names.List());
}

// A parameter of the XMP schema with its sub-parameters nested below it.
void AddXMPParams(TCaptionValuesPopup& Popup, QMenu* Parent, const macros::TMacroParams* Params)
{
    // Calls itself for each level, and a null list simply adds nothing. A group gets no text, as
    // there is no value to insert for it; other parameters do, such as "%xmp:dc:title" for the
    // command "dc:title". A property with sub-parameters becomes a submenu that still carries its
    // own text.
    for (int i = 0; Params && i < Params->Count(); ++i) {
        const TMacroParam* param = Params->Items(i);
        const QString text = param->ParamType == macros::ptGroup ? QString() : QStringLiteral("%xmp:") + param->ParamCommand;
        const macros::TMacroParams* sub = param->SubParamsIfAny();
        if (sub && sub->Count() > 0)
            AddXMPParams(Popup, Popup.AddSubMenu(Parent, param->ParamName, text), sub);
        else
            Popup.AddValueItem(Parent, param->ParamName, text);
    }
}

}  // namespace

// The order of the calls is the order in the menu. Each submenu is attached while still empty and
// then filled by its own operation.
void TCaptionValuesPopup::BuildMenu()
{
    AddImageItems(AddSubMenu(this, Translated("&Image")));
    AddDateTimeItems(AddSubMenu(this, Translated("&Date/Time")));
    AddSeparator(this);
    AddExifItems(AddSubMenu(this, Translated("&Exif (If available)")));
    AddIPTCItems(AddSubMenu(this, Translated("&Iptc (If available)")));
    AddXMPItems(AddSubMenu(this, Translated("&XMP (If available)")));
    AddSeparator(this);
    AddPersonalItems(AddSubMenu(this, Translated("&Personal Info")));
    AddSeparator(this);
    AddCombinationItems(AddSubMenu(this, Translated("&Combinations...")));
    AddSeparator(this);
    // Added without a text, so SetUpItem connects nothing and the click runs only this command.
    // The script entry below works the same way.
    connect(AddValueItem(this, Translated(UserVariableCaption)), &QAction::triggered, this,
            [this] { UserVariableClick(); });
    connect(AddValueItem(this, Translated(ScriptCodeCaption)), &QAction::triggered, this,
            [this] { ScriptCodeClick(); });
    AddSeparator(this);
    AddEntries(*this, this, ProgramEntries);
}

void TCaptionValuesPopup::AddImageItems(QMenu* Parent) { AddEntries(*this, Parent, ImageEntries); }

void TCaptionValuesPopup::AddDateTimeItems(QMenu* Parent)
{
    // Both submenus are filled from the one table of codes and differ only in the prefix.
    for (const TValueEntry& menu : DateMenus)
        AddEntries(*this, AddSubMenu(Parent, Translated(menu.Caption)), DateCodeEntries, QString::fromUtf8(menu.Text));
}

void TCaptionValuesPopup::AddExifItems(QMenu* Parent)
{
    AddEntries(*this, Parent, ExifEntries);
    TStringList exif;
    ListExifTagNames(&exif);
    // Captions are the bare tag names, while the inserted text has the prefix: "FNumber" inserts
    // "%exif:FNumber".
    AddNameItems(*this, AddSubMenu(Parent, Translated("&Exif Information")), SortedUnique(exif.List()),
                 QStringLiteral("%exif:"));
    const QString makerNote = QStringLiteral("%exifmakernote:");
    AddNameItems(*this, AddSubMenu(Parent, Translated("&Canon Maker Notes")),
                 TagTableNames(std::begin(CanonTables), std::end(CanonTables)), makerNote);
    // TagTableNames expects a range of pointers; this single pointer serves as a range of one.
    const TTagTable* const nikon = &Nikon3TagTable;
    AddNameItems(*this, AddSubMenu(Parent, Translated("&Nikon Maker Notes")), TagTableNames(&nikon, &nikon + 1),
                 makerNote);
}

void TCaptionValuesPopup::AddIPTCItems(QMenu* Parent)
{
    AddEntries(*this, Parent, IPTCEntries);
    TStringList iptc;
    ListIPTCTagNames(&iptc);
    AddNameItems(*this, AddSubMenu(Parent, Translated("&IPTC Information")), SortedUnique(iptc.List()),
                 QStringLiteral("%iptc:"));
}

void TCaptionValuesPopup::AddXMPItems(QMenu* Parent)
{
    AddEntries(*this, Parent, XMPEntries);
    QMenu* properties = AddSubMenu(Parent, Translated("&XMP Properties"));
    // Held while the model is read, so that a writer waits until the walk is finished. The items
    // keep texts and no pointers to parameters, so the model may change later, but a menu already
    // made does not show the change.
    const std::shared_lock lock(XMPSchemaLock());
    if (XMPModel) AddXMPParams(*this, properties, XMPModel->Params());
}

void TCaptionValuesPopup::AddPersonalItems(QMenu* Parent) { AddEntries(*this, Parent, PersonalEntries); }

void TCaptionValuesPopup::AddCombinationItems(QMenu* Parent) { AddEntries(*this, Parent, CombinationEntries); }

void TCaptionValuesPopup::ValueItemClick(QAction* Item) { InsertValue(Hint(Item)); }

// Without a target or a text nothing happens. Otherwise the kind of control decides the way: text
// cursors for the two multi-line editors, the line edit's own calls, and key events for any other
// widget.
void TCaptionValuesPopup::InsertValue(const QString& Text)
{
    QWidget* target = FComponent;
    if (!target || Text.isEmpty()) return;
    // The text goes in at the start of the selection, which stays as it was; the caret ends after the text,
    // so that several values go in in the order they were chosen.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
        QTextCursor cursor = memo->textCursor();
        // Moving the cursor without keeping its anchor drops the selection, so insertText has
        // nothing to replace: "%x" put into "abcd" with "bc" selected gives "a%xbcd".
        cursor.setPosition(cursor.selectionStart());
        cursor.insertText(Text);
        // The cursor is a copy, so it has to be set again for the caret to end up after the text.
        memo->setTextCursor(cursor);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        QTextCursor cursor = rich->textCursor();
        cursor.setPosition(cursor.selectionStart());
        cursor.insertText(Text);
        rich->setTextCursor(cursor);
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        // selectionStart gives -1 when nothing is selected, hence the cursor position in that
        // case.
        const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        // insert replaces selected text, so the selection has to be gone before it.
        edit->deselect();
        edit->setCursorPosition(at);
        edit->insert(Text);
    } else {
        int typed = 0;
        for (const QChar c : Text) {
            // The key code is 0 because only the event's text holds the character. Posted events
            // belong to the event queue, which deletes them.
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
            // The ten characters of "%ImageName" are worked off after the seventh, and the
            // remaining three by the call at the end.
            if (++typed % TypedRun == 0) QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
}

// Cancel ends quietly, while a bad name gets a message and inserts nothing. Blanks around the name
// are dropped, so " Place " gives "%user:Place".
void TCaptionValuesPopup::UserVariableClick()
{
    QString name;
    if (!InputQuery(Translated("User Variable"), Translated("Variable name"), name)) return;
    name = name.trimmed();
    // Has to come before the check of the letters, which an empty name would pass.
    if (name.isEmpty()) {
        Say(Translated("No name entered."));
        return;
    }
    if (!IsLetterName(name)) {
        Say(Translated("Only characters from a to z and A to Z are allowed in the name."));
        return;
    }
    InsertValue(QStringLiteral("%user:") + name);
}

void TCaptionValuesPopup::ScriptCodeClick()
{
    // Made for the one question and freed after it; a popup menu is no window to own a dialog.
    const auto dialog = std::make_unique<TdlgMemoEdit>();
    // The example is filled in after the translation, so a translated title must contain "%s" as
    // well.
    dialog->setWindowTitle(Translated("Script source... (Example: %s)").replace(QLatin1String("%s"), ScriptExample));
    TStringList lines;
    // Starts from the script confirmed last time, split into lines again.
    lines.SetText(ReadFromRegistry(ScriptSection, ScriptKey, QString()).ToString());
    dialog->SetLines(lines.List());
    dialog->mmMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Cancel leaves both the target and the stored script as they were.
    if (dialog->exec() != QDialog::Accepted) return;
    lines.SetList(dialog->GetLines());
    // Every line ends with a line break, and one more stands before "%/code".
    QString block = QStringLiteral("%code\n");
    // The single line "x" gives "%code", "x", an empty line and "%/code"; with no lines at all the
    // empty line still stands between the two marks.
    for (const QString& line : lines.List()) block += line + u'\n';
    InsertValue(block + QStringLiteral("\n%/code"));
    // Stored after every OK, even when InsertValue had no target to write to.
    WriteToRegistry(ScriptSection, ScriptKey, lines.Text());
}

}  // namespace brs::editors
