// What ties the components of a designed form together: a control's popup menu and the image lists of menus
// and item views, stored by name and resolved once the whole form is read; radio menu items and their groups;
// the pictures an image list keeps.
#include "ScriptTestSupport.h"

#include "scripting/forms/FormStream.h"
#include "scripting/forms/SSEventSaver.h"

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

namespace brs::script::test {
namespace {

using brs::test::TBytes;

class FormReferences : public ScriptFormTest {};

// A record without children: class, name, the properties given, the end of its properties and children.
QByteArray Record(const char* cls, const char* name, const QByteArray& props = {})
{
    TBytes b;
    b.Short(QString::fromLatin1(cls)).Short(QString::fromLatin1(name));
    b.B += props;
    return b.Byte(vaNull).Byte(vaNull).B;
}

QByteArray Ref(const char* prop, const char* name) { return TBytes().PropIdent(QString::fromLatin1(prop), QString::fromLatin1(name)).B; }

QByteArray Png(QColor colour, QSize size = {16, 16})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Le32(quint32 value)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return b;
}

// The stored pictures of an image list: the count, then each picture's length and PNG file.
QByteArray Pictures(const std::vector<QByteArray>& pngs)
{
    QByteArray out = Le32(quint32(pngs.size()));
    for (const QByteArray& png : pngs) out += Le32(quint32(png.size())) + png;
    return out;
}

QByteArray PicturesProp(const QByteArray& data)
{
    TBytes b;
    b.Name(QStringLiteral("Pictures"));
    Binary(b, data);
    return b.B;
}

TEST_F(FormReferences, ReferencesAreStoredByNameAndMayNameComponentsStoredLater)
{
    // The button and the menu name components that come after them in the stream.
    TBytes b = FormStart();
    b.B += Record("TMainMenu", "MainMenu1", Ref("Images", "ImageList1"));
    b.B += Record("TImageList", "ImageList1");
    b.B += Record("TButton", "Button1", Ref("PopupMenu", "PopupMenu1"));
    b.B += Record("TPopupMenu", "PopupMenu1");
    b.Byte(vaNull);
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->FormStream = b.B;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    design->LoadFromScriptItem(item.get());
    auto* button = Find<TButton>(*design, "Button1");
    auto* popup = Find<TPopupMenu>(*design, "PopupMenu1");
    auto* menu = Find<TMainMenu>(*design, "MainMenu1");
    ASSERT_TRUE(button && popup && menu);
    EXPECT_EQ(button->PopupMenu(), popup);
    EXPECT_EQ(menu->Images(), Find<TImageList>(*design, "ImageList1"));
    // Written again, each reference is the plain name, whatever the form is called.
    design->SetName(QStringLiteral("Form1"));
    const QByteArray written = WriteForm(*design);
    EXPECT_TRUE(written.contains(Ref("PopupMenu", "PopupMenu1") + QByteArray(2, char(vaNull))));
    EXPECT_TRUE(written.contains(Record("TMainMenu", "MainMenu1", Ref("Images", "ImageList1"))));
    EXPECT_FALSE(written.contains("Form1.")) << written.toHex(' ').toStdString();

    // Scripts read and set the reference; a freed menu leaves none behind.
    TkvScripter& s = *design->Scripter;
    EXPECT_EQ(RunText(s, QStringLiteral("begin result := Button1.PopupMenu.Name; Button1.PopupMenu := nil;\n"
                                        "result := result + BoolToStr(Button1.PopupMenu = nil, True); Button1.PopupMenu := PopupMenu1; end.")),
              QStringLiteral("PopupMenu1True"));
    EXPECT_EQ(button->PopupMenu(), popup);
    delete popup;
    EXPECT_EQ(button->PopupMenu(), nullptr);
    EXPECT_FALSE(WriteForm(*design).contains("PopupMenu"));
}

TEST_F(FormReferences, AReferenceToNoComponentOrToOneOfAnotherClassFailsTheLoad)
{
    const struct {
        QByteArray Records;
        const char* Message;
    } cases[] = {
        {Record("TButton", "Button1", Ref("PopupMenu", "PopupMenu9")),
         "Error reading Button1.PopupMenu: the component PopupMenu9 does not exist"},
        {Record("TButton", "Button1", Ref("PopupMenu", "Memo1")) + Record("TMemo", "Memo1"),
         "Error reading Button1.PopupMenu: Memo1 is not a TPopupMenu"},
        {Record("TMemo", "Memo1") + Record("TButton", "Button1", Ref("PopupMenu", "Memo1")),
         "Error reading Button1.PopupMenu: Invalid property value"},
        {Record("TButton", "Button1", Ref("PopupMenu", "Other.PopupMenu1")) + Record("TPopupMenu", "PopupMenu1"),
         "Error reading Button1.PopupMenu: the component Other.PopupMenu1 does not exist"},
    };
    for (const auto& c : cases) {
        TBytes b = FormStart();
        b.B += c.Records;
        b.Byte(vaNull);
        EXPECT_EQ(ReadFormError(b.B).toStdString(), c.Message);
    }
    // The item keeps its form when the load fails.
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    item->FormStream = FormStart().B + Record("TButton", "Button1", Ref("PopupMenu", "Nothing1")) + QByteArray(1, char(vaNull));
    const QByteArray before = item->FormStream;
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    EXPECT_THROW(design->LoadFromScriptItem(item.get()), Exception);
    EXPECT_EQ(item->FormStream, before);
}

// Answers the next popup menu that opens: records its captions, then triggers the one given (or closes it).
// The timer that waits for it.
QTimer* AnswerPopup(QStringList& captions, int trigger)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &captions, trigger] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        timer->stop();
        timer->deleteLater();
        for (QAction* a : menu->actions()) captions << a->text();
        if (trigger >= 0) menu->actions()[trigger]->trigger();
        menu->close();
    });
    timer->start();
    return timer;
}

