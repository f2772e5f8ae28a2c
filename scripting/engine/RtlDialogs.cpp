// The library Dialogs: ShowMessage, MessageDlg with its type, button and result constants, InputQuery
// and InputBox; and FileCtrl's SelectDirectory. All go through the foundation's dialog services (tests
// and unattended work answer them without a window).
#include "PascalScripter.h"
#include "RuntimeTable.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"

namespace brs::script {
namespace {

// A set of buttons from the script's array of button ordinals (or a single ordinal).
TMsgDlgButtons Buttons(const Variant& value)
{
    TMsgDlgButtons set;
    const auto add = [&set](const Variant& v) {
        const int64_t b = v.ToInt64();
        if (b >= mbYes && b <= mbHelp) set.Include(static_cast<TMsgDlgBtn>(b));
    };
    if (value.IsArray()) {
        for (const Variant& v : value.ArrayItems()) add(v);
    } else {
        add(value);
    }
    return set;
}

TMsgDlgType DlgType(const Variant& value)
{
    const int64_t t = value.ToInt64();
    return t >= mtWarning && t <= mtCustom ? static_cast<TMsgDlgType>(t) : mtCustom;
}

// After a dialog: the run's time limit may have closed it (then the run ends), or the user's Stop come.
template <class T>
T Answered(TatCall& c, T answer)
{
    c.Scripter().Breathe();
    return answer;
}

Variant MessageDlgFn(TatCall& c)
{
    return Answered(c, MessageDlg(S(c, 0), DlgType(c.Arg(1)), Buttons(c.Arg(2)), Has(c, 3) ? I(c, 3) : 0));
}

Variant InputQueryFn(TatCall& c)
{
    QString value = S(c, 2);
    const bool ok = Answered(c, InputQuery(S(c, 0), S(c, 1), value));
    c.ArgRef(2) = value;
    return ok;
}

Variant InputBoxFn(TatCall& c) { return Answered(c, InputBox(S(c, 0), S(c, 1), S(c, 2))); }

std::vector<Variant> ButtonArray(std::initializer_list<TMsgDlgBtn> buttons)
{
    std::vector<Variant> items;
    for (TMsgDlgBtn b : buttons) items.emplace_back(static_cast<int>(b));
    return items;
}

// The names of an enumeration as constants of their ordinals.
template <class E>
void AddEnumConstants(TatLibrary& lib)
{
    const QStringList& names = BrsTypeInfo(static_cast<E*>(nullptr)).EnumNames;
    for (int i = 0; i < names.size(); ++i) lib.AddConstant(names[i], i);
}

}  // namespace

void InstallDialogs(TatLibrary& lib)
{
    DefineFunctions(lib, {
        {"MessageDlg", 4, 1, MessageDlgFn},
        {"InputBox", 3, 0, InputBoxFn},
    });
    lib.DefineMethod(QStringLiteral("InputQuery"), 3, true, [](TatCall& c) { c.Result = InputQueryFn(c); }).ByRef({2});
    DefineProcedures(lib, {
        {"ShowMessage", 1, {}, [](TatCall& c) {
             ShowMessage(S(c, 0));
             c.Scripter().Breathe();
         }},
    });
    AddEnumConstants<TMsgDlgType>(lib);
    AddEnumConstants<TMsgDlgBtn>(lib);
    const struct {
        const char* Name;
        int Value;
    } results[] = {{"mrNone", mrNone},   {"mrOk", mrOk},       {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
                   {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes},     {"mrNo", mrNo},
                   {"mrAll", mrAll},     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};
    for (const auto& r : results) lib.AddConstant(QString::fromLatin1(r.Name), r.Value);
    lib.AddConstant(QStringLiteral("mbYesNo"), Variant::Array(ButtonArray({mbYes, mbNo})));
    lib.AddConstant(QStringLiteral("mbYesNoCancel"), Variant::Array(ButtonArray({mbYes, mbNo, mbCancel})));
    lib.AddConstant(QStringLiteral("mbOKCancel"), Variant::Array(ButtonArray({mbOK, mbCancel})));
    lib.AddConstant(QStringLiteral("mbAbortRetryIgnore"), Variant::Array(ButtonArray({mbAbort, mbRetry, mbIgnore})));
}

// SelectDirectory(Caption, Root, var Directory): true and the folder chosen in Directory when the user
// confirmed one.
void InstallFileCtrl(TatLibrary& lib)
{
    lib.DefineMethod(QStringLiteral("SelectDirectory"), 3, true, [](TatCall& c) {
        TFolderDialogRequest request;
        request.Caption = S(c, 0);
        request.Root = S(c, 1).isEmpty() ? QString::fromLatin1(RootDesktop) : S(c, 1);
        request.Folder = S(c, 2);
        const bool chosen = FileDialogs().SelectFolder(request) && !request.Folder.isEmpty();
        if (chosen)
            c.ArgRef(2) = request.Folder;
        c.Result = chosen;
    }).ByRef({2});
}

}  // namespace brs::script
