/*
 * Shows an image's IPTC tags as a column of editors and writes them back to the file. SetImageItem
 * decides which file is used, LoadTags reads it into FTags and marks the default tags, and
 * BuildEditors makes an editor for each marked tag. Typing goes through EditorChanged into FTags,
 * which holds the values while editors are destroyed and rebuilt. RunIPTCEditor runs the dialog
 * around the frame and, on OK, writes the tags to the file first and maps them to the image item
 * after that.
 */
#include "ufIPTCEditor.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/TagDictionary.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_Options.h"
#include "ufIPTCSelection.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcIPTCEditor, "brs.editors.iptc")

constexpr int LongValue = 256;  // longer values get a memo

// The built-in list serves both as the default when nothing is stored and as the fallback when
// reading raises, so the editor opens in either case. Names are trimmed and blank ones dropped.
QStringList ReadDefaultTags()
{
    QString text = QLatin1String(IPTCDefaultValues);
    try {
        text = ReadFromRegistry(QLatin1String(IPTCSection), QLatin1String(IPTCDefaultValuesKey), text).ToString();
    } catch (const Exception& e) {
        qCWarning(lcIPTCEditor) << "The default IPTC tag selection cannot be read:" << e.Message();
    }
    QStringList names;
    for (const QString& name : FromCommaText(text))
        if (!name.trimmed().isEmpty()) names << name.trimmed();
    return names;
}

// The file has no write bit left: the editors only read it (whoever runs the program).
bool HasNoWriteBit(const QString& FileName)
{
    // The bits themselves are tested, since an administrator may be able to write a file that is
    // marked read-only. Mode 0444 has none of the three and counts as read-only; 0644 has the
    // owner's bit and does not.
    constexpr QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(QFileInfo(FileName).permissions() & writeBits);
}

// Tags with this value are shown disabled and are left out by EditedTags, so the marker text does
// not get into a file.
bool IsErrorValue(const QString& Value) { return Value == QLatin1String(IPTCErrorValue); }

}  // namespace

TfraIPTCEditor::TfraIPTCEditor(QWidget* Parent)
    : QWidget(Parent), FTags(NewObject<TIPTCTags>()), FOptions(NewObject<TOptions>(nullptr))
{
    setObjectName(QStringLiteral("fraIPTCEditor"));
    FDefaultTags = ReadDefaultTags();
    tbActions = NewControl<QToolBar>(this, "tbActions");
    tbActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actSelectTags = new QAction(QStringLiteral("&Select Tags"), this);
    actSelectTags->setObjectName(QStringLiteral("actSelectTags"));
    actSelectTags->setToolTip(QStringLiteral("select the tags to display..."));
    actStoreTagSelection = new QAction(QStringLiteral("Store &Tag Selection"), this);
    actStoreTagSelection->setObjectName(QStringLiteral("actStoreTagSelection"));
    actStoreTagSelection->setToolTip(
        QStringLiteral("store the current tag selection as your default IPTC tag selection..."));
    tbActions->addAction(actSelectTags);
    tbActions->addAction(actStoreTagSelection);
    sbEditors = NewControl<QScrollArea>(this, "sbEditors");
    // BuildEditors places the editors by coordinates and sizes the content itself, so the scroll
    // area must not resize it.
    sbEditors->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sbEditorsContent"));
    sbEditors->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbActions);
    layout->addWidget(sbEditors, 1);
    connect(actSelectTags, &QAction::triggered, this, &TfraIPTCEditor::SelectTags);
    connect(actStoreTagSelection, &QAction::triggered, this, &TfraIPTCEditor::StoreTagSelection);
    TranslateForm(this);
    UpdateActions();
}

TfraIPTCEditor::~TfraIPTCEditor()
{
    // The editors go first, while the tags their handlers refer to still exist.
    delete sbEditors;
    Free(FTags);
    Free(FOptions);
}

// Chooses the file but reads nothing; LoadTags has to follow. The file name stays empty unless the
// item allows metadata updates, its medium is loaded and the file exists, and with an empty name
// nothing is read or written later.
void TfraIPTCEditor::SetImageItem(TImageItem* Item)
{
    FImageItem = Item;
    FIPTCFileName.clear();
    FReadOnly = false;
    // An item without a file name keeps the tags already in the list; with no item, or one that
    // has a file name, they are dropped.
    if (!Item || !Item->FileName.isEmpty()) FTags->Clear();
    if (Item && Item->CanUpdateExif() && Item->MediumLoaded()) {
        const QString file = Item->ExifFileName();
        if (!file.isEmpty() && QFileInfo::exists(file)) FIPTCFileName = file;
    }
    FModified = false;
}

