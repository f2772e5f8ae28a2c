// What the tests of the scripter, stored scripts and designed forms share: a fixture with its own data folder
// (the user's ScriptLibs), message and file dialogs answered without windows, closing a modal form once it
// shows, and a form with a control of each palette class.
#pragma once

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "ScriptRun.h"
#include "metadata/tests/StreamBytes.h"
#include "scripting/forms/FormStream.h"
#include "scripting/forms/PaletteControls.h"
#include "scripting/uScripting.h"
#include "scripting/ukvScripter.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace brs::script::test {

class ScriptFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Data.isValid());
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", FOldData); }
    QTemporaryDir Data;
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
    TScriptedFileDialogs Files;
    TFileDialogsScope FilesScope{&Files};

private:
    QByteArray FOldData;
};

// Once a modal window shows: runs whileShown, then closes the window (when it is still open).
inline void CloseModalWhenShown(std::function<void()> whileShown)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, whileShown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        whileShown();
        if (dialog == QApplication::activeModalWidget() && dialog->isVisible()) dialog->reject();
    });
    timer->start();
}

// Values of the component stream assembled by hand: the identity every object writes, and binary values.
inline void Identity(brs::test::TBytes& b, const QString& path, const QString& guid, const QString& state)
{
    b.PropText(path + QStringLiteral("GUID"), guid).PropIdent(path + QStringLiteral("State"), state);
}

inline void Binary(brs::test::TBytes& b, const QByteArray& bytes)
{
    const auto n = static_cast<uint32_t>(bytes.size());
    b.Byte(vaBinary).Byte(int(n & 0xFF)).Byte(int((n >> 8) & 0xFF)).Byte(int((n >> 16) & 0xFF)).Byte(int(n >> 24));
    b.B.append(bytes);
}

// A component of the surface, named, on the parent given (the surface itself without one).
template <class T>
inline T* Add(TScriptDesign& design, const char* name, TWinControl* parent = nullptr)
{
    T* c = NewObject<T>(&design);
    c->SetName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent ? parent : &design);
    return c;
}

// A design surface loaded from what another surface saved.
inline TOwnedPtr<TScriptDesign> Reloaded(TScriptDesign& design, TScriptItem& item)
{
    design.SaveToScriptItem(&item);
    TOwnedPtr<TScriptDesign> loaded(NewObject<TScriptDesign>(nullptr));
    loaded->LoadFromScriptItem(&item);
    return loaded;
}

// RunScriptText, with the program's own errors (raised outside the engine) as script errors.
inline QString RunText(TatPascalScripter& s, const QString& source)
{
    try {
        return RunScriptText(s, source);
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

// Writes a file of the test; its name.
inline QString WriteTestFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

// The component of that name the owner owns, as T (null when none or of another class).
template <class T>
T* Find(TComponent& owner, const char* name)
{
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (owner.Component(i)->Name() == QLatin1String(name)) return dynamic_cast<T*>(owner.Component(i));
    return nullptr;
}

// The start of a form stream with its scripter, to which tests add their records (and the form's end).
inline brs::test::TBytes FormStart()
{
    brs::test::TBytes b;
    b.B = "TPF0";
    b.Short(QStringLiteral("TScriptDesign")).Short(QString()).Byte(vaNull);
    b.Short(QStringLiteral("TkvScripter")).Short(QStringLiteral("Scripter")).Byte(vaNull).Byte(vaNull);
    return b;
}

// The message of the error that reading the form stream into a new form raises; "no error" when it reads.
inline QString ReadFormError(const QByteArray& stream)
{
    TOwnedPtr<TForm> form(NewObject<TForm>(nullptr));
    try {
        ReadForm(stream, *form);
        return QStringLiteral("no error");
    } catch (const Exception& e) {
        return e.Message();
    }
}

// A form stream with one child record of the class, assembled by hand.
inline QByteArray FormWithChild(const QString& className, const QString& name)
{
    brs::test::TBytes b = FormStart();
    b.Short(className).Short(name).Byte(vaNull).Byte(vaNull);
    b.Byte(vaNull);
    return b.B;
}

}  // namespace brs::script::test

namespace brs::script::test {

// One component of every class of the palette pages given (by their names), placed in rows on the surface;
// radio groups, lists and combo boxes get two items.
inline void AddPaletteClasses(TScriptDesign& design, const QStringList& pages)
{
    int x = 8, y = 8, rowHeight = 0;
    for (const TPaletPage& page : PalettePages()) {
        if (!pages.contains(page.PageName)) continue;
        for (const QString& cls : page.Classes) {
            TComponent* c = FindFormClass(cls)->Create(&design);
            c->SetName(design.NewComponentName(cls));
            auto* control = dynamic_cast<TControl*>(c);
            if (!control) continue;
            control->SetParent(&design);
            if (auto* items = dynamic_cast<TItemsControl*>(control)) {
                items->Items()->SetList({QStringLiteral("First"), QStringLiteral("Second")});
                items->SetItemIndex(0);
            }
            const int w = std::max(control->Width(), 120);
            const int h = std::max(control->Height(), 28);
            if (x + w > 620) {
                x = 8;
                y += rowHeight + 8;
                rowHeight = 0;
            }
            control->SetBounds(x, y, w, h);
            if (control->Caption().isEmpty() && !dynamic_cast<TPanel*>(control)) control->SetCaption(c->Name());
            x += w + 8;
            rowHeight = std::max(rowHeight, h);
        }
    }
    design.SetBounds(0, 0, 640, y + rowHeight + 16);
}

}  // namespace brs::script::test
