/*
 * Prepares what a form's script can see and loads its source. The constructor hooks
 * RegisterFormObjects into OnBeforeCompile, so controls and components that appeared since the
 * last compile are picked up by the next one. Loaded is the separate step after streaming: it
 * defines classes, constants and the form object, then replaces the source text if ScriptFile
 * names an acceptable file. Both registration paths end in RegisterObject, whose FRegistered set
 * is kept for the scripter's whole life.
 */
#include "FormScript.h"

#include "scripting/ScriptBinding.h"
#include "scripting/forms/MetaDataControls.h"
#include "scripting/forms/ScriptControls.h"
#include "scripting/ukvScripter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brs::script {

BRS_PUBLISHED(TatPascalFormScripter,
    prop("ScriptFile", &Self::ScriptFile),
    prop("ScriptLanguage", &Self::ScriptLanguage, &Self::SetScriptLanguage).Default(slPascal))

TatPascalFormScripter::TatPascalFormScripter(TComponent* AOwner) : TComponent(AOwner)
{
    if (AOwner && !dynamic_cast<TForm*>(AOwner)) throw Exception(QStringLiteral("Control parent must be a form!"));
    // The lambda holds a bare this, which is fine because the scripter itself owns the callback.
    OnBeforeCompile = [this] { RegisterFormObjects(); };
}

TatPascalFormScripter::~TatPascalFormScripter() = default;

const std::vector<std::pair<const char*, int32_t>>& ScriptColorConstants()
{
    // Built once, on the first call, and shared by reference afterwards.
    static const std::vector<std::pair<const char*, int32_t>> colours = [] {
        std::vector<std::pair<const char*, int32_t>> list;
        const char* system[] = {"clScrollBar", "clBackground", "clActiveCaption", "clInactiveCaption", "clMenu",
                                "clWindow", "clWindowFrame", "clMenuText", "clWindowText", "clCaptionText",
                                "clActiveBorder", "clInactiveBorder", "clAppWorkSpace", "clHighlight",
                                "clHighlightText", "clBtnFace", "clBtnShadow", "clGrayText", "clBtnText",
                                "clInactiveCaptionText", "clBtnHighlight", "cl3DDkShadow", "cl3DLight", "clInfoText",
                                "clInfoBk"};
        // The position in the array is the colour's index, so the order of the names must not
        // change: clWindow is the sixth name and gets 0xFF000005. The cast to int32_t makes these
        // values negative.
        for (int i = 0; i < 25; ++i) list.emplace_back(system[i], static_cast<int32_t>(0xFF000000U + uint32_t(i)));
        // Red sits in the low byte and blue in the high one, so clRed is 0x0000FF and clBlue is
        // 0xFF0000.
        const std::pair<const char*, int32_t> fixed[] = {
            {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
            {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clLtGray", 0xC0C0C0},
            {"clDkGray", 0x808080}, {"clWhite", 0xFFFFFF}, {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000}};
        list.insert(list.end(), std::begin(fixed), std::end(fixed));
        return list;
    }();
    return colours;
}

namespace {

// The file ScriptFile names, when it lies inside the user's script library folder; empty otherwise.
QString ScriptLibraryFile(const QString& name)
{
    const QString libs = QFileInfo(UserScriptLibsDir()).canonicalFilePath();
    const QFileInfo info(QDir::isAbsolutePath(name) ? name : libs + QLatin1Char('/') + name);
    // The canonical path has links and ".." resolved, and is empty for a file that does not exist.
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !info.isFile()) return {};
    // The slash ending the prefix keeps a sibling folder such as "ScriptLibs2" from matching
    // "ScriptLibs".
    return path.startsWith(libs + QLatin1Char('/')) ? path : QString();
}

}  // namespace

void TatPascalFormScripter::Loaded()
{
    // Set first, so WasLoaded is true even when the script file is refused or cannot be read.
    FLoaded = true;
    TatScriptClass& winControl = DefineClass(QStringLiteral("TWinControl"), nullptr, &TWinControl::StaticClass());
    winControl.DefineMethod(QStringLiteral("ControlCount"), 0, true, [](TatCall& c) {
        c.Result = binding::Self<TWinControl>(c).ControlCount();
    });
    winControl.DefineMethod(QStringLiteral("Controls"), 1, true, [](TatCall& c) {
        c.Result = Variant(static_cast<TPersistent*>(binding::Self<TWinControl>(c).Controls(c.Arg(0).ToInt())));
    });
    TatScriptClass& font = DefineClass(QStringLiteral("TFont"), nullptr, &TFont::StaticClass());
    const std::pair<const char*, TFontStyle> setters[] = {{"SetBold", fsBold}, {"SetItalic", fsItalic}, {"SetUnderline", fsUnderline}};
    // The init-capture is needed because a structured binding cannot be captured directly before
    // C++20.
    for (const auto& [name, style] : setters)
        font.DefineMethod(QString::fromLatin1(name), 1, false, [style = style](TatCall& c) {
            TFont* f = &binding::Self<TFont>(c);
            if (auto* controlFont = dynamic_cast<TControlFont*>(f)) controlFont->SetStyleFlag(style, c.Arg(0).ToBool());
            else if (c.Arg(0).ToBool()) f->Style.Include(style);
            else f->Style.Exclude(style);
        });
    AddLibrary(QStringLiteral("Classes"));
    if (Owner()) AddObject(QStringLiteral("Form"), Owner());
    for (const auto& [name, value] : ScriptColorConstants()) AddConstant(QString::fromLatin1(name), value);
    // Without a file name the source text stays as it is.
    if (ScriptFile.isEmpty()) return;
    const QString file = ScriptLibraryFile(ScriptFile);
    if (file.isEmpty()) {
        qCWarning(lcScriptForms) << "Script file" << ScriptFile << "ignored: not a file of the script library folder";
        return;
    }
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) SetSourceText(QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')));
    else qCWarning(lcScriptForms) << "Script file" << file << "cannot be read:" << f.errorString();
}

void TatPascalFormScripter::RegisterObject(TComponent& component)
{
    // A control on the form is usually reached twice, through the control tree and through the
    // owner's component list. The second insert fails and ends the call here, as it does on later
    // compiles.
    if (!FRegistered.insert(&component).second) return;
    if (!component.Name().isEmpty()) AddObject(component.Name(), ScriptObjectOf(component));
}

void TatPascalFormScripter::RegisterControls(TWinControl& parent)
{
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* child = parent.Controls(i);
        RegisterObject(*child);
        // The child is registered before its own children; the parent passed in is never
        // registered here.
        if (auto* win = dynamic_cast<TWinControl*>(child); win && win->ControlCount() > 0) RegisterControls(*win);
    }
}

void TatPascalFormScripter::RegisterFormObjects()
{
    TComponent* owner = Owner();
    if (!owner) return;
    if (auto* win = dynamic_cast<TWinControl*>(owner)) RegisterControls(*win);
    // Catches what the control tree does not hold, such as components that are not controls.
    for (int i = 0; i < owner->ComponentCount(); ++i) RegisterObject(*owner->Component(i));
}

}  // namespace brs::script
