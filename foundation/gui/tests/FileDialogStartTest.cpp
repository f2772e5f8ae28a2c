// Where the widget file dialogs open: the requested folder, else the folder of the last file chosen, else
// the pictures folder (never the process's working folder).
#include "ModalAnswer.h"

#include "foundation/gui/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(FileDialogStart, TheFirstFolderThatExistsWins)
{
    QTemporaryDir a, b, c;
    const QString gone = a.filePath(QStringLiteral("gone"));
    const struct {
        QString Initial, Last, Pictures, Expected;
    } cases[] = {
        {a.path(), b.path(), c.path(), a.path()},
        {QString(), b.path(), c.path(), b.path()},
        {gone, b.path(), c.path(), b.path()},
        {QString(), QString(), c.path(), c.path()},
        {gone, gone, gone, QDir::homePath()},
        {QString(), QString(), QString(), QDir::homePath()},
    };
    for (const auto& t : cases)
        EXPECT_EQ(FileDialogStartFolder(t.Initial, t.Last, t.Pictures), t.Expected)
            << t.Initial.toStdString() << " | " << t.Last.toStdString() << " | " << t.Pictures.toStdString();
}

// The folder the service's dialog showed, and the file it chose there (none: cancelled).
QString ShowOpenDialog(TWidgetFileDialogs& Service, const QString& Choose)
{
    QString shown;
    ModalAnswer answer([&](QWidget* Modal) {
        auto* dialog = qobject_cast<QFileDialog*>(Modal);
        if (!dialog) return Modal->close(), void();
        shown = dialog->directory().absolutePath();
        if (Choose.isEmpty()) return QMetaObject::invokeMethod(dialog, "reject"), void();
        dialog->selectFile(Choose);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    TFileDialogRequest request;
    request.Title = QStringLiteral("Open");
    Service.Execute(request);
    return shown;
}

TEST(FileDialogStart, ADialogWithoutFolderOpensWhereTheLastFileWasChosen)
{
    QTemporaryDir pictures;  // the folder the user picks a file in
    TWidgetFileDialogs service;
    QFile file(pictures.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString working = QDir::currentPath();
    const QString first = ShowOpenDialog(service, file.fileName());
    EXPECT_NE(first, working) << "the first dialog opened in the working folder";
    EXPECT_EQ(ShowOpenDialog(service, QString()), QDir(pictures.path()).absolutePath());
}

}  // namespace
}  // namespace brs
