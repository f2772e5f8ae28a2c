// What designed forms hold beyond plain controls: menus and their items, the nodes of tree views, the columns
// and items of list views, pictures, and the XML and metadata documents; each stored nested in the form and
// read back, and reachable from scripts.
#include "ScriptTestSupport.h"

#include "scripting/forms/FormStream.h"
#include "scripting/forms/MetaDataControls.h"
#include "scripting/forms/SSEventSaver.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtEndian>

namespace brs::script::test {
namespace {

using brs::test::TBytes;

// Builds forms by hand as byte records or through the design classes, loads them into a
// TScriptDesign, and checks the objects, the bytes written back, the Qt widgets and what scripts
// see. The byte builders below serve twice, as input to the loader and as the expected output of
// WriteForm, so a change to the stored layout has to be made in them too. Tests that build a
// design in code pass it through Reloaded and then check the resulting second design. RunText
// hands back a script's result as text, and a script's error message the same way, so both are
// compared as strings.
class FormItems : public ScriptFormTest {};

// MainMenu1 > File1 ("&File") > Open1 ("&Open", Ctrl+O), N1 ("-").
QByteArray MenuRecord()
{
    // A record is the class name, the component name, the properties closed by vaNull, then the
    // child records closed by another vaNull. Open1 and N1 therefore end in two vaNull bytes, one
    // for the properties and one for an empty child list, while File1 and MainMenu1 close their
    // child lists further down.
    TBytes b;
    b.Short(QStringLiteral("TMainMenu")).Short(QStringLiteral("MainMenu1")).Byte(vaNull);
    b.Short(QStringLiteral("TMenuItem")).Short(QStringLiteral("File1")).PropText(QStringLiteral("Caption"), QStringLiteral("&File")).Byte(vaNull);
    b.Short(QStringLiteral("TMenuItem")).Short(QStringLiteral("Open1")).PropText(QStringLiteral("Caption"), QStringLiteral("&Open"));
    // The 16-bit value is stored low byte first: 0x4F, 0x40 is 0x404F, which is 0x4000 for Ctrl
    // plus 0x4F, the code of the letter O. The test expects it back as Qt::CTRL | Qt::Key_O.
    b.Name(QStringLiteral("ShortCut")).Byte(vaInt16).Byte(0x4F).Byte(0x40).Byte(vaNull).Byte(vaNull);
    b.Short(QStringLiteral("TMenuItem")).Short(QStringLiteral("N1")).PropText(QStringLiteral("Caption"), QStringLiteral("-")).Byte(vaNull).Byte(vaNull);
    b.Byte(vaNull);   // File1's items
    b.Byte(vaNull);   // the menu's items
    return b.B;
}

TEST_F(FormItems, MenuItemsAreStoredInTheirMenusRecordAndRunTheirRoutines)
{
    TBytes b = FormStart();
    b.B += MenuRecord();
    b.Short(QStringLiteral("TMemo")).Short(QStringLiteral("Memo1")).Byte(vaNull).Byte(vaNull);
    // Closes the form's own child list, which FormStart leaves open so that records can be
    // appended.
    b.Byte(vaNull);
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->FormStream = b.B;
    // The routine writes its sender's caption into the memo, so the memo's text later shows both
    // that the click ran the routine and which item was passed as Sender.
    item->SourceCode()->SetText(QStringLiteral("procedure OpenClick(Sender: TObject); begin Memo1.Lines.Add(TMenuItem(Sender).Caption); end;\n"
                                               "begin end."));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->LoadFromScriptItem(item.get());
    auto* menu = Find<TMainMenu>(*design, "MainMenu1");
    auto* file = Find<TMenuItem>(*design, "File1");
    auto* open = Find<TMenuItem>(*design, "Open1");
    // The pointers are used without further checks from here on, so a failed lookup has to end the
    // test.
    ASSERT_TRUE(menu && file && open);
    ASSERT_EQ(menu->Items()->Count(), 1);
    EXPECT_EQ(menu->Items()->Items(0), file);
    ASSERT_EQ(file->Count(), 2);
    EXPECT_EQ(file->Items(0), open);
    EXPECT_EQ(file->Items(1)->Caption, QStringLiteral("-"));
    EXPECT_EQ(open->Parent(), file);
    EXPECT_EQ(open->GetParentMenu(), menu);
    EXPECT_EQ(open->KeySequence(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Written again, the menu's record is the one assembled above.
    EXPECT_TRUE(WriteForm(*design).contains(MenuRecord()));

    // Scripts reach the items by name and through the lists; the event saver binds their OnClick.
    TkvScripter& s = *design->Scripter;
    // The three parts join as "&Open", "2" for Open1 and N1, and "File1".
    EXPECT_EQ(RunText(s, QStringLiteral("result := MainMenu1.Items.Items[0].Items[0].Caption + IntToStr(File1.Count) + Open1.Parent.Name")),
              QStringLiteral("&Open2File1"));
    // The binding is given by names alone. The expression above ran in this same scripter, so the
    // item's source is set again and compiled before BindEvents, which needs OpenClick to exist.
    design->EventSaver->SetBinding(QStringLiteral("Open1"), QStringLiteral("OnClick"), QStringLiteral("OpenClick"));
    s.SetSourceText(item->SourceCode()->Text());
    s.Compile();
    design->EventSaver->BindEvents();

    // In run mode the menu is the dialog's menu bar and the controls lie below it.
    auto* memo = Find<TMemo>(*design, "Memo1");
    // With its top at 0 in form coordinates, the memo's widget must sit exactly one menu bar
    // height down in the dialog.
    memo->SetBounds(0, 0, 100, 50);
    // Both start at -1 so that the checks after ShowModal fail if the callback never ran or
    // stopped early. An ASSERT inside the lambda leaves the lambda and not the test.
    int barHeight = -1;
    int memoY = -1;
    // ShowModal does not return until the dialog closes, so the callback has to be set up before
    // it. The dialog's widgets are inspected inside the callback, while it is on screen.
    CloseModalWhenShown([&] {
        auto* bar = design->Dialog()->findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        barHeight = bar->height();
        memoY = memo->Widget()->y();
        ASSERT_EQ(bar->actions().size(), 1);
        QMenu* fileMenu = bar->actions()[0]->menu();
        ASSERT_TRUE(fileMenu);
        ASSERT_EQ(fileMenu->actions().size(), 2);
        EXPECT_TRUE(fileMenu->actions()[1]->isSeparator());
        // Action 0 stands for Open1. Triggering it takes the route of a user's click, through the
        // bound OnClick into the script.
        fileMenu->actions()[0]->trigger();
    });
    design->ShowModal();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(memoY, barHeight);
    // Exactly one line means the routine ran once. The ampersand is still there because the script
    // reads the item's Caption and not the text as the menu displays it.
    EXPECT_EQ(memo->Lines()->List(), QStringList{QStringLiteral("&Open")});
    // A freed item leaves its list, and its own items stay with the form.
    delete file;
    EXPECT_EQ(menu->Items()->Count(), 0);
    EXPECT_EQ(open->Parent(), nullptr);
}

TEST_F(FormItems, MenuItemsOutsideAMenuAndOtherComponentsInsideOneFailTheLoad)
{
    // Records holds child records for the form: an item directly in the form, an item inside a
    // panel, and a button inside a popup menu. In the nested cases the last vaNull closes the
    // outer component's child list.
    const struct {
        QByteArray Records;
        const char* Message;
    } cases[] = {
        {TBytes().Short(QStringLiteral("TMenuItem")).Short(QStringLiteral("Stray1")).Byte(vaNull).Byte(vaNull).B,
         "TForm cannot hold the menu item Stray1"},
        {TBytes().Short(QStringLiteral("TPanel")).Short(QStringLiteral("Panel1")).Byte(vaNull)
             .Short(QStringLiteral("TMenuItem")).Short(QStringLiteral("Stray1")).Byte(vaNull).Byte(vaNull).Byte(vaNull).B,
         "Panel1 cannot hold the menu item Stray1"},
        {TBytes().Short(QStringLiteral("TPopupMenu")).Short(QStringLiteral("PopupMenu1")).Byte(vaNull)
             .Short(QStringLiteral("TButton")).Short(QStringLiteral("Button1")).Byte(vaNull).Byte(vaNull).Byte(vaNull).B,
         "The menu PopupMenu1 cannot hold Button1"},
    };
    for (const auto& c : cases) {
        TBytes b = FormStart();
        b.B += c.Records;
        b.Byte(vaNull);
        // The error is turned into a std::string so that the comparison with the const char* is by
        // content and a failure prints readable text.
        EXPECT_EQ(ReadFormError(b.B).toStdString(), c.Message);
    }
}

// A tree view's "Items" property with nodes given as (text, stored level) pairs.
QByteArray TreeItems(const std::vector<std::pair<const char*, int>>& nodes)
{
    // The collection is a run of nodes, each opened by vaList and closed by vaNull, with one more
    // vaNull after the last node.
    TBytes b;
    b.Name(QStringLiteral("Items")).Byte(vaCollection);
    for (const auto& [text, level] : nodes) {
        b.Byte(vaList).PropText(QStringLiteral("Text"), QString::fromLatin1(text));
        // Level 0 is left out, as the form writer does. Writing it here would break the byte
        // comparison with WriteForm's output.
        if (level != 0) b.Name(QStringLiteral("Level")).Int8(level);
        b.Byte(vaNull);
    }
    return b.Byte(vaNull).B;
}

TEST_F(FormItems, TreeNodesKeepTheirTreeThroughStreamsAndScripts)
{
    // A stored level deeper than one below the node before it is taken as one below it.
    TBytes b = FormStart();
    b.Short(QStringLiteral("TTreeView")).Short(QStringLiteral("TreeView1"));
    b.B += TreeItems({{"a", 0}, {"b", 5}, {"c", 1}, {"d", 0}, {"e", 2}});
    // These close the tree view's properties, its empty child list and the form's child list, in
    // that order.
    b.Byte(vaNull).Byte(vaNull).Byte(vaNull);
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->FormStream = b.B;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->LoadFromScriptItem(item.get());
    auto* tree = Find<TTreeView>(*design, "TreeView1");
    ASSERT_TRUE(tree);
    TTreeNodes& nodes = *tree->Items();
    ASSERT_EQ(nodes.Count(), 5);
    // b is stored at 5 but follows a at level 0, so it becomes 1. c keeps its 1 and is b's
    // sibling, d starts a new root, and e is stored at 2 but follows d at level 0, so it becomes
    // 1.
    const int levels[] = {0, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nodes.Item(i)->Level(), levels[i]) << i;
    EXPECT_EQ(nodes.Item(0)->Count(), 2);
    EXPECT_EQ(nodes.Item(0)->Item(1)->Text, QStringLiteral("c"));
    EXPECT_EQ(nodes.Item(4)->Parent(), nodes.Item(3));
    // a has the children b and c, so index 2 is the first one past the end.
    EXPECT_THROW(nodes.Item(0)->Item(2), EListError);
    // The corrected levels are what gets written: 5 and 2 from the input come out as 1.
    EXPECT_TRUE(WriteForm(*design).contains(TreeItems({{"a", 0}, {"b", 1}, {"c", 1}, {"d", 0}, {"e", 1}})));

    // Scripts add children and siblings where the tree has them and delete whole branches.
    EXPECT_EQ(RunText(*design->Scripter, QStringLiteral(
                  "var n: TTreeNode;\n"
                  "begin\n"
                  "  n := TreeView1.Items.AddChild(TreeView1.Items.Item[0], 'a3');\n"
                  "  TreeView1.Items.AddChild(n, 'a3x');\n"
                  "  TreeView1.Items.Add(TreeView1.Items.Item[1], 'a4');\n"
                  "  TreeView1.Items.Add(nil, 'f');\n"
                  "  TreeView1.Items.DeleteNode(TreeView1.Items.Item[6]);\n"
                  "  result := IntToStr(TreeView1.Items.Count) + ' ' + TreeView1.Items.Item[0].Item[2].Item[0].Text;\n"
                  "end.")),
              QStringLiteral("7 a3x"));
    // Adding gives a, b, c, a3, a3x, a4, d, e, f: a4 goes in as the last child of b's parent,
    // after a3's branch, and f with no sibling becomes a root at the end. Item[6] counts through
    // the whole tree in order and is d, whose deletion takes e along, so 9 nodes become 7.
    QStringList shape;
    // A node's level is shown as that many dots before its text, so the list compares order and
    // depth together.
    for (int i = 0; i < nodes.Count(); ++i) shape << QString(nodes.Item(i)->Level(), QLatin1Char('.')) + nodes.Item(i)->Text;
    EXPECT_EQ(shape, (QStringList{"a", ".b", ".c", ".a3", "..a3x", ".a4", "f"}));
    // The widget shows the same tree.
    tree->SyncWidget();
    auto* w = static_cast<QTreeWidget*>(tree->Widget());
    // The roots are a and f. Under a come b, c, a3 and a4, which makes child 2 the a3 that holds
    // a3x.
    ASSERT_EQ(w->topLevelItemCount(), 2);
    ASSERT_EQ(w->topLevelItem(0)->childCount(), 4);
    EXPECT_EQ(w->topLevelItem(0)->child(2)->child(0)->text(0), QStringLiteral("a3x"));
}

TEST_F(FormItems, ListViewColumnsAndItemsComeBackAndShowInReportStyle)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* list = Add<TListView>(*design, "ListView1");
    list->SetViewStyle(vsReport);
    for (const char* caption : {"Name", "Size"}) list->Columns()->Add()->Caption = QString::fromLatin1(caption);
    // The first column's width is left unset on purpose, so that the reloaded form also shows the
    // default, 50.
    list->Columns()->Items(1)->Width = 80;
    TListViewItem* first = list->Items()->Add();
    first->Caption = QStringLiteral("one.jpg");
    first->SubItems()->Add(QStringLiteral("12 KB"));
    list->Items()->Add()->Caption = QStringLiteral("two.jpg");
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    auto* list2 = Find<TListView>(*loaded, "ListView1");
    ASSERT_TRUE(list2);
    EXPECT_EQ(list2->ViewStyle(), vsReport);
    ASSERT_EQ(list2->Columns()->Count(), 2);
    EXPECT_EQ(list2->Columns()->Items(1)->Caption, QStringLiteral("Size"));
    EXPECT_EQ(list2->Columns()->Items(1)->Width, 80);
    EXPECT_EQ(list2->Columns()->Items(0)->Width, 50);
    ASSERT_EQ(list2->Items()->Count(), 2);
    EXPECT_EQ(list2->Items()->Items(0)->SubItems()->List(), QStringList{QStringLiteral("12 KB")});
    // The with statement calls Add once, so the caption and the sub-item go to the same new item.
    // The result joins the count "3", the sub-item "3 KB" and the first column's caption "Name".
    EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral(
                  "begin with ListView1.Items.Add do begin Caption := 'three.jpg'; SubItems.Add('3 KB'); end;\n"
                  "result := IntToStr(ListView1.Items.Count) + ListView1.Items.Item[2].SubItems.Strings[0] + ListView1.Columns.Items[0].Caption; end.")),
              QStringLiteral("33 KBName"));
    // The widget is read after SyncWidget so that the row the script has just added is counted.
    list2->SyncWidget();
    auto* w = static_cast<QTreeWidget*>(list2->Widget());
    EXPECT_FALSE(w->isHeaderHidden());
    EXPECT_EQ(w->headerItem()->text(1), QStringLiteral("Size"));
    ASSERT_EQ(w->topLevelItemCount(), 3);
    // Column 0 holds the caption, so sub-item 0 appears in column 1.
    EXPECT_EQ(w->topLevelItem(2)->text(1), QStringLiteral("3 KB"));
    // Other styles show the captions alone.
    list2->SetViewStyle(vsList);
    // SyncWidget is not called again and w is the pointer fetched earlier, so changing the style
    // must update the existing widget by itself.
    EXPECT_TRUE(w->isHeaderHidden());
    EXPECT_EQ(w->columnCount(), 1);
}

QByteArray ImageFile(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving goes to a memory buffer, which has no file name to take the format from, so the
    // format is passed explicitly.
    image.save(&buffer, format);
    return bytes;
}

TEST_F(FormItems, PicturesAreStoredWithTheirGraphicClassAndKeptWhenTheyDoNotDecode)
{
    const QByteArray png = ImageFile("PNG", {3, 2});
    const QString file = WriteTestFile(Data.filePath(QStringLiteral("red.png")), png);
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* image = Add<TImage>(*design, "Image1");
    // A missing file is reported by the return value and not by an exception.
    EXPECT_FALSE(image->LoadFromFile(Data.filePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(image->LoadFromFile(file));
    // The class name as a short string, then the file's bytes.
    EXPECT_EQ(image->Picture()->Data(), QByteArray("\x09TPngImage") + png);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    auto* image2 = Find<TImage>(*loaded, "Image1");
    ASSERT_TRUE(image2);
    EXPECT_EQ(image2->Picture()->Data(), image->Picture()->Data());
    EXPECT_EQ(QSize(image2->Picture()->Width(), image2->Picture()->Height()), QSize(3, 2));
    EXPECT_FALSE(static_cast<QLabel*>(image2->Widget())->pixmap().isNull());
    EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral("result := IntToStr(Image1.Picture.Width) + 'x' + IntToStr(Image1.Picture.Height)")),
              QStringLiteral("3x2"));

    const QByteArray bmp = ImageFile("BMP", {5, 4});
    QByteArray length(4, '\0');
    // In the bitmap case the file's bytes follow a 4-byte length, which PNG and JPEG data do not
    // have. It is written low byte first whatever the machine's own byte order.
    qToLittleEndian<quint32>(quint32(bmp.size()), length.data());
    // The last two cases do not decode: a bitmap whose 4 bytes are no image, and a lone 0xFF that
    // announces a 255-character class name with nothing after it. They report size 0 by 0. The
    // junk literal needs its explicit size of 8, since QByteArray would otherwise stop at the
    // first zero byte.
    const struct {
        QByteArray Data;
        QSize Size;
    } cases[] = {
        {QByteArray("\x07TBitmap") + length + bmp, {5, 4}},
        {QByteArray("\x0ATJPEGImage") + ImageFile("JPEG", {7, 6}), {7, 6}},
        {QByteArray("\x07TBitmap") + QByteArray("\x04\0\0\0junk", 8), {0, 0}},
        {QByteArray("\xFF", 1), {0, 0}},
    };
    for (const auto& c : cases) {
        TPicture picture;
        picture.SetData(c.Data);
        EXPECT_EQ(QSize(picture.Width(), picture.Height()), c.Size) << c.Data.left(12).toStdString();
        // Stored again as it came.
        TOwnedPtr<TScriptDesign> d(NewObject<TScriptDesign>(nullptr));
        Add<TImage>(*d, "Image1")->Picture()->SetData(c.Data);
        TOwnedPtr<TScriptItem> i(NewObject<TScriptItem>(nullptr));
        TOwnedPtr<TScriptDesign> again = Reloaded(*d, *i);
        // Comparing the raw data covers the undecodable cases too: a form loaded and saved again
        // must not lose a picture that cannot be shown.
        EXPECT_EQ(Find<TImage>(*again, "Image1")->Picture()->Data(), c.Data);
    }
}

TEST_F(FormItems, XMLAndMetadataDocumentsAreStoredUnderTheirOwnNames)
{
    for (const auto& [cls, name] : {std::pair{"TXMLDocument", "XMLDocument1"}, std::pair{"TTif", "Tif1"}}) {
        const QByteArray stream = FormWithChild(QString::fromLatin1(cls), QString::fromLatin1(name));
        TOwnedPtr<TForm> form(NewObject<TForm>(nullptr));
        ReadForm(stream, *form);
        // Ends the test before Component(1) is asked for if the child was not loaded.
        ASSERT_EQ(form->ComponentCount(), 2) << cls;
        TComponent* c = form->Component(1);
        EXPECT_EQ(FormClassName(*c), QString::fromLatin1(cls));
        // The C++ classes are named TFormTif and TFormXMLDocument, while the stream calls them
        // TTif and TXMLDocument, so the type is checked apart from the class name.
        EXPECT_TRUE(QByteArray(cls) == "TTif" ? dynamic_cast<TFormTif*>(c) != nullptr : dynamic_cast<TFormXMLDocument*>(c) != nullptr);
        // Written under the same class name.
        const QByteArray record = TBytes().Short(QString::fromLatin1(cls)).Short(QString::fromLatin1(name)).B;
        EXPECT_TRUE(WriteForm(*form).contains(record)) << cls;
    }

    const QString good = WriteTestFile(Data.filePath(QStringLiteral("good.xml")),
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <item name=\"\xC3\xA4\"/>\n</root>\n");
    // The open element is never closed, which shows when the parser meets the root's end tag on
    // the third line. That is the line number expected in the message below.
    const QString bad = WriteTestFile(Data.filePath(QStringLiteral("bad.xml")), "<root>\n<open>\n</root>\n");
    const QString picture = WriteTestFile(Data.filePath(QStringLiteral("plain.jpg")), ImageFile("JPEG", {4, 4}));

    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    // The design is passed as owner and frees the document, so the plain pointer needs no delete
    // here.
    auto* xml = NewObject<TFormXMLDocument>(design.get());
    xml->SetName(QStringLiteral("XMLDocument1"));
    auto* tif = NewObject<TFormTif>(design.get());
    tif->SetName(QStringLiteral("Tif1"));
    // The file name is set before the form is stored, so the reloaded Tif1 can get it only from
    // the stream.
    tif->SetFileName(picture);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    TkvScripter& s = *loaded->Scripter;
    const QString saved = Data.filePath(QStringLiteral("saved.xml"));
    // Strings[2] is the third line of the file, with its indentation kept. Both paths go into one
    // arg call, which fills the placeholders in a single pass, so a percent sign in the first path
    // cannot be mistaken for the second placeholder.
    EXPECT_EQ(RunText(s, QStringLiteral("begin XMLDocument1.LoadFromFile('%1'); XMLDocument1.SaveToFile('%2');\n"
                                        "result := XMLDocument1.XML.Strings[2] + BoolToStr(XMLDocument1.Active, True); end.")
                             .arg(good, saved)),
              QStringLiteral("  <item name=\"\u00e4\"/>True"));
    QFile copy(saved);
    // Opened without the Text flag, so that Qt does not translate line ends and the comparison
    // sees the bytes on disk.
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The input had bare line feeds and the saved file has carriage return plus line feed, while
    // the umlaut is again the two UTF-8 bytes C3 A4.
    EXPECT_EQ(copy.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n  <item name=\"\xC3\xA4\"/>\r\n</root>\r\n"));
    const QString error = RunText(s, QStringLiteral("XMLDocument1.LoadFromFile('%1')").arg(bad));
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\" is not well-formed XML").arg(bad))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("line 3"))) << error.toStdString();
    // The metadata document reads the picture its stored FileName names.
    EXPECT_EQ(RunText(s, QStringLiteral("begin Tif1.Load; result := Tif1.FileName + ' ' + BoolToStr(Tif1.HasExif, True); end.")),
              picture + QStringLiteral(" False"));
}

