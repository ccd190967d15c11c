// The program: the application object and its start-up.

#include "app/CDownloaderApp.h"

int main(int argc, char** argv) {
    revazavu::CDownloaderApp app(argc, argv);
    return app.InitInstance();
}
