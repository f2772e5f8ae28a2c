#pragma once
// The classify manager as the end-to-end cases meet it: the window Ctrl+M opens on the marked photo.
#include "EndToEndDriver.h"

#include "shell/classify/formClassifyManager.h"
#include "shell/classify/ufClassifyManager.h"

#include <QScopeGuard>

#include <functional>

namespace brs::test::e2e {

// Expects the classify manager among Answers' windows: once it shows Photo as its current image, InManager acts
// on the window and its frame; the window is closed afterwards, whatever InManager asserted.
inline void ExpectClassifyManagerOn(TModalAnswers& Answers, const QString& Photo,
                                    std::function<void(TfrmClassifyManager*, TfraClassifyManager*)> InManager)
{
    Answers.Expect(
        QStringLiteral("the classify manager"), [](QWidget* W) { return qobject_cast<TfrmClassifyManager*>(W) != nullptr; },
        [Photo, InManager = std::move(InManager)](QWidget* W) {
            auto* manager = static_cast<TfrmClassifyManager*>(W);
            TfraClassifyManager* frame = manager->fraClassifyManager1;
            const auto closeAtEnd = qScopeGuard([manager] { manager->close(); });
            ASSERT_TRUE(WaitFor([&] { return frame->CurrentImage() && frame->CurrentImage()->FileName == Photo; }, 10000));
            InManager(manager, frame);
        });
}

}  // namespace brs::test::e2e
