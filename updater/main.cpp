/*
 * Starts the updater: a Qt application, real message boxes and the options built around them, then
 * runs the update and returns its exit code.
 */
#include <QApplication>

#include "updater/message_service.h"
#include "updater/update_app.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    updater::QtMessageService messages;
    updater::CUpdateApp update(updater::defaultOptions(messages));
    return update.run();
}
