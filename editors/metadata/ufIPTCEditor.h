// TfraIPTCEditor shows one edit field per selected IPTC tag of an image file: the file's IPTC datasets read
// into a tag list, the user's default selection first, a line edit (or a memo for long values) per marked
// tag. TdlgIPTCEditor ("IPTC Editor") hosts it; the caller writes the tags into the file on OK.
//
// A value that could not be read comes as "error": its editor is disabled and the tag is left out of
// EditedTags, so that OK never writes the word over a damaged dataset.
#pragma once

#include "editors/uSettingsDialog.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

namespace brs {
class TIPTCTag;
class TIPTCTags;
class TImageItem;
class TOptions;
}  // namespace brs

namespace brs::editors {

// The settings value of the default tag selection, and its value on a fresh installation.
inline const char IPTCSection[] = "IPTC";
inline const char IPTCDefaultValuesKey[] = "DefaultValues";
inline const char IPTCDefaultValues[] = "ObjectName,ByLine,Copyright,Contact,ImageType";
// The value a tag that could not be read shows.
inline const char IPTCErrorValue[] = "error";

class TfraIPTCEditor : public QWidget {
    Q_OBJECT

public:
    explicit TfraIPTCEditor(QWidget* Parent = nullptr);
    ~TfraIPTCEditor() override;

    TImageItem* ImageItem() const { return FImageItem; }
    // Clears the tags; the IPTC file is the record's metadata file when it can be updated in place, its
    // medium is present and the file exists.
    void SetImageItem(TImageItem* Item);
    TIPTCTags* Tags() const { return FTags; }
    TOptions* Options() const { return FOptions; }
    const QString& IPTCFileName() const { return FIPTCFileName; }
    bool ReadOnly() const { return FReadOnly; }
    bool Modified() const { return FModified; }
    const QStringList& DefaultTags() const { return FDefaultTags; }

    // Reads the file's IPTC into the tags, the default selection first and marked, and builds the editors.
    void LoadTags();
    void BuildEditors();
    // The selection dialog on the marked tags; on OK the chosen ones marked in their order.
    void SelectTags();
    // Applies a chosen selection (what SelectTags does after OK).
    void ApplySelection(const QStringList& Names);
    // After the question: the marked tags become the default selection.
    void StoreTagSelection();
    void UpdateActions();
    // A copy of the tags without those that could not be read (their value is the error word): what is
    // written back.
    void EditedTags(TIPTCTags* Target) const;

    // The generated editors, in order, with the tag each edits (tests).
    QList<QWidget*> Editors() const { return FEditors; }
    QWidget* EditorOf(const QString& TagName) const;

    std::function<void(TIPTCTag* Tag)> OnTagChanged;

    QToolBar* tbActions;
    QAction* actSelectTags;
    QAction* actStoreTagSelection;
    QScrollArea* sbEditors;

private:
    void EditorChanged(QWidget* Editor);
    static QString EditorText(QWidget* Editor);
    static void SetEditorText(QWidget* Editor, const QString& Text);
    void ClearEditors();

    TImageItem* FImageItem = nullptr;
    TIPTCTags* FTags;
    TOptions* FOptions;
    QString FIPTCFileName;
    bool FReadOnly = false;
    bool FModified = false;
    bool FUpdating = false;
    QStringList FDefaultTags;
    QList<QWidget*> FEditors;
    QList<QLabel*> FLabels;
};

class TdlgIPTCEditor : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgIPTCEditor(QWidget* Owner = nullptr);

    void SetImageItem(TImageItem* Item) { fraIPTCEditor->SetImageItem(Item); }
    TIPTCTags* Tags() const { return fraIPTCEditor->Tags(); }
    TOptions* Options() const { return fraIPTCEditor->Options(); }

    TfraIPTCEditor* fraIPTCEditor;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The editor run modally for Item: on OK the readable tags are written into the image's metadata file and the
// record's mapped fields taken from them. True when something was written; a failed write is shown.
bool RunIPTCEditor(QWidget* Owner, TImageItem* Item, const TOptions* Options);

}  // namespace brs::editors