TEST_F(FormReferences, ARightClickShowsTheControlsPopupMenuInRunModeOnly)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* popup = Add<TPopupMenu>(*design, "PopupMenu1");
    auto* copy = Add<TMenuItem>(*design, "Copy1");
    copy->Caption = QStringLiteral("Copy");
    popup->Items()->Add(copy);
    Add<TMemo>(*design, "Memo1")->SetPopupMenu(popup);
    design->EventSaver->SetBinding(QStringLiteral("Copy1"), QStringLiteral("OnClick"), QStringLiteral("CopyClick"));
    design->Scripter->SetSourceText(QStringLiteral("procedure CopyClick(Sender: TObject); begin Memo1.Lines.Add('copied'); end;\nbegin end."));
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    auto* memo = Find<TMemo>(*loaded, "Memo1");
    ASSERT_TRUE(memo);
    ASSERT_EQ(memo->PopupMenu(), Find<TPopupMenu>(*loaded, "PopupMenu1"));
    loaded->Scripter->Compile();
    loaded->EventSaver->BindEvents();
    ASSERT_TRUE(Find<TMenuItem>(*loaded, "Copy1")->OnClick);
    const auto rightClick = [&] {
        // The click reaches the memo's viewport, as a real one does.
        QWidget* w = static_cast<QAbstractScrollArea*>(memo->Widget())->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &event);
    };

    // Designing, the click selects and no menu opens (a menu that did would be answered and recorded).
    QStringList designCaptions;
    loaded->FormDesigner->SetActive(true);
    QTimer* designTimer = AnswerPopup(designCaptions, -1);
    rightClick();
    QTest::qWait(30);
    EXPECT_TRUE(designCaptions.isEmpty());
    delete designTimer;
    loaded->FormDesigner->SetActive(false);
    QStringList captions;
    CloseModalWhenShown([&] {
        AnswerPopup(captions, 0);
        rightClick();
    });
    loaded->ShowModal();
    EXPECT_EQ(captions, QStringList{QStringLiteral("Copy")});
    EXPECT_EQ(memo->Lines()->List(), QStringList{QStringLiteral("copied")});
}

