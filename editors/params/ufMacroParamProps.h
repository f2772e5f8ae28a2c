// TfraMacroParamProps edits the definition of one macro param on four pages: "General" (name, command, type,
// default content, Id, Tag, description, data, edit and element type, recursive array), "Structure Design"
// (the structure members), "Qualifier(s)" and "Valid Values". Every change is written into the param at once,
// except while the controls are being filled. A page hidden once stays hidden: UpdateVisibility only hides.
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParams;
class TfraMacroParamList;

class TfraMacroParamProps : public QWidget {
    Q_OBJECT

public:
    explicit TfraMacroParamProps(QWidget* Parent = nullptr);
    ~TfraMacroParamProps() override;

    // The definition edited (not owned).
    TMacroParam* Param() const { return FParam; }
    void SetParam(TMacroParam* Value) { FParam = Value; }
    bool Loading() const { return FLoading; }

    // Fills every control and list from the param, then UpdateVisibility.
    void RefreshContent();
    // Hides what the param's type does not use; a page hidden before stays hidden.
    void UpdateVisibility();
    // Shows the default content again.
    void ShowContent();
    // The "Default Content" button: a "Rename" prompt for a group, else the value editor dialog.
    void EditContent();

    // The replaced Add and Edit of the lists.
    void AddValidValue();
    void AddStructureMember();
    void EditStructureMember();
    void AddQualifier();
    void EditQualifier();

    QTabWidget* pcMain;
    QWidget* tsGeneral;
    QWidget* tsStructure;
    QWidget* tsQualifiers;
    QWidget* tsValidValues;
    QLineEdit* edtName;
    QLineEdit* edtCommand;
    QComboBox* cbType;
    QLineEdit* edtContent;
    QToolButton* btnContent;
    QLabel* lblId;
    QLineEdit* edtId;
    QLabel* lblTag;
    QSpinBox* seTag;
    QPlainTextEdit* mmDescription;
    QLabel* lblDataType;
    QComboBox* cbDataType;
    QLabel* lblEditType;
    QComboBox* cbEditType;
    QLabel* lblElementType;
    QComboBox* cbElementType;
    QCheckBox* cbRecursive;
    QLineEdit* edtStructureContent;
    TfraMacroParamList* fraStructure;
    TfraMacroParamList* fraQualifiers;
    TfraMacroParamList* fraValidValues;

    // A drop-down list whose change resets the default content: its question and the field it sets.
    struct TChoice;

private:
    void MakeGeneralPage();
    void MakeListPages();
    void ConnectWriteThrough();
    void FillGeneral();
    void Choose(const TChoice& Choice, int Index);
    void SetRecursive(bool Value);
    // Structure members and qualifiers through a nested definition dialog: Member none adds.
    void EditMember(TMacroParams* List, TfraMacroParamList* Frame, TMacroParam* Member, bool Qualifier);
    // Gives every element of the array a copy of the param's lists named; the others stay as they are.
    enum TElementLists { elValidValues = 1, elMembers = 2, elQualifiers = 4 };
    void CopyListsToElements(TElementLists Lists);
    // Runs Write on the param unless the controls are being filled.
    template <class F> void Write(F&& Write);

    TMacroParam* FParam = nullptr;
    bool FLoading = false;
};

}  // namespace brs::editors
