// Message boxes in a process where no test hook was ever used, as in the console itself.
// A file of its own: any other test's hooks would make boxes recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/kit/ui_services.h"

namespace {

TEST(MessageService, BoxesAreNotRecordedWithoutATestHook) {
    static int argc = 1;
    static char name[] = "message_service_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    int shown = 0;
    QTimer closer;
    // The box is real and modal: close it as a user would once it is up.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++shown;
            box->accept();
        }
    });
    closer.start(10);
    for (int i = 0; i < 3; ++i)
        ui::MessageService::show(nullptr, ui::MessageService::Icon::Information, "title", "text");
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(ui::MessageService::takeShown().empty());
}

}  // namespace
