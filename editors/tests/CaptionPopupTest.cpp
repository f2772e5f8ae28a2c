// The placeholder menu: its structure against tables typed in by hand, the insertion into each kind of
// target, the user-variable question with its two refusals, and the script-code block with its memo dialog
// and the remembered lines under "Vars"/"ScriptVar".
#include "editors/dialogMemoEdit.h"
#include "editors/uCaptionPopup.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "metadata/TagDictionary.h"
#include "metadata/uXMP_schema.h"
#include "TagTables.h"
#include "testing/TestPrinters.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using macros::TMacroParams;

// One entry of a menu as the user sees it: the caption, the inserted text, and the submenu when it has one.
struct TEntry {
    // The action's text including its "&" marks, or "-" for a separator.
    QString Caption;
    // What TCaptionValuesPopup::Hint returns for the action; empty for an item that inserts
    // nothing by itself.
    QString Text;
    // Null for an item without a submenu; otherwise the action's own menu, which the entry merely
    // points to.
    QMenu* Sub = nullptr;
};

std::vector<TEntry> EntriesOf(const QMenu* Menu)
{
    std::vector<TEntry> entries;
    for (QAction* a : Menu->actions())
        entries.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), TCaptionValuesPopup::Hint(a), a->menu()});
    return entries;
}

// Compares the whole caption, "&" included, within this one menu and not below it. Null when no
// action has the caption, or when the one that has it opens no submenu.
QMenu* SubMenu(const QMenu* Menu, const QString& Caption)
{
    for (QAction* a : Menu->actions())
        if (a->text() == Caption) return a->menu();
    return nullptr;
}

// "caption=text" lines, separators as "-"; a submenu shows as "caption>".
QStringList Lines(const QMenu* Menu)
{
    QStringList lines;
    // The separator is tested first, then the submenu. A submenu's line leaves out its own text,
    // so tests that care about it ask Hint for the menu's action separately.
    for (const TEntry& e : EntriesOf(Menu))
        lines << (e.Caption == QLatin1String("-") ? e.Caption : e.Sub ? e.Caption + u'>' : e.Caption + u'=' + e.Text);
    return lines;
}

