// The collection viewer's "&Classify Manager" command.
#include "ufCollectionViewer.h"

#include "shell/classify/formClassifyManager.h"
#include "shell/uShellLog.h"

#include "foundation/base/SysUtils.h"
#include "imaging/core/EnMisc.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"

#include <memory>

namespace brs {

void TfraCollectionViewer::CreateClassifyCommands()
{
    SetHandler(QStringLiteral("actClassifySelected"), [this] { actClassifySelectedExecute(); });
}

void TfraCollectionViewer::actClassifySelectedExecute()
{
    // The window is held by the unique_ptr although the viewer is passed as its parent, so it can
    // be destroyed here rather than along with the viewer.
    std::unique_ptr<TfrmClassifyManager> window(NewForm<TfrmClassifyManager>(this));
    window->SetModel(FModel);
    window->SetCatalog(FCatalog);
    // Without a current collection nothing is copied, and the window still opens.
    if (TImageCollection* c = CurrentCollection) {
        BeginHourglass();
        // Marked images go into the window's own collection as new records filled by Assign; the
        // viewer's records stay where they are.
        TImageItems* target = window->GetCollection()->Items();
        TImageItems* images = c->Items();
        for (int i = 0; i < images->Count(); ++i)
            if (images->Items(i)->Marked()) target->Add()->Assign(images->Items(i));
        EndHourglass();
    }
    // ExecClassifyManager, when set, runs in place of the modal exec.
    if (ExecClassifyManager)
        ExecClassifyManager(window.get());
    else
        window->exec();
    window.reset();
    RefreshList(true, false);
}

}  // namespace brs
