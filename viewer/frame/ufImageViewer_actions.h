// The image viewer frame's commands: the table of its actions (name, caption, hint, fixed shortcuts and
// category) and UpdateImageViewerActions, the one decision of which commands are enabled and visible, which
// shortcuts they carry while the view has the focus and what the undo and redo hints say. The decision is a
// pure function of the frame's state, so that every row can be checked without a window.
#pragma once

#include "model/uWallSched_Effects.h"
#include "shell/ufCollectionViewer_actions.h"

#include <QSet>
#include <QString>
#include <vector>

namespace brs {

// One command of the frame: its definition (name, caption, hint, fixed shortcuts) and its category.
struct TImageViewerActionDef {
    TViewerActionDef Def;
    const char* Category;
};
// The action lists the frame's commands belong to.
enum class TImageViewerActionList { Image, Effects, Annotations };
// Every command of the frame with the list it belongs to, in the order of the lists.
struct TImageViewerActionRow {
    TImageViewerActionDef Action;
    TImageViewerActionList List;
};
const std::vector<TImageViewerActionRow>& ImageViewerActionDefs();

// One effect command: its action, caption, the effect kind it applies, its fixed shortcut and its category.
struct TImageViewerEffectRow {
    const char* Name;
    const char* Caption;
    TEffect Kind;
    const char* Shortcut;
    const char* Category;
};
// The effect commands that apply one effect of AllEffects (Change Canvas Size, Caption Titles and
// Watermarks prepare theirs first).
const std::vector<TImageViewerEffectRow>& ImageViewerEffectRows();
// The crop-to-ratio commands: action, caption and the ratio's width and height parts.
struct TCropToRatioRow {
    const char* Name;
    const char* Caption;
    int A, B;
};
const std::vector<TCropToRatioRow>& CropToRatioRows();

// The name of the pseudo-row that decides whether the caption bar shows.
inline constexpr const char* CaptionBarRow = "pnlFullImageCaption";

// What the decision looks at.
struct TImageViewerState {
    bool Image = false;          // an image is shown
    bool Focused = false;        // the view has the focus, or the frame is in full screen
    bool FrameFocused = false;   // the frame itself has the focus
    bool FullScreen = false;
    bool Visible = false;        // the frame is visible
    bool Read = false, Write = false, Delete = false;  // the current user's image rights
    bool Catalog = false;        // a catalogue is set
    bool CanUndo = false, CanRedo = false;
    QString UndoHint, RedoHint;  // the processor's hints of the next undo and redo step
    bool Selection = false;      // a rubber-band selection exists
    bool ClipboardHasPicture = false;
    bool InCollection = false;   // the image belongs to a collection
    int Index = -1, Count = 0;   // its index there and the collection's count
    bool IsRaw = false;
    bool HasWave = false;
    bool MediumPresent = false;
    bool ReadOnly = false;       // the image file is read-only
    bool AnnotationTool = false; // the annotation mouse tool is active
    bool FitToPage = true;       // the view's zoom mode is zmFitToPage
    // The hooks the host assigned.
    bool OnMailImages = false, OnPrintImages = false, OnCommand = false, OnCloseRequest = false;
    // The commands that have a handler: a command without one is never enabled.
    QSet<QString> Handlers;
};

// What the decision says of one command: the collection viewer's answer and a hint (translated) where the
// command's hint follows the state.
struct TImageViewerActionState : TActionState {
    std::optional<QString> Hint;
};
using TImageViewerActionStates = QHash<QString, TImageViewerActionState>;

// The state of every command of the frame (and of the caption bar's row), by action name.
TImageViewerActionStates UpdateImageViewerActions(const TImageViewerState& State);

}  // namespace brs
