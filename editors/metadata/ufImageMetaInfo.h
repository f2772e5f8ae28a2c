// TfraImageMetaInfo shows and edits the XMP of one image: a page per group of an editor schema (the
// properties the user wants to see, as input controls of the param editor handler) and "XMP Advanced" last,
// with the whole packet in the XMP tree. It reads the image's packet (or its ".xmp" side file), imports the
// EXIF and IPTC values when the image has none, and writes the packet back on request.
//
// The schema items are bound to properties of the frame's packet; the packet takes its definitions from
// XMPModel. Whoever puts another model in the place of XMPModel calls XMPModelReplaced before freeing the old
// one, so that every open frame binds its items again.
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>
#include <functional>

class QScrollArea;
class QTabWidget;

namespace brs {
class TImageItem;
class TMetaSchemaGroup;
class TMetaSchemaModel;
class TXMP;
}  // namespace brs

namespace brs::editors {

using macros::TMacroParam;
class TMacroParamEditorHandler;
class TfraXMPTree;

// A group page: the group it shows, the scroll box of its editors with the handler that made them, and whether
// it waits for a rebuild.
class TMetaGroupPage : public QWidget {
    Q_OBJECT

public:
    TMetaGroupPage(TMetaSchemaGroup* Group, QWidget* Parent) : QWidget(Parent), FGroup(Group) {}
    TMetaSchemaGroup* Group() const { return FGroup; }
    QScrollArea* Box = nullptr;
    TMacroParamEditorHandler* Editors = nullptr;
    bool NeedsRebuild = false;

private:
    TMetaSchemaGroup* FGroup;
};

class TfraImageMetaInfo : public QWidget {
    Q_OBJECT

public:
    // The changed param; none when the frame itself changed the packet (an import of EXIF and IPTC).
    using TChangeEvent = std::function<void(TMacroParam* Param)>;

    // Loads the schema with this class's LoadSchema; a subclass with its own calls it again when made.
    explicit TfraImageMetaInfo(QWidget* Parent = nullptr);
    ~TfraImageMetaInfo() override;

    TMetaSchemaModel* MetaSchema() const { return FMetaSchema; }
    TXMP* XMP() const { return FXMP; }
    // The frame's own record: the host assigns the image to show into it.
    TImageItem* ImageItem() const { return FImageItem; }
    // The editors' settings and change event; each page lays out its editors with a handler of its own that
    // takes them over.
    TMacroParamEditorHandler* Handler() const { return FHandler; }

    // "default.kvxmpes" beside the program, or the default groups when it is missing or cannot be read.
    virtual void LoadSchema();
    // Links every schema item to its property in the packet (taken in from XMPModel) and applies the item's
    // caption, description and read-only flag to it.
    virtual void BindSchemaItems();

    // Reads the record's packet (EXIF and IPTC imported when it has none), binds the items and rebuilds the
    // pages. What the read raises reaches the caller, the pages rebuilt over what was read. With KeepEdits
    // the properties changed since the last read stay as they were changed, over what is read (a file that
    // another window wrote meanwhile); true when there were such changes.
    bool LoadImage(bool KeepEdits = false);
    // Writes the packet to the record's XMP file; that file's name, or empty when nothing was written.
    QString SaveXMP();
    // A page per group, in order, then "XMP Advanced"; the active page stays active when it still exists.
    void RebuildPages();
    // Lays out the editors of the page's group (nothing for a page without a group).
    void FillGroupPage(QWidget* Page);
    // The active page changed: a page waiting for a rebuild is filled, "XMP Advanced" is refreshed.
    void PageControl1Change(int Index);
    // Frees the editors of every group page and marks them for a rebuild when next shown.
    void InvalidatePages();
    // Every editor reloads from its param.
    void RefreshEditors();
    void SetOnChange(TChangeEvent Event);
    // The XMP tree's edit and delete events.
    void AfterTreeEdit(TMacroParam* Param);
    void AfterTreeDelete(TMacroParam* Param);
    // XMPModel was replaced: every open frame binds its items again and shows the new model in its tree.
    static void XMPModelReplaced();

    QTabWidget* PageControl1;
    QWidget* tsAdvanced;
    TfraXMPTree* fraXMPTree;

protected:
    TChangeEvent OnChange;

private:
    // The editors of every group page freed and the items unbound, before the packet they point into changes.
    void DropEditors();
    void FreeEditors(TMetaGroupPage* Page);
    void Rebind();

    TMetaSchemaModel* FMetaSchema;
    TXMP* FXMP;
    TImageItem* FImageItem;
    TMacroParamEditorHandler* FHandler;
};

}  // namespace brs::editors
