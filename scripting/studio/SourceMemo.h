// TSourceMemo: the Script Studio's code editor: a gutter of 4-digit line numbers from 1, tab stops every 4
// characters (the undo history is the document's own, which keeps every step), the right margin drawn at column 80, the selection white on navy, no wrapping, and a completion
// list (Ctrl+Space) of the dialog routines.
#pragma once

#include <QPlainTextEdit>

class QCompleter;

namespace brs::script {

class TSourceMemo : public QPlainTextEdit {
public:
    explicit TSourceMemo(QWidget* Parent = nullptr);

    static constexpr int GutterDigits = 4;
    static constexpr int TabSize = 4;
    static constexpr int RightMargin = 80;
    // The words offered for completion.
    static const QStringList& CompletionWords();

    QStringList Lines() const;
    void SetLines(const QStringList& Lines);
    // The gutter's width in pixels, and the text it shows for a line (1-based).
    int GutterWidth() const;
    static QString GutterText(int Line);
    QCompleter* Completer() const { return FCompleter; }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    friend class TSourceGutter;
    void PaintGutter(QPaintEvent* Event);
    void InsertCompletion(const QString& Word);
    QWidget* FGutter;
    QCompleter* FCompleter;
};

}  // namespace brs::script
