// No GoogleTest here: the fuzz target links this file alone.
#include "ParamEditorsFuzzBody.h"

#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/PublicTypes.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_ImageItem.h"

#include <QComboBox>
#include <QFile>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdlib>

namespace brs::sample {

using namespace macros;
using editors::TMacroParamEditorHandler;

namespace {

int FireChanges(TMacroParamEditorHandler& Handler, QWidget* Area)
{
    int fired = 0;
    for (QWidget* control : Area->findChildren<QWidget*>()) {
        if (!TMacroParamEditorHandler::ParamOf(control)) continue;
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (combo->count() > 0) combo->setCurrentIndex(combo->count() - 1);
            Handler.EditorSelect(combo);
        }
        Handler.EditorChange(control);
        ++fired;
    }
    return fired;
}

int LayOut(const TMacroParams* Params, bool ShowAlternatives)
{
    QScrollArea box;
    box.resize(500, 400);
    TMacroParamEditorHandler handler;
    handler.SetTargetComponent(&box);
    handler.ShowAlternatives = ShowAlternatives;
    int edits = 0;
    handler.OnEdited = [&edits](TMacroParam*) { ++edits; };
    // Layouts of pathological trees stay bounded: the first params are enough to reach every control kind.
    // A group's page shows its sub-params, as the value frame and the properties pages lay them out.
    for (int i = 0; Params && i < std::min(Params->Count(), 64); ++i) {
        TMacroParam* param = Params->Items(i);
        const TMacroParams* subs = param->ParamType == ptGroup ? param->SubParamsIfAny() : nullptr;
        if (!subs) handler.CreateEditor(param);
        for (int j = 0; subs && j < std::min(subs->Count(), 64); ++j) handler.CreateEditor(subs->Items(j));
    }
    handler.RefreshEditors();
    if (edits != 0) abort();  // a refresh reports no change
    const int controls = box.widget() ? FireChanges(handler, box.widget()) : 0;
    handler.Reset();
    if (box.widget() && !box.widget()->findChildren<QWidget*>().isEmpty()) abort();
    return controls;
}

int AsModelFile(QByteArrayView Input, bool Compressed)
{
    TOwnedPtr<TMacroParamModel> model(NewObject<TMacroParamModel>());
    model->MaxStreamSize = 1 << 20;
    TModelStream stream;
    stream.write(Input.data(), Input.size());
    stream.seek(0);
    try {
        model->FromStream(stream, Compressed);
    } catch (const Exception&) {
        return 0;  // a damaged file lays out nothing
    }
    return LayOut(model->Params(), Compressed);
}

struct TXMPUnit {
    QTemporaryDir Data, Installed;
    TXMPUnit() { InitializeXMPUnit(Data.path(), Installed.path()); }
};

// The bytes as the side file of a RAW-named picture, read by the meta-info frame: every group page filled, the
// XMP tree shown, and the packet saved back over the side file (a scratch copy).
int ThroughMetaInfo(QByteArrayView Input)
{
    static QTemporaryDir dir;
    const QString side = dir.filePath(QStringLiteral("shot.xmp"));
    {
        QFile f(side);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        f.write(Input.data(), Input.size());
    }
    editors::TfraImageMetaInfo frame;
    frame.resize(500, 400);
    frame.ImageItem()->FileName = dir.filePath(QStringLiteral("shot.arw"));
    try {
        frame.LoadImage();
    } catch (const Exception&) {
        return 0;  // a packet the reader refuses reaches the host as an error
    }
    int controls = 0;
    for (int i = 0; i < frame.PageControl1->count(); ++i) {
        frame.PageControl1->setCurrentIndex(i);
        controls += frame.PageControl1->widget(i)->findChildren<QWidget*>().size();
    }
    frame.RefreshEditors();
    const QString saved = frame.SaveXMP();
    if (!saved.isEmpty() && saved != side) abort();  // the packet goes nowhere but its side file
    return controls;
}

int AsXMPFile(QByteArrayView Input)
{
    if (!XMPModel) static TXMPUnit unit;
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fuzz.xmp"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        f.write(Input.data(), Input.size());
    }
    TXMP x(true);
    x.LoadFromFile(file);
    // Alternatives as a "..." button and their first editor, and as an array editor.
    return LayOut(x.XMPDesign()->Params(), false) + LayOut(x.XMPDesign()->Params(), true) + ThroughMetaInfo(Input);
}

}  // namespace

int ExerciseParamEditorsInput(QByteArrayView Input)
{
    // Questions a param asks (an element for a param that is no array) answer without a window.
    static TScriptedMessageDialogs dialogs;
    static TMessageDialogsScope scope(&dialogs);
    int controls = AsXMPFile(Input);
    for (bool compressed : {false, true}) controls += AsModelFile(Input, compressed);
    return controls;
}

}  // namespace brs::sample