void TfraIPTCEditor::LoadTags()
{
    ClearEditors();
    // An item for which no file was found keeps its present tags. In the other cases the list is
    // emptied before reading, so nothing of an earlier load remains.
    if (!FImageItem || !FIPTCFileName.isEmpty()) {
        // The test can only turn read-only on; SetImageItem is what turns it off again.
        if (!FReadOnly && !FIPTCFileName.isEmpty() && QFileInfo::exists(FIPTCFileName))
            FReadOnly = HasNoWriteBit(FIPTCFileName);
        FTags->Clear();
    }
    if (FImageItem && !FIPTCFileName.isEmpty()) {
        try {
            FTags->ReadFromFile(FIPTCFileName, false);
        } catch (const Exception& e) {
            qCWarning(lcIPTCEditor) << "The IPTC of" << FIPTCFileName << "cannot be read:" << e.Message();
            // A read that fails halfway may have left some tags behind, so the list is emptied and
            // the editor opens without any.
            FTags->Clear();
        }
    }
    // Runs backwards because each tag found is moved to the front. With defaults A, B, C the moves
    // are C, then B, then A, which leaves A, B, C at the top. Names not in the list are skipped.
    for (int i = FDefaultTags.count() - 1; i >= 0; --i) {
        if (TIPTCTag* tag = FTags->FindTag(FDefaultTags[i])) {
            tag->SetMarked(true);
            tag->SetIndex(0);
        }
    }
    BuildEditors();
}

void TfraIPTCEditor::ClearEditors()
{
    // The editors and labels are deleted and both lists emptied together, so no loop over FEditors
    // meets a deleted widget.
    qDeleteAll(FEditors);
    qDeleteAll(FLabels);
    FEditors.clear();
    FLabels.clear();
}

void TfraIPTCEditor::BuildEditors()
{
    // The old value is kept and restored at the end, so a rebuild started during another update
    // does not end that update's protection.
    const bool wasUpdating = std::exchange(FUpdating, true);
    // isHidden tells whether the area was hidden explicitly. It is false even while the parent
    // window is not yet shown, so the area is shown again after a build that runs before the
    // dialog appears.
    const bool visible = !sbEditors->isHidden();
    sbEditors->hide();
    ClearEditors();
    QWidget* content = sbEditors->widget();
    // The 170 pixels cover the label column, which ends at 165, and a margin of 5. An area 560
    // wide gives editors of 390; one 250 wide would give 80 and is raised to 120, and the content
    // then scrolls sideways.
    const int width = std::max(sbEditors->width() - 170, 120);
    int top = 3;
    for (int i = 0; i < FTags->Count(); ++i) {
        TIPTCTag* tag = FTags->Items(i);
        if (!tag->Marked()) continue;
        QWidget* editor;
        // A limit of exactly 256 still gets a single line; 257 and more get a memo.
        if (tag->MaxLength > LongValue) {
            auto* memo = new QPlainTextEdit(content);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setPlainText(tag->IPTCTagValue);
            memo->setFixedHeight(80);
            // A memo has only textChanged, which fires for text set by code too, so EditorChanged
            // relies on FUpdating to tell the two apart. The line edit's textEdited fires for the
            // user's typing alone.
            connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { EditorChanged(memo); });
            editor = memo;
        } else {
            auto* edit = new QLineEdit(content);
            // This limit counts characters, while the tag's limit counts bytes, so it is only a
            // first bound and EditorChanged does the exact check. A maximum of 0 sets no bound.
            if (tag->MaxLength > 0) edit->setMaxLength(tag->MaxLength);
            edit->setText(tag->IPTCTagValue);
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditorChanged(edit); });
            editor = edit;
        }
        editor->setObjectName(QStringLiteral("edIPTC_%1").arg(tag->IPTCTagName));
        // The tag name is the link from an editor to its tag: handlers look the tag up by it and
        // keep no pointer to the tag.
        editor->setProperty("IPTCTag", tag->IPTCTagName);
        editor->setGeometry(165, top, width, editor->sizeHint().height());
        editor->setEnabled(!FReadOnly && !IsErrorValue(tag->IPTCTagValue));
        auto* label = new QLabel(tag->IPTCTagDescription.isEmpty() ? tag->IPTCTagName : tag->IPTCTagDescription,
                                 content);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setToolTip(label->text());
        // Centres the label on its editor: beside a memo of 80, a label 16 high starts 32 below
        // the top.
        label->setGeometry(8, top + (editor->height() - label->sizeHint().height()) / 2, 150,
                           label->sizeHint().height());
        FEditors << editor;
        FLabels << label;
        // Qt's bottom() is top plus height minus 1, so 1 is added to reach the real edge and 3 for
        // the gap. An editor at 3 with height 80 has its bottom at 82, and the next one starts at
        // 86.
        top = editor->geometry().bottom() + 1 + 3;
    }
    content->resize(width + 170, top);
    if (visible) sbEditors->show();
    FUpdating = wasUpdating;
    UpdateActions();
}