TEST_F(FormReferences, RadioItemsOfAGroupUncheckEachOtherInTheirListOnly)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* menu = Add<TMainMenu>(*design, "MainMenu1");
    auto* view = Add<TMenuItem>(*design, "View1");
    menu->Items()->Add(view);
    // Small1, Large1 and Sub1's Inner1 are radio items of group 1, Sorted1 of group 2; Plain1 is in group 1
    // but no radio item.
    const struct {
        const char* Name;
        TMenuItem* Parent;
        bool Radio;
        int Group;
        bool AutoCheck;
    } items[] = {{"Small1", view, true, 1, true}, {"Large1", view, true, 1, false}, {"Sorted1", view, true, 2, true},
                 {"Plain1", view, false, 1, true}, {"Sub1", view, false, 0, false}, {"Inner1", nullptr, true, 1, false}};
    for (const auto& i : items) {
        auto* m = Add<TMenuItem>(*design, i.Name);
        m->Caption = QString::fromLatin1(i.Name);
        m->SetRadioItem(i.Radio);
        m->SetGroupIndex(uint8_t(i.Group));
        m->AutoCheck = i.AutoCheck;
        (i.Parent ? i.Parent : Find<TMenuItem>(*design, "Sub1"))->Add(m);
    }
    for (const char* name : {"Large1", "Sorted1", "Plain1", "Inner1"}) Find<TMenuItem>(*design, name)->SetChecked(true);
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    const auto checked = [&] {
        QString s;
        for (const char* name : {"Small1", "Large1", "Sorted1", "Plain1", "Inner1"}) s += Find<TMenuItem>(*loaded, name)->Checked() ? '1' : '0';
        return s;
    };
    // Stored and read back with the marks as they were.
    EXPECT_EQ(checked(), QStringLiteral("01111"));
    EXPECT_TRUE(Find<TMenuItem>(*loaded, "Small1")->AutoCheck);
    EXPECT_EQ(Find<TMenuItem>(*loaded, "Sorted1")->GroupIndex(), 2);

    // A click on an auto-checking radio item checks it (and again leaves it checked); a plain auto-checking
    // item turns over; without AutoCheck the click changes nothing.
    auto* small = Find<TMenuItem>(*loaded, "Small1");
    small->Click();
    EXPECT_EQ(checked(), QStringLiteral("10111"));
    small->Click();
    EXPECT_EQ(checked(), QStringLiteral("10111"));
    Find<TMenuItem>(*loaded, "Plain1")->Click();
    EXPECT_EQ(checked(), QStringLiteral("10101"));
    Find<TMenuItem>(*loaded, "Large1")->Click();
    EXPECT_EQ(checked(), QStringLiteral("10101"));
    // Scripts check through the property; making a checked item a radio item of the group takes the check.
    EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral("begin Large1.Checked := True; Plain1.Checked := True; Plain1.RadioItem := True;\n"
                                                        "result := BoolToStr(Large1.Checked, True); end.")),
              QStringLiteral("False"));
    EXPECT_EQ(checked(), QStringLiteral("00111"));

    // The menu shows radio items as one exclusive group per group index.
    QMenu shown;
    view->Populate(shown);
    const auto actions = shown.actions();
    ASSERT_EQ(actions.size(), 5);
    ASSERT_TRUE(actions[0]->actionGroup() && actions[1]->actionGroup() && actions[2]->actionGroup());
    EXPECT_EQ(actions[0]->actionGroup(), actions[1]->actionGroup());
    EXPECT_NE(actions[0]->actionGroup(), actions[2]->actionGroup());
    EXPECT_TRUE(actions[0]->isCheckable());
    EXPECT_TRUE(actions[3]->isChecked());
}

