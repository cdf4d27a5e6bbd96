// Korvel's program body: one copy per user, the main window first, then
// the windows it works with, then the event loop.

#include "app/MainForm.h"
#include "app/SingleInstance.h"
#include "app/TerminationRequests.h"
#include "base/FreedMemory.h"
#include "base/MessageBox.h"
#include "base/SafeFileWrite.h"
#include "base/Util.h"
#include "chrome/MessageBoxLook.h"
#include "config/ProgramIcon.h"
#include "dialup/NetworkManagerDialUp.h"
#include "mail/SeenIdsFile.h"
#include "settings/UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

int main(int argc, char** argv)
{
    // Before any thread exists (Qt's, Sayloom's): a server that goes away
    // while the secure connection writes must not end the program.
    korvel::IgnoreBrokenPipes();
    QApplication application(argc, argv);

    // Another copy running: end at once, touching no window and no file.
    const QString settingsFolder = korvel::ChooseSettingsFolder(QCoreApplication::applicationDirPath());
    korvel::SingleInstance instance(korvel::MarkFolder());
    if (!instance.Acquire())
        return 0;
    // With the mark held no write of Korvel's runs, so a temporary file
    // beside the settings or the seen keys is what a killed copy left.
    for (const char* name : {korvel::kIniFileName, korvel::kSeenIdsFileName})
        korvel::RemoveUnfinishedWrites(QDir(settingsFolder).filePath(QString::fromLatin1(name)));

    application.setApplicationName(QStringLiteral("Korvel"));
    application.setQuitOnLastWindowClosed(false);
    // The desktop matches the windows to korvel.desktop (its name and icon).
    application.setDesktopFileName(QStringLiteral("korvel"));
    application.setWindowIcon(QIcon(korvel::ProgramIconPicture()));

    korvel::SetMessageBoxHandler([](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QStringLiteral("Korvel") : caption, text,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        // The program's boxes report what went wrong.
        korvel::GiveMessageBoxItsLook(box, korvel::MessageKind::Warning);
        box.exec();
    });

    korvel::NetworkManagerDialUp dialUp;
    korvel::TMainForm mainForm(QCoreApplication::applicationDirPath(), dialUp);
    mainForm.CreateDialogs();

    mainForm.FollowDesktopSession();

    // A request to end (a signal) closes the main window, which saves what
    // it keeps. The session manager's request comes before the end and may
    // still be cancelled by the user: it only writes what closing writes.
    korvel::TerminationRequests termination([&mainForm] { mainForm.close(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &mainForm,
                     [&mainForm](QSessionManager&) { mainForm.SaveState(); });

    // The first showing runs from inside the event loop, so that a request
    // to end that comes while its account dialog is open ends the program.
    // Building the windows, decoding the skin and loading the voice leave
    // freed memory with the allocator, which keeps it for later: it goes
    // back to the system once the start-up screen is up (the first showing
    // waits there for the user), and again once the windows of the start
    // are gone and the main window is up.
    QMetaObject::invokeMethod(
        &mainForm,
        [&mainForm] {
            mainForm.FormShow();
            QTimer::singleShot(0, &mainForm, korvel::ReturnFreedMemory);
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(&application, korvel::ReturnFreedMemory, Qt::QueuedConnection);
    return application.exec();
}
