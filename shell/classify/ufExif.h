// TfraExif: the EXIF metadata of one image as two lists (every tag, and a short summary) with the embedded
// EXIF thumbnail below, and the metadata commands: copy, export as text, remove the EXIF block, rebuild or
// remove the EXIF thumbnail, save all metadata to a side file and load it back, and the in-place edits of
// four fields (user comment, the two capture dates, orientation), drawn bold where the user may write.
// Settings (section "Exif"): the page on show, both lists' first column widths and whether the thumbnail
// panel is collapsed, read when made and written back when freed.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace brs {

class TImageItem;
class TStrings;
class TOpenDialog;
class TSaveDialog;
class TdlgSelectDate;

class TfraExif : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* Section = "Exif";

    explicit TfraExif(QWidget* Parent = nullptr);
    ~TfraExif() override;

    // The image shown (not owned; the host's own record), written directly by the host.
    TImageItem* ImageItem = nullptr;

    // Re-reads the image's tags and thumbnail into the lists; read errors leave them as far as filled.
    void RefreshExif();
    // A line "name = value" as a row of List; "QVOWav" and "QVOThumb" are passed over.
    static void AddExifLine(QTreeWidget* List, const QString& Line);
    // Whether a row of that name is edited in place now (the user's write right, the image's update flag).
    bool IsEditableRow(const QString& Name) const;
    // The enabling rules of the eight commands.
    void alExifUpdate();
    // Double click on a row of List: the edit of the selected row.
    void EditRow(QTreeWidget* List);
    bool CanUpdate() const { return FCanUpdate; }
    bool HasExif() const { return FHasExif; }
    bool ThumbCollapsed() const;
    void SetThumbCollapsed(bool Value);

    // Runs the date dialog modally (tests set it; unset: exec()).
    std::function<int(TdlgSelectDate*)> ExecSelectDate;
    // Called after a row's edit was written into the image file (its other views read it again).
    std::function<void()> OnFieldWritten;

    QTabWidget* PageControl1;
    QWidget* tsFullExif;
    QWidget* tsSummary;
    QTreeWidget* lvExif;
    QTreeWidget* lvSummary;
    QToolBar* tbFull;
    QToolBar* tbSummary;
    QWidget* pnlThumb;
    QToolButton* pnlThumbCaption;
    QLabel* imgThumb;
    QToolButton* pbMenu;
    QMenu* pmThumb;
    TSaveDialog* SaveDialog1;
    TSaveDialog* SaveDialogExif;
    TOpenDialog* OpenDialogExif;

    QAction* actCopySummary;
    QAction* actCopyFull;
    QAction* actExportExif;
    QAction* actRemoveExif;
    QAction* actCreateExifThumb;
    QAction* actRemoveThumbnail;
    QAction* actSaveExif;
    QAction* actLoadExif;

    void actCopySummaryExecute();
    void actCopyFullExecute();
    void actExportExifExecute();
    void actRemoveExifExecute();
    void actCreateExifThumbExecute();
    void actRemoveThumbnailExecute();
    void actSaveExifExecute();
    void actLoadExifExecute();

private:
    void BuildComponents();
    // List's rows set to Lines ("name = value", null: none), striped and the editable ones bold; rows kept
    // take the new texts in place.
    void FillRows(QTreeWidget* List, const TStrings* Lines);
    static bool IsEditableName(const QString& Name);
    void CopyRows(QTreeWidget* List);
    static QStringList RowLines(QTreeWidget* List);
    static bool MayWriteImages();

    TOwnedPtr<TSaveDialog> FSaveDialog1, FSaveDialogExif;
    TOwnedPtr<TOpenDialog> FOpenDialogExif;
    bool FCanUpdate = false;
    bool FHasExif = false;
    // How FillRows last styled a list's rows.
    struct TRowLooks {
        qint64 PaletteKey = -1;
        QFont Font;
        QList<bool> Bold;
    };
    TRowLooks FExifLooks, FSummaryLooks;
};

}  // namespace brs
