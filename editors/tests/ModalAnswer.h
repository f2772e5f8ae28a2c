// Answering the modal dialogs an ask opens: Act runs on the dialog once it is shown (polled from the event
// loop the dialog runs), and Close ends it with OK or Cancel as a mouse click does.
#pragma once

#include "editors/dialogEffect.h"
#include "editors/uSettingsDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {

inline void WhenModal(std::function<void(QWidget*)> Act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, Act = std::move(Act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal dialog was shown";
            return;
        }
        Act(modal);
    });
    timer->start(10);
}

inline void Close(QWidget* Dialog, bool Ok)
{
    if (auto* effect = qobject_cast<TdlgEffect*>(Dialog)) {
        QTest::mouseClick(Ok ? effect->pbApply : effect->Button2, Qt::LeftButton);
        return;
    }
    auto* settings = qobject_cast<TSettingsDialog*>(Dialog);
    ASSERT_NE(settings, nullptr) << Dialog->metaObject()->className();
    QTest::mouseClick(Ok ? settings->OKBtn : settings->CancelBtn, Qt::LeftButton);
}

}  // namespace brs::editors
