// Varnex, the administration console.

#include <QApplication>

#include "ui/shell/app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CTavikManageApp app;
    // When InitInstance returns false, the program exits with status 0 and never enters the event
    // loop.
    if (!app.InitInstance()) return 0;
    return QApplication::exec();
}