TEST_F(FormItems, AListPropertyIndexedDirectlyReachesItsDefaultProperty)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    Add<TMemo>(*design, "Memo1");
    Add<TFormXMLDocument>(*design, "XMLDocument1");
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    TkvScripter& s = *loaded->Scripter;
    // Lines[1] is both written and read without naming Strings, and Lines.Strings[1] then reads
    // the same element, so "zwei" appears twice. The XML document's list is indexed the same way,
    // and its one line is replaced.
    EXPECT_EQ(RunText(s, QStringLiteral("begin Memo1.Lines.Add('one'); Memo1.Lines.Add('two'); Memo1.Lines[1] := 'zwei';\n"
                                        "XMLDocument1.XML.Add('<a/>'); XMLDocument1.XML[0] := '<b/>';\n"
                                        "result := Memo1.Lines[0] + ' ' + Memo1.Lines[1] + ' ' + Memo1.Lines.Strings[1] + ' ' +\n"
                                        "  XMLDocument1.XML[0]; end.")),
              QStringLiteral("one zwei zwei <b/>"));
    // Out of range is the list's error; a text property indexed for writing still refuses.
    EXPECT_TRUE(RunText(s, QStringLiteral("begin result := Memo1.Lines[5]; end.")).contains(QStringLiteral("out of bounds")));
    // Name is a text and not a list with a default property to fall back on, so assigning to one
    // of its characters is an error.
    EXPECT_TRUE(RunText(s, QStringLiteral("begin Memo1.Name[1] := 'x'; end.")).contains(QStringLiteral("takes no index")));
}

}  // namespace
}  // namespace brs::script::test
