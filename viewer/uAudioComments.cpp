/*
 * Gives the viewer its actions for recording, removing and playing the sound comment of the shown
 * image. Each handler asks CurrentImage afresh and returns when there is no image. Recording and
 * removing end in ActionsChanged, which works out the enabling again and then tells the frame,
 * while playing changes nothing and skips that step. The enabling rests on the image, the current
 * user's rights and the mode of the file, none of which is watched here, so UpdateActions has to
 * be called when one of them changes.
 */
#include "uAudioComments.h"

#include "dialogVoiceRecording.h"
#include "uViewerLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/EnMisc.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Users.h"
#include "model/uWaveFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace brs {

namespace {

QAction* NewCommand(QWidget* Owner, const char* Name, const QString& Caption, const QString& Hint)
{
    auto* action = new QAction(Caption, Owner);
    action->setObjectName(QLatin1String(Name));
    action->setProperty("Category", TAudioCommentCommands::Category);
    if (!Hint.isEmpty()) {
        action->setToolTip(Hint);
        action->setStatusTip(Hint);
    }
    return action;
}

// The current user's rights on images.
const TAuthorizationItem* ImageRights()
{
    // Without a current user the result is null, which UpdateActions takes as having no rights.
    const TkvUser* user = CurrentUser();
    return user ? user->Authorization()->Image() : nullptr;
}

// The image file has no write bit left in its mode (as TImageItem::FileReadOnly leaves it). WriteUser is
// left out: it says whether this process may write, which the super-user always may.
bool IsReadOnlyFile(const QString& FileName)
{
    // One write bit is enough to make the file writable: mode 0444 counts as read-only, 0644 does
    // not. A file that does not exist is not read-only either.
    constexpr QFileDevice::Permissions writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo info(FileName);
    return info.exists() && !(info.permissions() & writeBits);
}

}  // namespace

TAudioCommentCommands::TAudioCommentCommands(QWidget* Owner) : QObject(Owner), FOwner(Owner)
{
    setObjectName(QStringLiteral("AudioComments"));
    actRecordAudio = NewCommand(Owner, "actRecordAudio", QStringLiteral("&Record Audio Comments"),
                                QStringLiteral("record a new sound comment..."));
    actRemoveAudio = NewCommand(Owner, "actRemoveAudio", QStringLiteral("&Remove Audio Comments"), QString());
    actPlayAudio = NewCommand(Owner, "actPlayAudio", QStringLiteral("&Play Audio Comments"),
                              QStringLiteral("listen to the attached sound comments.."));
    connect(actRecordAudio, &QAction::triggered, this, &TAudioCommentCommands::RecordAudioComments);
    connect(actRemoveAudio, &QAction::triggered, this, &TAudioCommentCommands::RemoveAudioComments);
    connect(actPlayAudio, &QAction::triggered, this, &TAudioCommentCommands::PlayAudioComments);
    // CurrentImage cannot be set yet at this point, so all three actions start disabled.
    UpdateActions();
}

TImageItem* TAudioCommentCommands::Image() const { return CurrentImage ? CurrentImage() : nullptr; }

void TAudioCommentCommands::UpdateActions()
{
    TImageItem* image = Image();
    const TAuthorizationItem* rights = ImageRights();
    const bool hasWave = image && image->HasWave();
    const bool medium = image && image->MediumLoaded();
    actPlayAudio->setEnabled(hasWave);
    actRecordAudio->setEnabled(medium && rights && rights->Write());
    // hasWave implies that there is an image, so it has to stand before image->FileName is read.
    actRemoveAudio->setEnabled(hasWave && medium && !IsReadOnlyFile(image->FileName) && rights && rights->Delete());
}

void TAudioCommentCommands::ActionsChanged()
{
    UpdateActions();
    if (OnActionsChanged) OnActionsChanged();
}

void TAudioCommentCommands::RecordAudioComments()
{
    TImageItem* image = Image();
    if (!image) return;
    auto recorder = std::unique_ptr<TdlgVoiceRecording>(NewForm<TdlgVoiceRecording>(FOwner));
    const bool ok = ShowRecorder ? ShowRecorder(*recorder) : recorder->exec() == QDialog::Accepted;
    // This only names the file. It is opened further down, once the user has agreed to store it.
    QFile recording(recorder->FileName());
    // A recording file that holds nothing (the recorder makes it empty) counts as none.
    if (ok && !recording.fileName().isEmpty() && recording.size() > 0) {
        bool store = true;
        if (image->HasWave()) {
            store = MessageDlg(TranslateText(QStringLiteral(
                                   "The new recording will replace the existing recording. Are you sure you want to continue?")),
                               mtConfirmation, {mbYes, mbNo}) == mrYes;
            // Handles the pending events, such as the repaint where the question stood, before the
            // store keeps the thread busy.
            QCoreApplication::processEvents();
        }
        // The new comment is written over the old one, so that the old one stays when the store fails.
        if (store) {
            try {
                if (!recording.open(QIODevice::ReadOnly))
                    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(recording.fileName(), recording.errorString()));
                image->AddWavToFile(&recording);
            } catch (const Exception& e) {
                // The failure ends here after the log entry and the message, so the recorder is
                // still released and the actions are still updated below.
                qCWarning(lcViewer) << "sound comment not stored:" << e.Message();
                MessageDlg(e.Message(), mtError, {mbOK});
            }
        }
    }
    // The file is closed before the recorder takes it away, as Windows does not delete a file that
    // is held open. When it was never opened this does nothing.
    recording.close();
    recorder.reset();  // the recording file goes with the recorder
    // Also reached after a cancelled dialog or a failed store; the enabling is then simply worked
    // out again.
    ActionsChanged();
}

void TAudioCommentCommands::RemoveAudioComments()
{
    TImageItem* image = Image();
    if (!image) return;
    if (MessageDlg(TranslateText(QStringLiteral("Are you sure you want to remove the attached sound comments for this image?")),
                   mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    image->RemoveWav();
    ActionsChanged();
}

void TAudioCommentCommands::PlayAudioComments()
{
    TImageItem* image = Image();
    if (!image) return;
    // Lasts until the function returns, so it spans the call of PlaySoundComment as well.
    const THourglassScope hourglass;
    // update() only asks for a repaint; processEvents carries it out before the playing begins.
    if (FOwner) FOwner->update();
    QCoreApplication::processEvents();
    PlaySoundComment(*image);
}

}  // namespace brs
