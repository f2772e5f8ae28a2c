// TfraIPTCSelection splits the offered IPTC tags of the IPTC tag table into selected and unselected ones: two
// sorted, multi-select lists of display names with the table index attached, and the moves between them.
// TdlgIPTCTagSelection ("Select IPTC Tags...") hosts it with OK and Cancel: the caller adds the names to
// preselect to SelectedTags, shows the dialog and reads SelectedTags after OK.
#pragma once

#include "editors/uSettingsDialog.h"

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace brs::editors {

// The IPTC table rows the user may choose: the rows but the record version, the program's own sound and
// thumbnail datasets and the rows without a display name. Index: the row's place in the table.
struct TOfferedIPTCTag {
    int Index = 0;
    QString Name;
    QString Caption;
    int MaxLength = 0;
};
QList<TOfferedIPTCTag> OfferedIPTCTags();

class TfraIPTCSelection : public QWidget {
    Q_OBJECT

public:
    explicit TfraIPTCSelection(QWidget* Parent = nullptr);

    // Tag names, in order.
    QStringList SelectedTags;

    // Both lists filled from SelectedTags and the table.
    void FillLists();
    // The selected entries of the unselected list moved to the selected one (and back).
    void SelectTags();
    void DeselectTags();
    void SelectAll();
    void DeselectAll();
    // SelectedTags from the selected list, in list order.
    void RebuildSelected();
    void UpdateButtons();

    QListWidget* lbSelected;
    QListWidget* lbUnselected;
    QPushButton* pbSelect;
    QPushButton* pbDeselect;
    QPushButton* pbSelectAll;
    QPushButton* pbDeselectAll;

private:
    void Move(QListWidget* From, QListWidget* To);
};

class TdlgIPTCTagSelection : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgIPTCTagSelection(QWidget* Owner = nullptr);
    QStringList& GetSelectedTags() { return fraIPTCSelection->SelectedTags; }

    TfraIPTCSelection* fraIPTCSelection;

protected:
    void showEvent(QShowEvent* Event) override;
    void OkBtnClick() override;
};

// The tag selection asked modally: Preselected in, the chosen names out; false on Cancel.
bool AskIPTCTags(QWidget* Owner, const QStringList& Preselected, QStringList& Chosen);

}  // namespace brs::editors
