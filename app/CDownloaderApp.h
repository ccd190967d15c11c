#pragma once
// The application: start-up refuses a second copy, runs the main window modally and ends the
// process when it closes.

#include <QApplication>

namespace revazavu {

class CDownloaderApp : public QApplication {
public:
    CDownloaderApp(int& argc, char** argv);

    // Start-up. Returns the process's exit code: 0 also when another copy was brought forward
    // instead of showing a window.
    int InitInstance();
};

} // namespace revazavu