// Memo text is trimmed at both ends and line edit text is taken as it is; an editor of another
// kind gives an empty string.
QString TfraIPTCEditor::EditorText(QWidget* Editor)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Editor)) return memo->toPlainText().trimmed();
    if (auto* edit = qobject_cast<QLineEdit*>(Editor)) return edit->text();
    return QString();
}

// Setting a memo's text fires its change signal, so callers set FUpdating around this.
void TfraIPTCEditor::SetEditorText(QWidget* Editor, const QString& Text)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Editor)) memo->setPlainText(Text);
    if (auto* edit = qobject_cast<QLineEdit*>(Editor)) edit->setText(Text);
}

// Finds only tags that have an editor now; an unmarked tag gives null. Case is ignored in the
// name.
QWidget* TfraIPTCEditor::EditorOf(const QString& TagName) const
{
    for (QWidget* editor : FEditors)
        if (editor->property("IPTCTag").toString().compare(TagName, Qt::CaseInsensitive) == 0) return editor;
    return nullptr;
}

void TfraIPTCEditor::EditorChanged(QWidget* Editor)
{
    // Text set by code ends here; only what the user types goes on into the tags.
    if (FUpdating) return;
    const QString name = Editor->property("IPTCTag").toString();
    QString text = EditorText(Editor);
    // A dataset's length counts bytes (UTF-8 beyond ASCII): a longer text is cut at a character boundary
    // where the user types, and the editor says so.
    TTagEntry entry;
    if (FindIPTCTagEntryByName(name, entry) && entry.MaxLength > 0 && entry.Number != 20 && entry.Number != 25) {
        const QByteArray bytes = text.toUtf8();
        if (bytes.size() > entry.MaxLength) {
            // With a limit of 33, twenty letters é take 40 bytes. Each needs two, so the cut
            // leaves sixteen letters in 32 bytes and no half character.
            text = QString::fromUtf8(Utf8Within(bytes, entry.MaxLength));
            // Keeps the shortened text from coming back into this method as a new change.
            FUpdating = true;
            SetEditorText(Editor, text);
            FUpdating = false;
            const QString note = TranslateText(QStringLiteral("IPTC keeps at most %1 bytes here; the text was cut."))
                                     .arg(entry.MaxLength);
            Editor->setToolTip(note);
            QToolTip::showText(Editor->mapToGlobal(QPoint(0, Editor->height())), note, Editor);
        }
    }
    FTags->UpdateIPTCValue(name, text);
    // Datasets mapped to the same field follow: their editors show the new value.
    FUpdating = true;
    for (QWidget* editor : FEditors) {
        if (editor == Editor) continue;
        TIPTCTag* tag = FTags->FindTag(editor->property("IPTCTag").toString());
        // Only editors whose text differs are rewritten, so the others keep their cursor and undo
        // history.
        if (tag && EditorText(editor) != tag->IPTCTagValue) SetEditorText(editor, tag->IPTCTagValue);
    }
    FUpdating = false;
    FModified = true;
    if (OnTagChanged) OnTagChanged(FTags->FindTag(name));
}

void TfraIPTCEditor::ApplySelection(const QStringList& Names)
{
    // All marks are cleared first, so a tag missing from Names loses its editor; its value stays
    // in FTags.
    for (int i = 0; i < FTags->Count(); ++i) FTags->Items(i)->SetMarked(false);
    int at = 0;
    for (const QString& name : Names) {
        TIPTCTag* tag = FTags->FindTag(name);
        if (!tag) continue;
        // The position advances only for names that are found. For A, X, B with X unknown, A goes
        // to 0 and B to 1, with no gap.
        tag->SetIndex(at++);
        tag->SetMarked(true);
    }
    BuildEditors();
}

