// The collection viewer's commands: the table of its actions (name, caption, hint and the shortcuts they
// carry from the start) and UpdateActions, the one decision of which commands are enabled, visible and
// checked, which shortcuts they carry and what the select command is called. The decision is a pure function
// of the viewer's state, so that every row can be checked without a window.
//
// The viewer's action table (captions, hints, fixed shortcuts) and UpdateActions, the pure decision from
// TViewerState to each command's enabled, visible and checked state, shortcuts and caption.
#pragma once

#include "model/uWallSched_Collections.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace brs {

// One command of the viewer as it is made: its name, caption and hint (untranslated) and its fixed shortcuts
// in the portable text form ("Ctrl+T"; a second one after a ";").
struct TViewerActionDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Shortcuts;
};
// Every command of the viewer, in the order of its action list.
const std::vector<TViewerActionDef>& ViewerActionDefs();
// The fixed shortcuts of a definition.
QList<QKeySequence> FixedShortcuts(const TViewerActionDef& Def);

// What the decision looks at.
struct TViewerState {
    bool S = false;         // a collection is shown
    int N = 0;              // its images
    bool HasSubCollections = false;
    int M = 0;              // marked images (the frame gives 1 for any: no decision counts them)
    int MS = 0;             // marked sub-collections (likewise)
    bool Vis = false;       // the viewer is visible
    bool Foc = false;       // the list has the keyboard focus
    bool Ed = false;        // a caption is being edited
    bool FI = false;        // the focused item shows an image
    bool FC = false;        // the focused item shows a sub-collection
    bool FocusedMarked = false;  // the focused image is marked
    bool Cat = false;       // a catalogue is attached
    bool CatHasItems = false;    // the catalogue holds at least one item
    // The catalogue object the shown collection stands for is a label other than the unlabelled marker, or a
    // category other than the automatic-catalogue root.
    bool CatTargetAllowed = false;
    bool FromCat = false;
    bool FromDisk = false;
    bool Up = false;        // the shown collection has a parent
    bool ModelAttached = false;
    bool ClassifyAvailable = true;
    bool ImgR = false, ImgW = false, ImgD = false;  // the current user's image rights
    bool CatW = false, CatD = false;                // and catalogue rights
    bool ClipboardHasPaste = false;  // a bitmap, or a text that begins with "object TImageModel"
    bool IPTCTagSelection = false;   // the IPTC export's tag selection is installed
    TViewStyle ViewStyle = vsIcon;
    TCollectionSort LastSort = csNone;
    // The hooks the host assigned.
    bool OnMailImages = false, OnPrintImages = false, OnPublishImages = false, OnOpenImageRequest = false,
         OnOpenCollectionRequest = false, OnOpenCatalogTree = false, OnCreateCollection = false, OnCommand = false;
    // The commands that have a handler: a command without one is never enabled.
    QSet<QString> Handlers;
};

// What the decision says of one command. Unset parts keep what the action has.
struct TActionState {
    bool Enabled = false;
    bool Visible = true;
    std::optional<bool> Checked;
    std::optional<QList<QKeySequence>> Shortcuts;
    std::optional<QString> Caption;  // untranslated
};
using TActionStates = QHash<QString, TActionState>;

// The state of every command the decision covers (the others keep their state), by action name.
TActionStates UpdateActions(const TViewerState& State);

}  // namespace brs
