/*
 * Gives the label windows their commands, button row, fade-in and error reporting. A command made
 * by NewCommand runs its handler through RunReported, and its key text stays in the action's data,
 * from which SetCommandEnabled can put a removed shortcut back.
 */
#include "uLabelCommands.h"

#include "shell/uShellLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/uAlphaShow.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QWidget>

namespace brs {

QAction* NewCommand(QWidget* Owner, const char* Name, const char* Caption, const char* Hint, const char* Key,
                    std::function<void()> Handler)
{
    auto* action = new QAction(QString::fromUtf8(Caption), Owner);
    action->setObjectName(QLatin1String(Name));
    action->setStatusTip(QString::fromUtf8(Hint));
    action->setToolTip(QString::fromUtf8(Hint));
    // SetCommandEnabled reads the key from here, so the action's data must not be used for
    // anything else.
    action->setData(QString::fromLatin1(Key));
    action->setShortcut(QKeySequence(QString::fromLatin1(Key)));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With Owner as the context object the connection ends when Owner is destroyed, so the handler
    // is not called after that.
    QObject::connect(action, &QAction::triggered, Owner, [Handler = std::move(Handler)] { RunReported(Handler); });
    Owner->addAction(action);
    return action;
}

void SetCommandEnabled(QAction* Command, bool Enabled)
{
    Command->setEnabled(Enabled);
    Command->setShortcut(Enabled ? QKeySequence(Command->data().toString()) : QKeySequence());
}

QHBoxLayout* NewButtonRow(QDialog* Dialog, QPushButton*& Ok, const char* OkName, QPushButton*& Cancel,
                          const char* CancelName)
{
    Ok = new QPushButton(QStringLiteral("OK"), Dialog);
    Ok->setObjectName(QLatin1String(OkName));
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), Dialog);
    Cancel->setObjectName(QLatin1String(CancelName));
    QObject::connect(Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    // The row has no parent yet: the caller must add it to a layout, which then owns it. The
    // buttons already belong to the dialog.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Ok);
    row->addWidget(Cancel);
    return row;
}

std::unique_ptr<TAlphaShow> NewFastFade(QWidget* Form)
{
    auto fade = std::make_unique<TAlphaShow>(Form);
    fade->SetSpeedSetting(asFast);
    fade->Loaded();
    return fade;
}

void RunReported(const std::function<void()>& Work)
{
    // Only Exception and types derived from it are caught; anything else passes on to the caller.
    try {
        Work();
    } catch (const Exception& e) {
        qCWarning(lcShell) << "label command failed:" << e.Message();
        MessageDlg(e.Message(), mtError, {mbOK});
    }
}

}  // namespace brs
