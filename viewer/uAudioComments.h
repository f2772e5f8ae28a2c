// The viewer's sound-comment commands of the category "8. Audio Comments": record a comment with the voice
// recorder and store it with the image, remove it, and play it. The viewer frame hosts the three actions
// and tells them which image is shown; they apply their enabling rules in UpdateActions.
#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace brs {

class TImageItem;
class TdlgVoiceRecording;

class TAudioCommentCommands : public QObject {
    Q_OBJECT

public:
    static inline const QString Category = QStringLiteral("8. Audio Comments");

    // The actions are made as children of Owner (the frame), which also parents the recorder.
    explicit TAudioCommentCommands(QWidget* Owner);

    QAction* actRecordAudio;
    QAction* actRemoveAudio;
    QAction* actPlayAudio;

    // The image shown; none (unset or null): no image, every command disabled.
    std::function<TImageItem*()> CurrentImage;
    // Shows the recorder modally and answers whether it closed with OK (unset: exec()).
    std::function<bool(TdlgVoiceRecording& Recorder)> ShowRecorder;
    // After a command changed the image's comment: the frame updates all its actions.
    std::function<void()> OnActionsChanged;

    // Play: an image with a comment. Record: an image whose medium is present, and the Write right.
    // Remove: an image with a comment whose medium is present, its file not read-only, and the Delete right.
    void UpdateActions();

    void RecordAudioComments();
    void RemoveAudioComments();
    void PlayAudioComments();

private:
    TImageItem* Image() const;
    void ActionsChanged();
    QWidget* FOwner;
};

}  // namespace brs
