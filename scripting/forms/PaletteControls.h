// The classes of the designer's palette pages "Standard", "Additional", "Win32" and "Dialogs", each over the
// Qt widget that stands in for it, with the platform's property names. The open and save dialogs are the
// foundation's, the picture dialog the data model's.
#pragma once

#include "ImageList.h"
#include "ItemViews.h"
#include "MenuControls.h"
#include "ScriptControls.h"

#include "foundation/dialogs/omPublic_filedlg.h"

class QLineEdit;

namespace brs::script {

BRS_ENUM(TShapeType, stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle)
BRS_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
BRS_ENUM(TBevelStyle, bsLowered, bsRaised)
BRS_ENUM(TDateTimeKind, dtkDate, dtkTime)

// A control whose value the script and the user share: the widget's change is taken over, then OnChange.
#define BRS_CONTROL(Name, Parent)                  \
    BRS_CLASS(Name, Parent)                        \
public:                                            \
    explicit Name(TComponent* AOwner);             \
                                                   \
protected:                                         \
    QWidget* CreateWidget() override;              \
                                                   \
public:

// ---- Standard ----------------------------------------------------------------------------------------------

class TLabel : public TControl {
    BRS_CONTROL(TLabel, TControl)
protected:
    void CaptionChanged() override;
};

class TEdit : public TWinControl {
    BRS_CONTROL(TEdit, TWinControl)
    // The line the text is typed into.
    virtual QLineEdit* LineEdit();
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);

protected:
    void CaptionChanged() override;
    void ReadWidgetValue() override;

private:
    bool FReadOnly = false;
    int FMaxLength = 0;
};

class TMemo : public TWinControl {
    BRS_CONTROL(TMemo, TWinControl)
    void SyncWidget() override;
    TStringList* Lines() const { return FLines.get(); }
    void SetLines(TStringList* v) { FLines->Assign(v); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);

protected:
    void CaptionChanged() override;
    void ReadWidgetValue() override;

private:
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
    QStringList FShown;
    bool FReadOnly = false;
    bool FWordWrap = true;
};

class TButton : public TWinControl {
    BRS_CONTROL(TButton, TWinControl)
    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool v) { FCancel = v; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int v) { FModalResult = v; }
    // What a press does: OnClick, then closes the form when ModalResult is set.
    void Click();

protected:
    void CaptionChanged() override;

private:
    bool FDefault = false;
    bool FCancel = false;
    int FModalResult = 0;
};

class TCheckBox : public TWinControl {
    BRS_CONTROL(TCheckBox, TWinControl)
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

protected:
    void CaptionChanged() override;

private:
    bool FChecked = false;
};

class TRadioButton : public TWinControl {
    BRS_CONTROL(TRadioButton, TWinControl)
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

protected:
    void CaptionChanged() override;

private:
    bool FChecked = false;
};

// A list of texts and the index of the chosen one (-1: none), shared by the list controls.
class TItemsControl : public TWinControl {
    BRS_CLASS(TItemsControl, TWinControl)
public:
    explicit TItemsControl(TComponent* AOwner);
    TStringList* Items() const { return FItems.get(); }
    void SetItems(TStringList* v) { FItems->Assign(v); }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    void SyncWidget() override;

protected:
    virtual void ShowItems() {}
    virtual void ShowItemIndex() {}
    // The user chose an item.
    void UserChose(int index);
    int FItemIndex = -1;

private:
    std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
    QStringList FShown;
};

class TRadioGroup : public TItemsControl {
    BRS_CONTROL(TRadioGroup, TItemsControl)
protected:
    void CaptionChanged() override;
    void ShowItems() override;
    void ShowItemIndex() override;
};

class TListBox : public TItemsControl {
    BRS_CONTROL(TListBox, TItemsControl)
protected:
    void ShowItems() override;
    void ShowItemIndex() override;
};

class TComboBox : public TItemsControl {
    BRS_CONTROL(TComboBox, TItemsControl)
protected:
    void CaptionChanged() override;
    void ReadWidgetValue() override;
    void ShowItems() override;
    void ShowItemIndex() override;
};

class TGroupBox : public TWinControl {
    BRS_CONTROL(TGroupBox, TWinControl)
    bool AcceptsControls() const override { return true; }

protected:
    void CaptionChanged() override;
};

class TPanel : public TWinControl {
    BRS_CONTROL(TPanel, TWinControl)
    bool AcceptsControls() const override { return true; }

protected:
    void CaptionChanged() override;
};

// ---- Additional ---------------------------------------------------------------------------------------------

class TBitBtn : public TButton {
    BRS_CONTROL(TBitBtn, TButton)
};

class TSpeedButton : public TControl {
    BRS_CONTROL(TSpeedButton, TControl)
    bool Down() const { return FDown; }
    void SetDown(bool v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);

protected:
    void CaptionChanged() override;

private:
    bool FDown = false;
    bool FFlat = false;
};

class TMaskEdit : public TEdit {
    BRS_CONTROL(TMaskEdit, TEdit)
    const QString& EditMask() const { return FEditMask; }
    void SetEditMask(const QString& v);

private:
    QString FEditMask;
};

// A picture as forms store it ("Data": the graphic's class name as a short string, then its bytes; a
// "TBitmap" puts the length of its bitmap file first). Pictures loaded from files keep the file's bytes;
// data that does not decode is kept as it is (and written back) and shows nothing.
class TPicture : public TPersistent {
    BRS_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    // Loads an image file; raises when it cannot be read.
    void LoadFromFile(const QString& FileName);
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
    const QImage& Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    // The stored form; empty without a picture.
    const QByteArray& Data() const { return FData; }
    // Takes a stored form (an empty one clears the picture).
    void SetData(const QByteArray& Data);
    std::function<void()> OnChange;

private:
    QByteArray FData;
    QImage FImage;
};