TEST_F(FormReferences, ImageListsKeepTheirPicturesAndADamagedListFailsTheLoadWithItsReason)
{
    const QByteArray red = Png(Qt::red), blue = Png(Qt::blue);
    TBytes b = FormStart();
    b.B += Record("TImageList", "ImageList1", PicturesProp(Pictures({red, blue})));
    b.Byte(vaNull);
    TOwnedPtr<TForm> form(NewObject<TForm>(nullptr));
    ReadForm(b.B, *form);
    auto* list = Find<TImageList>(*form, "ImageList1");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Image(1).pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_TRUE(list->Image(2).isNull());
    // Written again in the same layout: the count, then each length and PNG file.
    const QByteArray written = WriteForm(*form);
    const qsizetype at = written.indexOf("\x08Pictures");
    ASSERT_GE(at, 0);
    QByteArray data = written.mid(at + 9 + 5);
    ASSERT_EQ(qFromLittleEndian<quint32>(data.constData()), 2u);
    const quint32 first = qFromLittleEndian<quint32>(data.constData() + 4);
    EXPECT_TRUE(data.mid(8, 8) == QByteArray("\x89PNG\r\n\x1a\n"));
    TOwnedPtr<TForm> again(NewObject<TForm>(nullptr));
    ReadForm(written, *again);
    EXPECT_EQ(Find<TImageList>(*again, "ImageList1")->Image(0).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_GT(first, 8u);

    const struct {
        QByteArray Data;
        const char* Reason;
    } cases[] = {
        {QByteArray("\x01\0", 2), "the count is missing"},
        {Le32(5000), "5000 pictures (at most 4096)"},
        {Le32(2) + Le32(quint32(red.size())) + red, "the length of picture 1 is missing"},
        {Le32(1) + Le32(quint32(red.size()) + 1) + red, "picture 0 runs past the end"},
        {Pictures({red, QByteArray("GIF89a\1\0\1\0\0\0\0;", 13)}), "picture 1 is no PNG image"},
        {Pictures({Png(Qt::green, {1025, 1})}), "picture 0 is larger than 1024 pixels"},
        {Pictures({red.left(red.size() - 12)}), "picture 0 does not decode"},
        {Pictures({red}) + "x", "1 bytes follow the last picture"},
        // libpng would take memory for the chunk's claim before reading it.
        {Pictures({red.left(red.size() - 12) + QByteArray::fromHex("70000000") + "tEXtComment" + QByteArray(4, '\0') + red.right(12)}),
         "picture 0: PNG data damaged: chunk \"tEXt\" at "},
        {Pictures(std::vector<QByteArray>(17, Png(Qt::green, {1024, 1024}))), "the pictures up to 16 have more than 16777216 pixels"},
    };
    for (const auto& c : cases) {
        TBytes d = FormStart();
        d.B += Record("TImageList", "ImageList1", PicturesProp(c.Data));
        d.Byte(vaNull);
        const QString error = ReadFormError(d.B);
        const QString expected = QStringLiteral("Error reading ImageList1.Pictures: The pictures of ImageList1 are damaged: ") +
                                 QString::fromLatin1(c.Reason);
        EXPECT_TRUE(error.startsWith(expected)) << error.toStdString();
    }

    // Scripts add the picture of an image (scaled into the list's size), count and delete.
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    Add<TImageList>(*design, "ImageList1");
    Add<TImage>(*design, "Image1")->Picture()->LoadFromFile(WriteTestFile(Data.filePath(QStringLiteral("wide.png")), Png(Qt::green, {32, 8})));
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);
    EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral("begin result := IntToStr(ImageList1.Add(Image1.Picture)) + IntToStr(ImageList1.Add(Image1.Picture));\n"
                                                        "ImageList1.Delete(0); result := result + IntToStr(ImageList1.Count); end.")),
              QStringLiteral("011"));
    const QImage fitted = Find<TImageList>(*loaded, "ImageList1")->Image(0);
    EXPECT_EQ(fitted.size(), QSize(16, 16));
    EXPECT_EQ(fitted.pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(fitted.pixelColor(8, 1).alpha(), 0);
    EXPECT_TRUE(RunText(*loaded->Scripter, QStringLiteral("ImageList1.Delete(3)")).contains(QStringLiteral("out of bounds")));
}

