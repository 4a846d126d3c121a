// Message boxes of scripted services on which no test hook was ever used.
// A file of its own: the boxes it shows are real.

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
    ui::ScriptedServices services;
    for (int i = 0; i < 3; ++i)
        services.showMessage(nullptr, ui::Services::Icon::Information, "title", "text");
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(services.takeShown().empty());
}

}  // namespace
