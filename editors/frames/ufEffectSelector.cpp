/*
 * Lets the user pick an effect from a private list and edit that entry's parameters. The
 * constructor collects the effects; FillEffects must then list them before SelectEffect or
 * SelectedEffect can find one. A change of selection refreshes the settings action, which edits
 * the listed entry itself, so SelectedEffect hands out the edited values.
 */
#include "ufEffectSelector.h"

#include "editors/uSettingsDialog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "imaging/core/EnDiGrph.h"
#include "model/uWallSched_ImageItem.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcEffectSelector, "brs.editors.effectselector")

namespace brs::editors {

TfraEffectSelector::TfraEffectSelector(QWidget* Parent)
    : QFrame(Parent), FEffects(NewObject<TEffectObjects>())
{
    setObjectName(QStringLiteral("fraEffectSelector"));
    // AllEffects may give null; the private list then stays empty.
    if (const TEffectObjects* catalogue = AllEffects()) catalogue->EnumImageEffects(true, FEffects.get());

    cmbEffects = NewControl<QComboBox>(this, "cmbEffects");
    cmbEffects->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    actEffectSettings = new QAction(QStringLiteral("Effect Settings"), this);
    actEffectSettings->setObjectName(QStringLiteral("actEffectSettings"));
    actEffectSettings->setToolTip(QStringLiteral("set the parameters for the selected effect..."));
    pbSettings = NewControl<QToolButton>(this, "pbSettings");
    pbSettings->setDefaultAction(actEffectSettings);
    pbSettings->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(actEffectSettings, &QAction::triggered, this, [this] { actEffectSettingsExecute(); });
    connect(cmbEffects, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });
    UpdateActions();

    auto* row = new QHBoxLayout;
    row->addWidget(cmbEffects, 1);
    row->addWidget(pbSettings);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Effect"), row);
}

TfraEffectSelector::~TfraEffectSelector() = default;

void TfraEffectSelector::FillEffects()
{
    cmbEffects->clear();
    // The position in FEffects goes along as item data, and both lookups go by it instead of by
    // the row.
    for (int i = 0; i < FEffects->Count(); ++i) cmbEffects->addItem(FEffects->Items(i)->EffectName(), i);
    cmbEffects->setCurrentIndex(-1);
}

TEffectObject* TfraEffectSelector::SelectedEffect() const
{
    if (cmbEffects->currentIndex() < 0) return nullptr;
    return FEffects->Items(cmbEffects->currentData().toInt());
}

void TfraEffectSelector::SelectEffect(TEffectObject* Effect)
{
    TEffectObject* entry = Effect ? FEffects->FindEffect(Effect->Effect()) : nullptr;
    const int item = entry ? cmbEffects->findData(entry->Index()) : -1;
    // The item is -1 for an unlisted kind and before FillEffects has run. If the caller passes the
    // frame's own entry, there is nothing to copy and it is not marked as preset.
    if (item >= 0 && entry != Effect) {
        entry->Assign(Effect);
        FPreset.insert(entry);
    }
    cmbEffects->setCurrentIndex(item);
}

void TfraEffectSelector::UpdateActions() { actEffectSettings->setEnabled(SelectedEffect() != nullptr); }

void TfraEffectSelector::actEffectSettingsExecute()
{
    TEffectObject* effect = SelectedEffect();
    // This method is public, so it can be called with nothing selected even though the action is
    // disabled then.
    if (!effect) return;
    try {
        const TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
        if (FPreviewBitmap) record->Graphic()->Assign(FPreviewBitmap);
        // Nothing removes an entry from FPreset, so once SelectEffect has filled it this flag
        // stays false for the life of the frame.
        effect->AskEffectProps(record.get(), !FPreset.count(effect));
    } catch (const Exception& e) {
        qCWarning(lcEffectSelector) << "effect settings:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

}  // namespace brs::editors