// Sorting without regard to case brings equal names together, so comparing each one with the last
// kept is enough to drop repeats. Of "b", "A", "a" two remain, an A in one of its spellings and
// then b. Names is a copy, so the caller's list keeps its order.
QStringList SortedUniqueNames(QStringList Names)
{
    std::sort(Names.begin(), Names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList unique;
    for (const QString& n : Names)
        if (unique.isEmpty() || unique.last().compare(n, Qt::CaseInsensitive) != 0) unique << n;
    return unique;
}

// Builds the lines expected of a tag submenu: "Make" with the prefix "%exif:" gives
// "Make=%exif:Make".
QStringList NameItems(const QStringList& Names, const QString& Prefix)
{
    QStringList lines;
    for (const QString& n : Names) lines << n + u'=' + Prefix + n;
    return lines;
}

// The lines for the user variable and the script code end in "=", since their text isn't known
// until the user has been asked. A new popup also has no target yet.
TEST(CaptionPopup, TopLevelInOrderWithItsSeparators)
{
    TCaptionValuesPopup popup;
    const QStringList expected = {
        "&Image>", "&Date/Time>", "-", "&Exif (If available)>", "&Iptc (If available)>", "&XMP (If available)>", "-",
        "&Personal Info>", "-", "&Combinations...>", "-", "&User Input Variable=", "&Script Code=", "-",
        "&Application Name=%ProgramName", "&Application Version=%ProgramVersion",
    };
    EXPECT_EQ(Lines(&popup), expected);
    EXPECT_EQ(popup.Component(), nullptr);
}

TEST(CaptionPopup, FixedSubmenusAsListed)
{
    TCaptionValuesPopup popup;
    const QStringList image = {
        "&Image Name=%ImageName", "&Image Description=%ImageDescription", "&Image Photodate=%ImagePhotoDate",
        "&Image Copyright=%ImageCopyright", "-", "&File Name (Original filename)=%FileName",
        "&File Number (Numeric part of filename)=%FileNumber", "&File Extension (Original file extension)=%FileExtension",
        "&File Size=%ImageFileSize", "&File Date Stamp=%ImageFileStamp", "-",
        "&Image Dimensions (width x height)=%ImageDimension", "&Image Width=%ImageWidth", "&Image Height=%ImageHeight",
        "-", "&Sequence Number=%ImageNumber",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&Image")), image);

    QMenu* dates = SubMenu(&popup, "&Date/Time");
    EXPECT_EQ(Lines(dates), QStringList({"&Photo Date/Time>", "&System Date/Time>"}));
    // One table serves both date submenus, which differ in the prefix alone. Minutes have the code
    // "n", as "m" is taken by the month; a "-" row stands for a separator and its empty code isn't
    // used.
    const std::pair<const char*, const char*> codes[] = {
        {"&Day Number", "d"}, {"&Day Number; 2 positions", "dd"}, {"-", ""}, {"&Month Number", "m"},
        {"&Month Number; 2 positions", "mm"}, {"&Abbreviated Month Name", "mmm"}, {"-", ""},
        {"&Year Number; 2 positions", "yy"}, {"&Year Number; 4 positions", "yyyy"}, {"-", ""}, {"&Hours", "h"},
        {"&Hours; 4 positions", "hh"}, {"-", ""}, {"&Minutes", "n"}, {"&Minutes; 2 positions", "nn"}, {"-", ""},
        {"&Seconds", "s"}, {"&Seconds; 2 positions", "ss"}, {"-", ""}, {"&Milliseconds", "zzz"}, {"-", ""},
        {"&AM/PM indicator", "am"},
    };
    // Joins prefix and code: "mm" becomes "%mm" for the photo's date and "#system:mm" for the
    // system's.
    for (const auto& [menu, prefix] : {std::pair{"&Photo Date/Time", "%"}, std::pair{"&System Date/Time", "#system:"}}) {
        QStringList expected;
        for (const auto& [label, code] : codes)
            expected << (QLatin1String(label) == QLatin1String("-") ? QStringLiteral("-")
                                                                    : QString(label) + u'=' + prefix + code);
        EXPECT_EQ(Lines(SubMenu(dates, menu)), expected) << menu;
    }
    // The expected lists above are put together in a loop, so one line of each menu is also
    // written out in full, to guard against a mistake in the joining itself.
    EXPECT_TRUE(Lines(SubMenu(dates, "&Photo Date/Time")).contains("&Month Number; 2 positions=%mm"));
    EXPECT_TRUE(Lines(SubMenu(dates, "&System Date/Time")).contains("&Month Number; 2 positions=#system:mm"));

    // The conditions come in pairs: the opening text and the same text with a slash after the
    // percent sign, such as "%EXIFExists" and "%/EXIFExists". The last three lines are submenus,
    // whose content is checked against the dictionary in the next test.
    const QStringList exif = {
        "&If Exif Exists=%EXIFExists", "&End If Exif Exists=%/EXIFExists", "&If Not Exif Exists=%NotEXIFExists",
        "&End If Not Exif Exists=%/NotEXIFExists", "-", "&Short Exif String=%ImageEXIF", "-",
        "&Camera Make=%exif:Make", "&Camera Model=%exif:Model", "&ISO Value=%exif:ISOSpeedRatings",
        "&Exposure=%exif:ExposureTime", "&Focal Length=%exif:FocalLength", "&F-Number=%exif:FNumber",
        "&Flash Used?=%exif:Flash", "&Lens Information=%exif:LensInformation", "-", "&Exif Information>",
        "&Canon Maker Notes>", "&Nikon Maker Notes>",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&Exif (If available)")), exif);

    const QStringList iptc = {
        "&If IPTC Exists=%IPTCExists", "&End If IPTC Exists=%/IPTCExists", "&If Not IPTC Exists=%NotIPTCExists",
        "&End If Not IPTC Exists=%/NotIPTCExists", "-", "&IPTC Information>",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&Iptc (If available)")), iptc);

    const QStringList xmp = {
        "&If XMP Exists=%XMPExists", "&End If XMP Exists=%/XMPExists", "&If Not XMP Exists=%NotXMPExists",
        "&End If Not XMP Exists=%/NotXMPExists", "-", "&XMP Properties>",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&XMP (If available)")), xmp);

    const QStringList personal = {
        "&Your Name=%PersonalName", "&Your E-Mail Address=%PersonalEMail", "&Your Web Site=%PersonalWebSite",
        "&Your Phone Number=%PersonalPhone", "&Your Address=%PersonalAddress", "&Your Company=%PersonalCompany",
        "&Your Notes=%PersonalNotes",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&Personal Info")), personal);

    // One item inserts several placeholders together with the literal characters between them. The
    // system date parts stand directly behind one another, so each must carry its own "#system:"
    // prefix.
    const QStringList combinations = {
        "Original File Name=%FileName.%FileExtension",
        "&Date and File Name=%yy%mm%dd %FileName.%FileExtension",
        "&Date/Time and File Name=%yy%mm%dd_%hh%nn%ss %FileName.%FileExtension",
        "-",
        "&System Date and File Name=#system:yy#system:mm#system:dd %FileName.%FileExtension",
        "&System Date/Time and File Name=#system:yy#system:mm#system:dd_#system:hh#system:nn#system:ss "
        "%FileName.%FileExtension",
        "-",
        "&Sequenced File Name=%FileName (%ImageNumber).%FileExtension",
        "&Numbered File Name=%FileNumber.%FileExtension",
        "-",
        "&Exif and File Name=%FileName-ISO %exif:ISOSpeedRatings %exif:FNumber (%ImageNumber).%FileExtension",
    };
    EXPECT_EQ(Lines(SubMenu(&popup, "&Combinations...")), combinations);
}

// The expected names come from the tag tables themselves, so a tag added there needs no change
// here. What is checked is the sorting, the removal of repeats and the prefix.
TEST(CaptionPopup, TagSubmenusAreTheDictionaryNamesSortedOnce)
{
    TCaptionValuesPopup popup;
    QMenu* exifMenu = SubMenu(&popup, "&Exif (If available)");

    TStringList exif;
    ListExifTagNames(&exif);
    const QStringList exifNames = SortedUniqueNames(exif.List());
    // Makes sure the removal of repeats is really put to the test: if the table had no repeated
    // name, the comparison below would prove nothing about it.
    EXPECT_LT(exifNames.size(), exif.Count());  // the table repeats names
    EXPECT_EQ(Lines(SubMenu(exifMenu, "&Exif Information")), NameItems(exifNames, "%exif:"));

    TStringList canon;
    // The eight tables are gathered in one list before sorting, so a name found in two of them
    // must still show once in the menu.
    for (const TTagTable* t : {&CanonTagTable, &CanonSettingsTable, &CanonShotInfoTable, &CanonFocalLengthTable,
                               &CanonPanoramaTable, &CanonLensInfo1DTable, &CanonColorInfoTable, &CanonFileInfoTable})
        ListTagTableNames(*t, &canon);
    // Canon and Nikon names get the same prefix; the inserted text doesn't say whose maker note it
    // means.
    EXPECT_EQ(Lines(SubMenu(exifMenu, "&Canon Maker Notes")), NameItems(SortedUniqueNames(canon.List()), "%exifmakernote:"));

    TStringList nikon;
    ListTagTableNames(Nikon3TagTable, &nikon);
    const QStringList nikonLines = Lines(SubMenu(exifMenu, "&Nikon Maker Notes"));
    EXPECT_EQ(nikonLines, NameItems(SortedUniqueNames(nikon.List()), "%exifmakernote:"));
    // Looks for the whole inserted text with its "=", so that a caption merely containing the word
    // isn't counted.
    EXPECT_EQ(nikonLines.filter("=%exifmakernote:ImageAdjustment").size(), 1);  // twice in the table

    TStringList iptc;
    ListIPTCTagNames(&iptc);
    EXPECT_EQ(Lines(SubMenu(SubMenu(&popup, "&Iptc (If available)"), "&IPTC Information")),
              NameItems(SortedUniqueNames(iptc.List()), "%iptc:"));
}

// A small XMP schema model in the place of the program's for the life of the scope.
class SmallXMPModel {
public:
    // Builds a tree with one case of each kind the menu treats differently: a plain property, a
    // structure with members, a group without a name inside that structure, and a group without
    // members.
    SmallXMPModel() : FModel(NewObject<TMacroParamModel>())
    {
        TMacroParams* top = FModel->Params();
        TMacroParam* dc = top->AddParam("Dublin Core", "dc", Variant(), macros::ptGroup, "dc", macros::dtString,
                                        macros::etDefault);
        dc->SubParams()->AddParam("Title", "dc:title", Variant(), macros::ptAlternative, "", macros::dtString,
                                  macros::etDefault);
        TMacroParam* contact = dc->SubParams()->AddParam("Contact", "dc:contact", Variant(), macros::ptStructure, "",
                                                         macros::dtString, macros::etDefault);
        contact->SubParams()->AddParam("City", "dc:city", Variant(), macros::ptVariable, "", macros::dtString,
                                       macros::etDefault);
        // The group has an empty name, yet it must show as a submenu and its member must keep its
        // full text.
        TMacroParam* inner = contact->SubParams()->AddParam("Inner", "", Variant(), macros::ptGroup, "",
                                                            macros::dtString, macros::etDefault);
        inner->SubParams()->AddParam("Deep", "dc:deep", Variant(), macros::ptVariable, "", macros::dtString,
                                     macros::etDefault);
        top->AddParam("Empty group", "eg", Variant(), macros::ptGroup, "eg", macros::dtString, macros::etDefault);
        // Comes last, so the model is complete when it becomes the program's. The model that was
        // there before is kept for the destructor.
        FPrevious = ReplaceXMPModel(FModel.get());
    }
    // The body runs before the members are destroyed, so the previous model is back in place by
    // the time this one is freed.
    ~SmallXMPModel() { ReplaceXMPModel(FPrevious); }

private:
    // Owns the small model; FPrevious below merely remembers the program's own, which this class
    // must not free.
    TOwnedPtr<TMacroParamModel> FModel;
    TMacroParamModel* FPrevious = nullptr;
};

TEST(CaptionPopup, XMPPropertiesNestAsTheSchemaModel)
{
    // Stands before the popup so that the menu is built from the small model. Destruction goes the
    // other way: the popup first, then the program's model comes back.
    const SmallXMPModel model;
    TCaptionValuesPopup popup;
    QMenu* properties = SubMenu(SubMenu(&popup, "&XMP (If available)"), "&XMP Properties");
    ASSERT_NE(properties, nullptr);
    // A group without members shows as a plain item with an empty text and opens no submenu.
    EXPECT_EQ(Lines(properties), QStringList({"Dublin Core>", "Empty group="}));
    QMenu* dc = SubMenu(properties, "Dublin Core");
    EXPECT_EQ(TCaptionValuesPopup::Hint(dc->menuAction()), QString());  // a group inserts nothing
    EXPECT_EQ(Lines(dc), QStringList({"Title=%xmp:dc:title", "Contact>"}));
    QMenu* contact = SubMenu(dc, "Contact");
    // A structure is both at once: it opens a submenu with its members and has a text of its own,
    // which a click inserts.
    EXPECT_EQ(TCaptionValuesPopup::Hint(contact->menuAction()), "%xmp:dc:contact");
    // Each property's text comes from its own name and not from the path to it: the city below the
    // contact is "%xmp:dc:city".
    EXPECT_EQ(Lines(contact), QStringList({"City=%xmp:dc:city", "Inner>"}));
    EXPECT_EQ(Lines(SubMenu(contact, "Inner")), QStringList("Deep=%xmp:dc:deep"));

    // Clicking a group inserts nothing; a property with members inserts its own command.
    QLineEdit edit;
    popup.SetComponent(&edit);
    // Triggers the submenu's own action, as a click on the entry itself would.
    dc->menuAction()->trigger();
    for (QAction* a : properties->actions())
        if (a->text() == "Empty group") a->trigger();
    EXPECT_EQ(edit.text(), QString());
    contact->menuAction()->trigger();
    // The whole content is compared, so this also shows that the two clicks on groups left nothing
    // in front.
    EXPECT_EQ(edit.text(), "%xmp:dc:contact");
}

// Walks the whole menu tree and checks each action, separators included, for a name made of "_"
// and a number that no other action has.
TEST(CaptionPopup, EveryItemNameIsUniqueAndEveryHintItsText)
{
    const SmallXMPModel model;
    TCaptionValuesPopup popup;
    QSet<QString> names;
    int values = 0;
    // A std::function because the walk calls itself for submenus, which a lambda held in auto
    // can't do by its own name.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            EXPECT_TRUE(a->objectName().startsWith(u'_')) << qPrintable(a->text());
            bool number = false;
            // Sets number to false when the part after the underscore is empty or not a whole
            // number, so "_12" passes while "_" and "_a" don't.
            a->objectName().mid(1).toInt(&number);
            EXPECT_TRUE(number) << qPrintable(a->objectName());
            EXPECT_FALSE(names.contains(a->objectName())) << qPrintable(a->objectName());
            names.insert(a->objectName());
            if (!TCaptionValuesPopup::Hint(a).isEmpty()) ++values;
            // The submenu's own action has been checked by now; its content follows with the same
            // set of names, so names must differ across menus and not just within one.
            if (a->menu()) walk(a->menu());
        }
    };
    walk(&popup);
    // A lower bound rather than an exact count, as the number follows the tag tables. It fails if
    // the walk misses the large tag submenus.
    EXPECT_GT(values, 400);
}

// A widget that records every typed character it receives.
class TRecorder : public QWidget {
public:
    // Collects the characters in the order of their arrival, so a test can compare them with the
    // inserted text as a whole.
    QString Typed;

protected:
    // The widget is none of the known edit controls, so a value can reach it just as key presses;
    // their texts are strung together here.
    void keyPressEvent(QKeyEvent* Event) override { Typed += Event->text(); }
};

// Line and Column count from 0. Plain text has one block per line, and the cursor starts at the
// beginning of its block. Column must not exceed the line's length, or the caret would run on into
// the next line.
void PlaceCaret(QPlainTextEdit& Memo, int Line, int Column)
{
    QTextCursor cursor(Memo.document()->findBlockByNumber(Line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, Column);
    Memo.setTextCursor(cursor);
}

// Goes through the kinds of target in turn with one popup, giving it a new Component each time.
// Both the text and the caret are checked, since the next value goes in where the caret was left.
TEST(CaptionPopup, InsertsAtTheCaretOfEachKindOfTarget)
{
    TCaptionValuesPopup popup;
    popup.InsertValue("%ImageName");  // no Component: nothing happens

    struct TMemoCase {
        const char* Name;
        const char* Text;
        int Line, Column;
        const char* Expected;
    };
    const TMemoCase memoCases[] = {
        {"middle of the second of three lines", "first\nsecond\nthird", 1, 3, "first\nsec%ImageNameond\nthird"},
        {"empty memo", "", 0, 0, "%ImageName"},
    };
    for (const TMemoCase& c : memoCases) {
        QPlainTextEdit memo;
        memo.setPlainText(c.Text);
        PlaceCaret(memo, c.Line, c.Column);
        popup.SetComponent(&memo);
        popup.InsertValue("%ImageName");
        EXPECT_EQ(memo.toPlainText(), c.Expected) << c.Name;
        // The value has 10 characters. On the second line the 6 characters of "first" and its line
        // break come before it, so the first case ends at 3 + 10 + 6 = 19 and the empty memo at
        // 10.
        EXPECT_EQ(memo.textCursor().position(), c.Column + 10 + (c.Line == 1 ? 6 : 0)) << c.Name;
    }

    // The rich text memo takes it the same way.
    QTextEdit rich;
    rich.setPlainText("first\nsecond\nthird");
    QTextCursor at(rich.document()->findBlockByNumber(1));
    at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    rich.setTextCursor(at);
    popup.SetComponent(&rich);
    popup.InsertValue("%ImageName");
    EXPECT_EQ(rich.toPlainText(), "first\nsec%ImageNameond\nthird");
    // The same sum as for the plain memo: 6 for the first line, 3 for the column and 10 for the
    // value.
    EXPECT_EQ(rich.textCursor().position(), 19);

    struct TEditCase {
        const char* Name;
        int Caret;
        const char* Expected;
    };
    const TEditCase editCases[] = {
        {"caret at 0", 0, "%ImageNameabcd"},
        {"caret in the middle", 2, "ab%ImageNamecd"},
        {"caret at the end", 4, "abcd%ImageName"},
    };
    for (const TEditCase& c : editCases) {
        QLineEdit edit("abcd");
        edit.setCursorPosition(c.Caret);
        popup.SetComponent(&edit);
        popup.InsertValue("%ImageName");
        EXPECT_EQ(edit.text(), c.Expected) << c.Name;
        // The caret ends behind the inserted text in each case, for example at 2 + 10 = 12 in the
        // middle one.
        EXPECT_EQ(edit.cursorPosition(), c.Caret + 10) << c.Name;
    }

    // Values chosen one after the other stand in that order.
    QLineEdit edit;
    popup.SetComponent(&edit);
    // Works because the caret moves along with each insertion; a caret left in front would give
    // "%mm%yy".
    popup.InsertValue("%yy");
    popup.InsertValue("%mm");
    EXPECT_EQ(edit.text(), "%yy%mm");

    TRecorder recorder;
    popup.SetComponent(&recorder);
    // Contains blanks, brackets and a full stop, so more than letters must survive the way through
    // key presses.
    const QString text = "%FileName (%ImageNumber).%FileExtension";
    popup.InsertValue(text);
    EXPECT_EQ(recorder.Typed, text);

    // A target that goes away is forgotten.
    {
        QLineEdit gone;
        popup.SetComponent(&gone);
    }
    // The line edit was destroyed at the end of the block without telling the popup, which must
    // have noticed by itself. The insertion after it must then do nothing, as with a popup that
    // was never given a target.
    EXPECT_EQ(popup.Component(), nullptr);
    popup.InsertValue("%ImageName");
}

// Each case answers the name prompt once and checks what was inserted and which message followed.
// A refused name inserts nothing and isn't asked for again: there is one prompt in each case.
TEST(CaptionPopup, UserVariableNameIsAskedAndChecked)
{
    const QString onlyLetters = "Only characters from a to z and A to Z are allowed in the name.";
    struct TCase {
        const char* Name;
        const char* Typed;  // nullptr: Cancel
        const char* Inserted;
        QString Message;
    };
    // Blanks around the name are removed before it is checked: "  Ab  " is accepted as Ab, and a
    // name of nothing but blanks counts as no name, not as one with forbidden characters.
    const TCase cases[] = {
        {"letters", "abc", "%user:abc", {}},
        {"trimmed", "  Ab  ", "%user:Ab", {}},
        {"digit", "a1", "", onlyLetters},
        {"underscore", "a_b", "", onlyLetters},
        {"empty", "", "", "No name entered."},
        {"blanks only", "   ", "", "No name entered."},
        {"cancel", nullptr, "", {}},
    };
    for (const TCase& c : cases) {
        TScriptedMessageDialogs dialogs;
        const TMessageDialogsScope scope(&dialogs);
        // The answer has to be in the script before UserVariableClick asks for it.
        if (c.Typed) dialogs.Type(c.Typed);
        else dialogs.PressEscape();
        TCaptionValuesPopup popup;
        QLineEdit edit;
        popup.SetComponent(&edit);
        popup.UserVariableClick();
        EXPECT_EQ(edit.text(), c.Inserted) << c.Name;
        EXPECT_EQ(dialogs.Prompts, QStringList("Variable name")) << c.Name;
        if (c.Message.isEmpty()) {
            // Accepted names and Cancel must both end without a message; Cancel differs from an
            // empty name, which is told that none was entered.
            EXPECT_TRUE(dialogs.Requests.empty()) << c.Name;
        } else {
            ASSERT_EQ(dialogs.Requests.size(), 1u) << c.Name;
            EXPECT_EQ(dialogs.Requests[0].Message, c.Message) << c.Name;
            EXPECT_EQ(dialogs.Requests[0].DlgType, mtInformation) << c.Name;
        }
    }
}

// Answers the memo dialog the script-code item opens: records what it offered, then types the lines and
// presses OK, or presses Cancel.
struct TMemoAnswer {
    QString Caption;
    // The lines the memo held as it opened, that is, the remembered script before Arm replaces it.
    QStringList Offered;
    QString Font;
    // True when the memo's font family is that of the system's fixed-width font.
    bool Fixed = false;

    // Must be called before the dialog opens: the timer fires once the dialog's own event loop
    // runs. It writes through this, so the object has to stay alive until the dialog has closed.
    void Arm(const QStringList& Lines, bool Ok)
    {
        QTimer::singleShot(0, [this, Lines, Ok] {
            auto* dialog = qobject_cast<TdlgMemoEdit*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            Caption = dialog->windowTitle();
            // Read before SetLines below overwrites what the dialog offered.
            Offered = dialog->GetLines();
            // The memo asks for the system's fixed-width font; whether the face installed reports itself as
            // fixed-pitch is the machine's business.
            Fixed = dialog->mmMemo->font().family() == QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
            dialog->SetLines(Lines);
            if (Ok) dialog->OKBtn->click();
            else dialog->CancelBtn->click();
        });
    }
};

// Clicks the script item, answering its memo dialog with the lines and OK or Cancel.
TMemoAnswer RunScriptItem(TCaptionValuesPopup& Popup, const QStringList& Lines, bool Ok)
{
    TMemoAnswer answer;
    answer.Arm(Lines, Ok);
    // Returns after the armed answer has closed the dialog, so the record is complete when it is
    // handed back.
    Popup.ScriptCodeClick();
    return answer;
}

class CaptionPopupScript : public ::testing::Test {
protected:
    // Clears the remembered script before each test, as the first dialog would otherwise offer
    // lines from an earlier one; TearDown does the same so that nothing stays in the settings.
    void SetUp() override { DeleteFromRegistry("Vars", "ScriptVar"); }
    void TearDown() override { DeleteFromRegistry("Vars", "ScriptVar"); }
};

// The first run inserts and stores the line. The second offers it again, and its Cancel must leave
// both the memo and the stored value as they are.
TEST_F(CaptionPopupScript, OneLineGoesInAsACodeBlockAndIsOfferedAgain)
{
    TCaptionValuesPopup popup;
    QPlainTextEdit memo;
    popup.SetComponent(&memo);
    const TMemoAnswer first = RunScriptItem(popup, {"result := 'test';"}, true);
    EXPECT_EQ(first.Caption, "Script source... (Example: result := 'test';)");
    EXPECT_EQ(first.Offered, QStringList());
    EXPECT_TRUE(first.Fixed);
    // The block goes in as four lines: the opening mark, the code, an empty line and the closing
    // mark.
    EXPECT_EQ(memo.toPlainText().split(u'\n'), QStringList({"%code", "result := 'test';", "", "%/code"}));

    memo.clear();
    // The "x" is put into the memo and then cancelled, so it must show up neither in the target
    // nor in the settings.
    const TMemoAnswer second = RunScriptItem(popup, {"x"}, false);
    EXPECT_EQ(second.Offered, QStringList("result := 'test';"));
    EXPECT_EQ(memo.toPlainText(), QString());  // Cancel inserts nothing
    // The lines are stored as one string with a carriage return and line feed after each, the last
    // one included.
    EXPECT_EQ(ReadFromRegistry("Vars", "ScriptVar", "").ToString(), "result := 'test';\r\n");  // nor stores
}

// The code typed into the memo as it opens (spaces and all) goes in: the memo has the focus, so a space is
// no press of OK.
TEST_F(CaptionPopupScript, CodeTypedAsTheMemoOpensGoesIn)
{
    TCaptionValuesPopup popup;
    QPlainTextEdit memo;
    popup.SetComponent(&memo);
    bool typed = false;
    // Arm isn't used here because it sets the lines directly; this test needs real key presses
    // while the dialog is open.
    QTimer::singleShot(0, [&typed] {
        auto* dialog = qobject_cast<TdlgMemoEdit*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Until the window is active there may be no focus widget, and the keys would have nowhere
        // to go.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Sent to whichever widget has the focus instead of to the memo by name, so the test fails
        // if the dialog opens with the focus elsewhere. The blanks matter: on a focused button a
        // space is a click.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("result := 'a b';"));
        typed = dialog->isVisible();
        // OK is clicked just when the dialog is still open, so a dialog closed by the typing is
        // reported by the check below.
        if (typed) dialog->OKBtn->click();
    });
    popup.ScriptCodeClick();
    EXPECT_TRUE(typed) << "the dialog closed while typing";
    EXPECT_EQ(memo.toPlainText().split(u'\n'), QStringList({"%code", "result := 'a b';", "", "%/code"}));
}

TEST_F(CaptionPopupScript, CancelStoresNothing)
{
    TCaptionValuesPopup popup;
    QLineEdit edit;
    popup.SetComponent(&edit);
    RunScriptItem(popup, {"a := 1;"}, false);
    EXPECT_EQ(edit.text(), QString());
    // The default "none" separates an entry that doesn't exist from one stored as empty text:
    // getting it back shows that nothing was written.
    EXPECT_EQ(ReadFromRegistry("Vars", "ScriptVar", "none").ToString(), "none");
}

// Stores three lines, restarts the settings store and reads them back, first as the raw string and
// then as the lines a new dialog offers.
TEST_F(CaptionPopupScript, ThreeLinesTravelThroughTheSettingsFile)
{
    const QStringList script = {"var s: string;", "s := 'a';", "result := s + 'b';"};
    {
        TCaptionValuesPopup popup;
        QPlainTextEdit memo;
        popup.SetComponent(&memo);
        RunScriptItem(popup, script, true);
        // The target gets plain line feeds between the lines, while the stored value checked below
        // has a carriage return before each.
        EXPECT_EQ(memo.toPlainText(), "%code\n" + script.join(u'\n') + "\n\n%/code");
    }
    // Read back from the file, not from a cache.
    RestartSettingsStore();
    EXPECT_EQ(ReadFromRegistry("Vars", "ScriptVar", "").ToString(), script.join("\r\n") + "\r\n");
    // A new popup, so the lines can't come from something the first one kept. It has no target,
    // which doesn't matter here, as the dialog is cancelled and just what it offers counts.
    TCaptionValuesPopup popup;
    const TMemoAnswer again = RunScriptItem(popup, {}, false);
    EXPECT_EQ(again.Offered, script);
}

}  // namespace
}  // namespace brs::editors