class TImage : public TControl {
    BRS_CONTROL(TImage, TControl)
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v);
    bool Center() const { return FCenter; }
    void SetCenter(bool v);
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    // Shows the picture of an image file; false when it cannot be read.
    bool LoadFromFile(const QString& FileName);

private:
    bool FStretch = false;
    bool FCenter = false;
    std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};

class TShape : public TControl {
    BRS_CONTROL(TShape, TControl)
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType v);

private:
    TShapeType FShape = stRectangle;
};

class TBevel : public TControl {
    BRS_CONTROL(TBevel, TControl)
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle v);

private:
    void ShowFrame();
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

class TScrollBox : public TWinControl {
    BRS_CONTROL(TScrollBox, TWinControl)
    bool AcceptsControls() const override { return true; }
    QWidget* ClientWidget() override;
};

class TSplitter : public TControl {
    BRS_CONTROL(TSplitter, TControl)
};

class TStaticText : public TWinControl {
    BRS_CONTROL(TStaticText, TWinControl)
protected:
    void CaptionChanged() override;
};

// The caption above a labelled edit.
class TBoundLabel : public TPersistent {
    BRS_CLASS(TBoundLabel, TPersistent)
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    std::function<void()> OnChange;

private:
    QString FCaption;
};

class TLabeledEdit : public TEdit {
    BRS_CONTROL(TLabeledEdit, TEdit)
    QLineEdit* LineEdit() override;
    TBoundLabel* EditLabel() const { return FEditLabel.get(); }
    void SetEditLabel(TBoundLabel* v) { FEditLabel->SetCaption(v ? v->Caption() : QString()); }

protected:
    void CaptionChanged() override;

private:
    std::unique_ptr<TBoundLabel> FEditLabel = std::make_unique<TBoundLabel>();
};

class TColorBox : public TWinControl {
    BRS_CONTROL(TColorBox, TWinControl)
    TColor Selected() const { return FSelected; }
    void SetSelected(TColor v);

private:
    TColor FSelected = clBlack;
};

// The chart's title lines.
class TChartTitle : public TPersistent {
    BRS_CLASS(TChartTitle, TPersistent)
public:
    TChartTitle();
    TStringList* Text() const { return FText.get(); }
    void SetText(TStringList* v) { FText->Assign(v); }

private:
    std::unique_ptr<TStringList> FText = std::make_unique<TStringList>();
};

// A plain chart panel: its title and two axes.
class TChart : public TWinControl {
    BRS_CONTROL(TChart, TWinControl)
    TChartTitle* Title() const { return FTitle.get(); }
    void SetTitle(TChartTitle* v) { FTitle->SetText(v ? v->Text() : nullptr); }
    void SyncWidget() override;

private:
    std::unique_ptr<TChartTitle> FTitle = std::make_unique<TChartTitle>();
};

// ---- Win32 -------------------------------------------------------------------------------------------------

// A value within a range, shared by the track and progress bars.
class TRangeControl : public TWinControl {
    BRS_CLASS(TRangeControl, TWinControl)
public:
    explicit TRangeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    int Min() const { return FMin; }
    void SetMin(int v) { FMin = v; ShowRange(); }
    int Max() const { return FMax; }
    void SetMax(int v) { FMax = v; ShowRange(); }
    int Position() const { return FPosition; }
    void SetPosition(int v);

protected:
    virtual void ShowRange() {}
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
};

class TTrackBar : public TRangeControl {
    BRS_CONTROL(TTrackBar, TRangeControl)
protected:
    void ShowRange() override;
};

class TProgressBar : public TRangeControl {
    BRS_CONTROL(TProgressBar, TRangeControl)
protected:
    void ShowRange() override;
};

class TDateTimePicker : public TWinControl {
    BRS_CONTROL(TDateTimePicker, TWinControl)
    double DateTime() const { return FDateTime; }
    void SetDateTime(double v);
    TDateTimeKind Kind() const { return FKind; }
    void SetKind(TDateTimeKind v);

protected:
    void ReadWidgetValue() override;

private:
    void ShowValue();
    double FDateTime = 0;
    TDateTimeKind FKind = dtkDate;
};

class TStatusBar : public TWinControl {
    BRS_CONTROL(TStatusBar, TWinControl)
    const QString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const QString& v);

private:
    QString FSimpleText;
};

// ---- Dialogs -----------------------------------------------------------------------------------------------

class TSavePictureDialog : public TSaveDialog {
    BRS_CLASS(TSavePictureDialog, TSaveDialog)
public:
    explicit TSavePictureDialog(TComponent* AOwner = nullptr);
};

class TFontDialog : public TComponent {
    BRS_CLASS(TFontDialog, TComponent)
public:
    explicit TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TControlFont>()) {}
    TControlFont* Font() const { return FFont.get(); }
    void SetFont(TControlFont* v) { FFont->Assign(v); }
    // Shows Qt's font dialog; on confirmation Font takes the choice. True when confirmed.
    bool Execute();

private:
    std::unique_ptr<TControlFont> FFont;
};

class TColorDialog : public TComponent {
    BRS_CLASS(TColorDialog, TComponent)
public:
    explicit TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}
    TColor Color = clBlack;
    // Asks the dialog service for a colour; true when confirmed.
    bool Execute();
};

class TPrintDialog : public TComponent {
    BRS_CLASS(TPrintDialog, TComponent)
public:
    explicit TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
    int Copies = 0;
    // Shows Qt's print dialog; true when confirmed.
    bool Execute();
};

}  // namespace brs::script
