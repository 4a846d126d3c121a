// Preloaded (LD_PRELOAD) into the unpacked console by the package test, so that the
// program under test is the packaged one: it plays the user at the login dialog and
// reports what the status bar shows. It links none of the console's code and finds the
// widgets by their object names.
//
// Environment: VARNEX_DRIVER_REPORT, the file that receives the report lines;
// VARNEX_DRIVER_USER and VARNEX_DRIVER_PASSWORD; VARNEX_DRIVER_LANGUAGE, the row to
// choose in the language list (0 Chinese, 1 English) before logging in.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void Report(const QString& line) {
    QFile file(qEnvironmentVariable("VARNEX_DRIVER_REPORT"));
    if (file.open(QIODevice::Append | QIODevice::Text)) file.write((line + '\n').toUtf8());
}

// Ends the console at once: its own quit asks for confirmation.
[[noreturn]] void Finish(const QString& line) {
    Report(line);
    std::fflush(nullptr);
    std::_Exit(0);
}

void Step() {
    static bool loginClicked = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (auto* user = window->findChild<QLineEdit*>(QStringLiteral("userEdit"))) {
            if (loginClicked) return;
            auto* language = window->findChild<QComboBox*>(QStringLiteral("languageCombo"));
            const int wanted = qEnvironmentVariableIntValue("VARNEX_DRIVER_LANGUAGE");
            if (language && language->currentIndex() != wanted) {
                Report(QStringLiteral("language %1").arg(wanted));
                // As a user's choice in the list does; the console starts again.
                emit language->activated(wanted);
                return;
            }
            user->setText(qEnvironmentVariable("VARNEX_DRIVER_USER"));
            window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))
                ->setText(qEnvironmentVariable("VARNEX_DRIVER_PASSWORD"));
            loginClicked = true;
            window->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
            return;
        }
        if (auto* frame = qobject_cast<QMainWindow*>(window)) {
            for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>()) {
                const QString text = pane->text();
                if (text.endsWith(QStringLiteral(":Logged in")) ||
                    text.endsWith(QStringLiteral(":已登录")))
                    Finish(QStringLiteral("logged in: ") + text);
            }
        }
    }
}

void Start() {
    // The updater that the console starts inherits the preload as well.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QStringLiteral("Varnex"))
        return;
    Report(QStringLiteral("started %1").arg(QCoreApplication::applicationPid()));
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &Step);
    timer->start(50);
    // A console that never gets there must not outlive the test.
    QTimer::singleShot(60000, QCoreApplication::instance(), [] { Finish("gave up"); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
