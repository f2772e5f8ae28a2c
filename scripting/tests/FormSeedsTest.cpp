// The fuzz target's seed forms: the forms these tests save load again whole. With BRS_WRITE_FORM_SEEDS set to
// a folder, the test writes them there (to refresh scripting/fuzz/form-corpus).
#include "ScriptTestSupport.h"

#include "scripting/forms/MetaDataControls.h"
#include "scripting/forms/SSEventSaver.h"
#include "model/uWallSched_Files.h"

#include <QDir>
#include <QFile>

namespace brs::script::test {
namespace {

// Each form is built in a scope of its own, so a design and its components are gone before the
// next one starts. The list feeds both halves of the test below: a form added, dropped or renamed
// here needs the same change in the committed folder, since file count, names and bytes are
// compared.
std::vector<std::pair<QString, QByteArray>> SavedForms()
{
    std::vector<std::pair<QString, QByteArray>> forms;
    // The item is a throwaway carrier. Its stream is copied into the list before the item is
    // released, and the design can be changed or freed afterwards without touching the saved
    // bytes.
    const auto save = [&](const QString& name, TScriptDesign& design) {
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        design.SaveToScriptItem(item.get());
        forms.emplace_back(name, item->FormStream);
    };
    {
        // These bytes come straight from InitializeTemplate and not from a design, so the reload
        // and save in the test also check that a design writes the template back byte for byte.
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->InitializeTemplate();
        forms.emplace_back(QStringLiteral("template.form"), item->FormStream);
    }
    {
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        AddPaletteClasses(*design, {QStringLiteral("Standard"), QStringLiteral("Additional"), QStringLiteral("Win32"),
                                    QStringLiteral("Dialogs"), QStringLiteral("Meta Data")});
        design->SetCaption(QStringLiteral("Every class"));
        // Component, event and handler are passed as plain texts, which puts an event entry into
        // the stream without a script that defines Button1Click.
        design->EventSaver->SetBinding(QStringLiteral("Button1"), QStringLiteral("OnClick"), QStringLiteral("Button1Click"));
        save(QStringLiteral("every-class.form"), *design);
    }
    {
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        auto* panel = NewObject<TPanel>(design.get());
        panel->SetName(QStringLiteral("Panel1"));
        panel->SetParent(design.get());
        // The design owns all three controls, while the parents form a chain: design, Panel1,
        // GroupBox1, Memo1. Ownership and nesting therefore differ, and the reload has to restore
        // both.
        auto* inner = NewObject<TGroupBox>(design.get());
        inner->SetName(QStringLiteral("GroupBox1"));
        inner->SetParent(panel);
        auto* memo = NewObject<TMemo>(design.get());
        memo->SetName(QStringLiteral("Memo1"));
        memo->SetParent(inner);
        // The second line holds a letter outside ASCII, so the stored text has to survive its
        // encoding as well.
        memo->Lines()->SetList({QStringLiteral("line one"), QStringLiteral("zwei \u00e4")});
        memo->Font()->SetStyle({fsBold, fsItalic});
        save(QStringLiteral("nested.form"), *design);
    }
    {
        // Menus, tree and list items, a picture and a metadata document.
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        auto* menu = NewObject<TMainMenu>(design.get());
        menu->SetName(QStringLiteral("MainMenu1"));
        auto* file = NewObject<TMenuItem>(design.get());
        file->SetName(QStringLiteral("File1"));
        file->Caption = QStringLiteral("&File");
        menu->Items()->Add(file);
        auto* open = NewObject<TMenuItem>(design.get());
        open->SetName(QStringLiteral("Open1"));
        open->Caption = QStringLiteral("&Open");
        open->ShortCut = 0x404F;
        file->Add(open);
        auto* tree = NewObject<TTreeView>(design.get());
        tree->SetName(QStringLiteral("TreeView1"));
        tree->SetParent(design.get());
        // The inner Add runs first and returns the node "root", which then becomes the parent of
        // "leaf".
        tree->Items()->AddChild(tree->Items()->Add(nullptr, QStringLiteral("root")), QStringLiteral("leaf"));
        auto* list = NewObject<TListView>(design.get());
        list->SetName(QStringLiteral("ListView1"));
        list->SetParent(design.get());
        list->SetViewStyle(vsReport);
        list->Columns()->Add()->Caption = QStringLiteral("Name");
        TListViewItem* row = list->Items()->Add();
        row->Caption = QStringLiteral("one");
        row->SubItems()->Add(QStringLiteral("1"));
        auto* image = NewObject<TImage>(design.get());
        image->SetName(QStringLiteral("Image1"));
        image->SetParent(design.get());
        // A 1x1 bitmap: file header, info header, one pixel.
        QByteArray bmp = QByteArray::fromHex("424d3a0000000000000036000000280000000100000001000000010018000000000004000000130b0000130b00000000000000000000");
        bmp += QByteArray::fromHex("0000ff00");
        // The picture data is a length byte 7 with the class name TBitmap, a four-byte
        // little-endian size, then the bitmap. 3a is 58: 54 header bytes plus one row of three
        // colour bytes and a padding byte. A change to the bitmap's length must be repeated in
        // this size.
        image->Picture()->SetData(QByteArray("\x07TBitmap") + QByteArray::fromHex("3a000000") + bmp);
        auto* tif = NewObject<TFormTif>(design.get());
        tif->SetName(QStringLiteral("Tif1"));
        save(QStringLiteral("items.form"), *design);
    }
    {
        // References between components (a popup menu, image lists), radio menu items and stored pictures.
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        auto* images = NewObject<TImageList>(design.get());
        images->SetName(QStringLiteral("ImageList1"));
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        images->AddImage(red);
        auto* popup = NewObject<TPopupMenu>(design.get());
        popup->SetName(QStringLiteral("PopupMenu1"));
        popup->SetImages(images);
        for (const char* name : {"Small1", "Large1"}) {
            auto* item = NewObject<TMenuItem>(design.get());
            item->SetName(QString::fromLatin1(name));
            item->SetRadioItem(true);
            item->SetGroupIndex(1);
            item->AutoCheck = true;
            item->ImageIndex = 0;
            popup->Items()->Add(item);
            // Checked is set last, when the item is already a radio item of group 1 and sits in
            // the popup beside its siblings. Small1 is checked first, then Large1.
            item->SetChecked(true);
        }
        auto* tree = NewObject<TTreeView>(design.get());
        tree->SetName(QStringLiteral("TreeView1"));
        tree->SetParent(design.get());
        tree->SetImages(images);
        tree->SetPopupMenu(popup);
        // Index 0 is the one image added above, as it is for the menu items.
        tree->Items()->Add(nullptr, QStringLiteral("root"))->StateIndex = 0;
        save(QStringLiteral("references.form"), *design);
    }
    return forms;
}

// The first loop loads every form into a new design and saves it again, expecting the same bytes.
// The second part compares the forms with the committed folder. When the target is that folder,
// the new files are already written and closed by then, so the same run checks them.
TEST(FormSeeds, TheSavedFormsLoadWhole)
{
    // The picture dialogs' default filter lists the formats registered: the program's own set, as the program
    // registers it at start, whatever an earlier test of this process registered.
    RegisterModelGraphicFormats();
    const QString target = qEnvironmentVariable("BRS_WRITE_FORM_SEEDS");
    const auto forms = SavedForms();
    for (const auto& [name, bytes] : forms) {
        if (!target.isEmpty()) {
            QFile f(QDir(target).filePath(name));
            // The folder must exist already, because opening a file does not create it; a failure
            // here ends the whole test.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
        item->FormStream = bytes;
        TOwnedPtr<TScriptDesign> design(NewObject<TScriptDesign>(nullptr));
        // A throw is recorded but does not stop the loop, so the comparison below and the
        // remaining forms still run.
        EXPECT_NO_THROW(design->LoadFromScriptItem(item.get())) << name.toStdString();
        TOwnedPtr<TScriptItem> again(NewObject<TScriptItem>(nullptr));
        design->SaveToScriptItem(again.get());
        // Spaced hex is compared instead of raw bytes so that a failure prints readable text.
        EXPECT_EQ(again->FormStream.toHex(' '), bytes.toHex(' ')) << name.toStdString();
    }
    // The committed seeds are these forms.
    const QDir seeds(QStringLiteral(BRS_FORM_SEEDS_DIR));
    // The count catches a stale extra file, which the loop below would not notice because it looks
    // up just the names it knows.
    EXPECT_EQ(seeds.entryList(QDir::Files).size(), static_cast<qsizetype>(forms.size()));
    for (const auto& [name, bytes] : forms) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll().toHex(' '), bytes.toHex(' ')) << name.toStdString();
    }
}

}  // namespace
}  // namespace brs::script::test
