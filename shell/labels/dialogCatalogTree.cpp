/*
 * Builds a dockable window of three stacked parts: the catalogue tree frame, a greyed hint and an
 * OK panel that is visible only while the window is modal. The setters and the selection getter
 * pass straight through to the frame. Showing the window asks for a delayed rebuild, and further
 * delayed requests restart the same single-shot timer, so a burst of them ends in one refresh.
 */
#include "dialogCatalogTree.h"
#include "ufCatalogTree.h"
#include "uParamTreeView.h"

#include "foundation/base/SysUtils.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic_translate.h"
#include "catalog/uCatalog.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace brs {

TdlgCatalogTree::TdlgCatalogTree(QWidget* Owner, bool StorePosition, const QString& Key)
    : TDockableForm(Owner, StorePosition, Key)
{
    setObjectName(QStringLiteral("dlgCatalogTree"));
    setWindowTitle(QStringLiteral("Catalog Tree"));
    resize(350, 600);
    SetFormPosition(this, poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fraCatalogTree1 = new TfraCatalogTree(this);
    fraCatalogTree1->setObjectName(QStringLiteral("fraCatalogTree1"));
    layout->addWidget(fraCatalogTree1, 1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* info = new QVBoxLayout(Panel2);
    info->setContentsMargins(2, 2, 2, 2);
    mmInfo = new QTextEdit(Panel2);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setEnabled(false);
    mmInfo->setReadOnly(true);
    mmInfo->setFrameShape(QFrame::NoFrame);
    QPalette grey = mmInfo->palette();
    // The editor is disabled, so its text is drawn with the Disabled colour group; a colour set
    // for another group would not show.
    grey.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    mmInfo->setPalette(grey);
    mmInfo->setPlainText(QStringLiteral("Reorganize your catalog items by dragging them from one location to \n"
                                        "an other and then dropping them."));
    // Alignment belongs to a text block and the line break in the hint makes two of them, so the
    // whole document is selected first.
    QTextCursor all(mmInfo->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    all.mergeBlockFormat(centred);
    // As high as its text at the window's width: a narrow window wraps it onto more lines.
    mmInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A starting height of three lines: a line spacing of 15 gives 15 * 3 + 8 = 53 pixels. The
    // connection below replaces it when the layout reports a size.
    mmInfo->setFixedHeight(mmInfo->fontMetrics().lineSpacing() * 3 + 8);
    // Rounding up keeps the last line whole, as there is no scroll bar to reach it: a height of
    // 33.2 without a frame gives 34.
    connect(mmInfo->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, mmInfo,
            [this](const QSizeF& Size) { mmInfo->setFixedHeight(int(std::ceil(Size.height())) + 2 * mmInfo->frameWidth()); });
    info->addWidget(mmInfo);
    layout->addWidget(Panel2);

    pnlBelow = new QWidget(this);
    pnlBelow->setObjectName(QStringLiteral("pnlBelow"));
    auto* below = new QHBoxLayout(pnlBelow);
    below->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), pnlBelow);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    below->addWidget(Button1);
    layout->addWidget(pnlBelow);
    pnlBelow->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    timPaintTimer = new QTimer(this);
    timPaintTimer->setObjectName(QStringLiteral("timPaintTimer"));
    timPaintTimer->setSingleShot(true);
    timPaintTimer->setInterval(200);
    connect(timPaintTimer, &QTimer::timeout, this, [this] { timPaintTimerTimer(); });

    // A double click in this window's tree does nothing (the frame would open the label editor).
    fraCatalogTree1->tvCatalog->OnDblClick = [](QTreeWidgetItem*) {};
    // Comes after the controls are built, because it translates them and writes to the frame.
    FormCreate();
    if (DockClient()) DockClient()->resize(350, 600);
}

void TdlgCatalogTree::FormCreate()
{
    TranslateForm(this);
    fraCatalogTree1->ShowAutoCat = false;
}

void TdlgCatalogTree::SetImageModel(TImageModel* Value) { fraCatalogTree1->ImageModel = Value; }

void TdlgCatalogTree::SetStoreAsXMP(bool Value) { fraCatalogTree1->StoreAsXMP = Value; }

void TdlgCatalogTree::SetShowCount(bool Value) { fraCatalogTree1->ShowCount = Value; }

void TdlgCatalogTree::SetShowSelectedFullQualified(bool Value) { fraCatalogTree1->ShowSelectedFullQualified = Value; }

TCatalogItems* TdlgCatalogTree::GetSelectedItems() const { return fraCatalogTree1->SelectedItems(); }

// The caption and the OK panel change at once in both modes; only the frame's refresh can wait.
// With three items selected the untranslated caption reads "Catalog Tree (3 selected)".
void TdlgCatalogTree::ScheduleRefresh(bool Rebuild, bool Immediate)
{
    setWindowTitle(TranslateText(QStringLiteral("Catalog Tree")) + QStringLiteral(" (") +
                   Format(TranslateText(QStringLiteral("%s selected")), {Variant(QString::number(GetSelectedItems()->Count()))}) +
                   QStringLiteral(")"));
    pnlBelow->setVisible(ShownModal());
    // This path leaves the timer and FPaintTag alone, so a delayed request that is already waiting
    // still fires later.
    if (Immediate) {
        fraCatalogTree1->ScheduleRefresh(Rebuild);
        return;
    }
    timPaintTimer->stop();
    // The tag is raised here but not lowered: a request with Rebuild followed within 200 ms by one
    // without it still ends in a rebuild.
    if (Rebuild) FPaintTag = 1;
    timPaintTimer->start();
}

void TdlgCatalogTree::timPaintTimerTimer()
{
    timPaintTimer->stop();
    fraCatalogTree1->ScheduleRefresh(FPaintTag == 1);
    FPaintTag = 0;
}

void TdlgCatalogTree::FormShow() { ScheduleRefresh(true, false); }

void TdlgCatalogTree::Button1Click()
{
    // accept() gives a modal caller its result; otherwise the window is simply closed.
    if (ShownModal())
        accept();
    else
        CloseForm();
}

}  // namespace brs
