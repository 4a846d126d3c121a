// Varnex, the administration console.

#include <QApplication>

#include "migrate/dlg_migrate.h"
#include "shell/app.h"
#include "shell/main_frame.h"
#include "shell/ui_services.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CMainFrame::SetMigrationRunner([](CMainFrame& frame) {
        CDlgMigrate dialog(frame.Link().Data(), frame.Link().ServerAddressText(),
                           frame.Link().ServerPort(), migrate::Settings{}, &frame);
        ui::DialogRunner::exec(dialog);
    });
    CTavikManageApp app;
    if (!app.InitInstance()) return 0;
    return QApplication::exec();
}
