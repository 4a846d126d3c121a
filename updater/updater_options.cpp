/*
 * Builds the production options from the platform's program folder, the Qt temporary folder, the
 * instance lock path and the platform's opener and process termination.
 */
#include "updater/updater_options.h"

#include <QDir>
#include <QFile>

#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace updater {

UpdaterOptions defaultOptions(MessageService& messages) {
    UpdaterOptions o;
    o.programFolder = QFile::decodeName(platform::programFolder().c_str());
    o.tempFolder = QDir::tempPath() + QLatin1Char('/');
    o.lockPath = QFile::decodeName(platform::instanceLockPath("ZEVAVAZA").c_str());
    o.messages = &messages;
    // QFile::encodeName turns the QString path into the local 8-bit form that the platform call
    // takes, the reverse of decodeName above.
    o.openFile = [](const QString& path) {
        platform::openWithDefaultApplication(QFile::encodeName(path).toStdString());
    };
    o.terminateProcess = [](int pid) { return platform::terminateProcess(pid); };
    return o;
}

}  // namespace updater