void TfraIPTCEditor::SelectTags()
{
    QStringList marked;
    for (int i = 0; i < FTags->Count(); ++i)
        if (FTags->Items(i)->Marked()) marked << FTags->Items(i)->IPTCTagName;
    QStringList chosen;
    // The marked tags are offered as the preselection in their present order; a cancel leaves both
    // marks and editors as they are.
    if (AskIPTCTags(this, marked, chosen)) ApplySelection(chosen);
}

void TfraIPTCEditor::StoreTagSelection()
{
    if (Ask(TranslateText(
            QStringLiteral("Are you sure to store the current tag selection as your default future tag selection?")),
            {mbYes, mbNo}) != mrYes)
        return;
    QStringList names;
    for (int i = 0; i < FTags->Count(); ++i) {
        TIPTCTag* tag = FTags->Items(i);
        // A tag that occurs several times in the list is stored once, whatever the case of its
        // name.
        if (tag->Marked() && !names.contains(tag->IPTCTagName, Qt::CaseInsensitive)) names << tag->IPTCTagName;
    }
    // Used by the next LoadTags; the editors on screen do not change. The registry value is
    // written in the comma form that ReadDefaultTags reads.
    FDefaultTags = names;
    WriteToRegistry(QLatin1String(IPTCSection), QLatin1String(IPTCDefaultValuesKey), ToCommaText(names));
}

void TfraIPTCEditor::UpdateActions()
{
    actSelectTags->setEnabled(FTags->Count() > 0);
    bool anyMarked = false;
    for (int i = 0; i < FTags->Count() && !anyMarked; ++i) anyMarked = FTags->Items(i)->Marked();
    actStoreTagSelection->setEnabled(anyMarked);
}

// Includes tags that are not marked, so values without an editor are written along with the edited
// ones.
void TfraIPTCEditor::EditedTags(TIPTCTags* Target) const
{
    Target->Clear();
    for (int i = 0; i < FTags->Count(); ++i) {
        TIPTCTag* tag = FTags->Items(i);
        if (IsErrorValue(tag->IPTCTagValue)) continue;
        TIPTCTag* copy = Target->Add();
        copy->Assign(tag);
        copy->MaxLength = tag->MaxLength;
    }
}

TdlgIPTCEditor::TdlgIPTCEditor(QWidget* Owner) : TSettingsDialog(Owner, "dlgIPTCEditor", "IPTC Editor")
{
    fraIPTCEditor = new TfraIPTCEditor(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraIPTCEditor, 1);
    layout->addWidget(Buttons());
    resize(560, 420);
    FinishCreate();
}

void TdlgIPTCEditor::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Loading again then would throw away what the user has typed.
    if (!Event->spontaneous()) fraIPTCEditor->LoadTags();
}

// True only when the file was written and the item updated. No item, a cancel, no usable file, a
// read-only file and a failed write all give false.
bool RunIPTCEditor(QWidget* Owner, TImageItem* Item, const TOptions* Options)
{
    if (!Item) return false;
    std::unique_ptr<TdlgIPTCEditor> dialog(NewForm<TdlgIPTCEditor>(Owner));
    // Without options the frame keeps the ones it created itself.
    if (Options) dialog->Options()->Assign(const_cast<TOptions*>(Options));
    dialog->SetImageItem(Item);
    if (dialog->exec() != mrOk) return false;
    TfraIPTCEditor* frame = dialog->fraIPTCEditor;
    if (frame->IPTCFileName().isEmpty() || frame->ReadOnly()) return false;
    TOwnedPtr<TIPTCTags> tags(NewObject<TIPTCTags>());
    frame->EditedTags(tags.get());
    // A write can fail by returning false or by raising; both are shown to the user and leave the
    // item unchanged.
    try {
        if (!tags->WriteToFile(frame->IPTCFileName())) {
            MessageDlg(TranslateText(QStringLiteral("The IPTC of \"%1\" could not be written."))
                           .arg(QDir::toNativeSeparators(frame->IPTCFileName())),
                       mtError, {mbOK});
            return false;
        }
    } catch (const Exception& e) {
        MessageDlg(TranslateText(QStringLiteral("The IPTC of \"%1\" could not be written: %2"))
                       .arg(QDir::toNativeSeparators(frame->IPTCFileName()), e.Message()),
                   mtError, {mbOK});
        return false;
    }
    // Done only after the write has succeeded, so the item does not take on values that the file
    // lacks.
    Item->MapFromIPTC(tags.get(), false);
    return true;
}

}  // namespace brs::editors