TEST_F(FormReferences, MenuItemsTreeNodesAndListItemsShowThePicturesTheirIndexesName)
{
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
    auto* images = Add<TImageList>(*design, "ImageList1");
    images->AddImage(QImage::fromData(Png(Qt::red)));
    images->AddImage(QImage::fromData(Png(Qt::blue)));
    auto* popup = Add<TPopupMenu>(*design, "PopupMenu1");
    popup->SetImages(images);
    for (const auto& [name, index] : {std::pair{"Red1", 0}, std::pair{"Blue1", 1}, std::pair{"None1", 7}}) {
        auto* m = Add<TMenuItem>(*design, name);
        m->ImageIndex = index;
        popup->Items()->Add(m);
    }
    auto* tree = Add<TTreeView>(*design, "TreeView1");
    tree->SetImages(images);
    tree->SetStateImages(images);
    TTreeNode* node = tree->Items()->Add(nullptr, QStringLiteral("root"));
    node->ImageIndex = 1;
    node->SelectedIndex = 0;
    node->StateIndex = 0;
    tree->Items()->Add(nullptr, QStringLiteral("plain"));
    auto* list = Add<TListView>(*design, "ListView1");
    list->SetLargeImages(images);
    list->Items()->Add()->ImageIndex = 1;
    list->Items()->Items(0)->StateIndex = 5;
    TOwnedPtr<TScriptDesign> loaded = Reloaded(*design, *item);

    QMenu shown;
    Find<TPopupMenu>(*loaded, "PopupMenu1")->Items()->Populate(shown);
    ASSERT_EQ(shown.actions().size(), 3);
    EXPECT_EQ(shown.actions()[1]->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_TRUE(shown.actions()[2]->icon().isNull());

    auto* tree2 = Find<TTreeView>(*loaded, "TreeView1");
    TTreeNode* root = tree2->Items()->Item(0);
    EXPECT_EQ(std::tuple(root->ImageIndex, root->SelectedIndex, root->StateIndex), std::tuple(1, 0, 0));
    tree2->SyncWidget();
    auto* tw = static_cast<QTreeWidget*>(tree2->Widget());
    // The state picture, then the picture: red beside blue; selected, red beside red.
    const QIcon icon = tw->topLevelItem(0)->icon(0);
    const QImage normal = icon.pixmap(QSize(32, 16)).toImage();
    EXPECT_EQ(normal.size(), QSize(32, 16));
    EXPECT_EQ(normal.pixelColor(4, 8), QColor(Qt::red));
    EXPECT_EQ(normal.pixelColor(24, 8), QColor(Qt::blue));
    EXPECT_EQ(icon.pixmap(QSize(32, 16), QIcon::Selected).toImage().pixelColor(24, 8), QColor(Qt::red));
    EXPECT_TRUE(tw->topLevelItem(1)->icon(0).isNull());

    auto* list2 = Find<TListView>(*loaded, "ListView1");
    EXPECT_EQ(list2->Items()->Items(0)->StateIndex, 5);
    list2->SyncWidget();
    auto* lw = static_cast<QTreeWidget*>(list2->Widget());
    EXPECT_EQ(lw->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // The small style shows the small pictures, of which there are none; a script's change shows at once.
    list2->SetViewStyle(vsList);
    EXPECT_TRUE(lw->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(RunText(*loaded->Scripter, QStringLiteral("begin ListView1.SmallImages := ImageList1; TreeView1.Items.Item[0].Text := 'x'; end.")),
              QString());
    list2->SyncWidget();
    EXPECT_FALSE(lw->topLevelItem(0)->icon(0).isNull());
    // A freed list leaves the views without pictures.
    delete Find<TImageList>(*loaded, "ImageList1");
    tree2->SyncWidget();
    list2->SyncWidget();
    EXPECT_TRUE(tw->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(lw->topLevelItem(0)->icon(0).isNull());
}

}  // namespace
}  // namespace brs::script::test
