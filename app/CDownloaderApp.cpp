/*
 * Sets the application's name, resources and window icon, then runs the main window modally unless
 * the single-instance check says otherwise.
 */
#include "app/CDownloaderApp.h"

#include "app/AppResources.h"
#include "app/CDownloaderDlg.h"
#include "app/CSingleInstance.h"
#include "app/ScreenshotOption.h"

namespace revazavu {

CDownloaderApp::CDownloaderApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("revazavu"));
    // The resources must be registered before the icon path below can be read from them.
    LoadAppResources();
    setWindowIcon(QIcon(QStringLiteral(":/revazavu/revazavu.png")));
}

int CDownloaderApp::InitInstance() {
    CSingleInstance instance(QString::fromLatin1(APP_TITLE));
    // A false answer ends start-up with exit code 0 and no window.
    if (!instance.FindRunningInstance())
        return 0;

    CDownloaderDlg dlg;
    // A raise request from a later start brings this window forward.
    QObject::connect(&instance, &CSingleInstance::raiseRequested, &dlg,
                     &CDownloaderDlg::BringToFront);
    ArmScreenshot(dlg);
    dlg.exec();
    return 0;
}

} // namespace revazavu
