#include "ui/shell/app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QProcess>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "core/model/language.h"
#include "platform/paths.h"
#include "ui/kit/ui_services.h"
#include "ui/migrate/dlg_migrate.h"
#include "ui/shell/main_frame.h"

namespace {

// A language change ends the process at once: no quit confirmation, no orderly shutdown,
// and no static destructors racing the link's threads.
void ExitNow(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

std::function<void(int)>& ExitFunction() {
    static std::function<void(int)> exitFn = &ExitNow;
    return exitFn;
}

QString ProgramFile(const char* name) {
    return QString::fromStdString(platform::programFolder() + name + platform::executableSuffix());
}

}  // namespace

CTavikManageApp::CTavikManageApp(shellcfg::ShellTimings timings)
    : CTavikManageApp(m_qtServices, timings) {}

CTavikManageApp::CTavikManageApp(ui::Services& services, shellcfg::ShellTimings timings)
    : m_services(services), m_timings(timings) {
    // The taskbar groups the windows and finds their icon by this identifier; on Linux
    // desktops it is the name of the desktop entry the package installs (varnex.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("varnex"));
}

CTavikManageApp::~CTavikManageApp() {
    m_frame.reset();
    if (m_qtTexts) QCoreApplication::removeTranslator(m_qtTexts.get());
}

bool CTavikManageApp::StartUpdater() {
    return QProcess::startDetached(ProgramFile("update"), {},
                                   QString::fromStdString(platform::programFolder()));
}

bool CTavikManageApp::InitInstance() {
    StartUpdater();
    SetChineseUi(shellcfg::IsChineseLang(shellcfg::ReadLang()));
    if (ChineseUi()) InstallQtChineseTexts();
    QCoreApplication::setOrganizationName(QString::fromLatin1(shellcfg::kOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(shellcfg::kApplication));
    m_timings.link.frameBudget = FrameBudgetBytes(shellcfg::UserStore().FrameBudgetMb());

    FrameParts parts;
    parts.icon = ProgramIcon();
    parts.languageRestart = &CTavikManageApp::RestartInLanguage;
    parts.migration = [&services = m_services](CMainFrame& frame) {
        // The copy waits for the status texts the frame asked for, and after a reconnection
        // until the lists are loaded again.
        migrate::Settings settings;
        settings.sourceReady = [&link = frame.Link()] {
            return link.LoadingComplete() && link.DeviceStatusReceived();
        };
        CDlgMigrate dialog(services, frame.Link().Data(), frame.Link().ServerAddressText(),
                           frame.Link().ServerPort(), settings, &frame);
        services.execDialog(dialog);
    };
    m_frame = std::make_unique<CMainFrame>(m_services, m_timings, std::move(parts));
    return m_frame->Create() == 0;
}

void CTavikManageApp::InstallQtChineseTexts() {
    // "qt" names Qt's catalogue of all its modules' texts. Without it (a system that lacks
    // Qt's translations) Qt's texts stay English: the program works all the same.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    m_qtTexts = std::move(translator);
}

shellcfg::RestartOutcome CTavikManageApp::RestartInLanguage(int row) {
    const int previous = shellcfg::ReadLang();
    // A successor that reads the old "lang" would only start again in this language.
    if (!shellcfg::WriteLang(row)) return shellcfg::RestartOutcome::NotStored;
    // Started by its absolute path: a bare name would depend on the current folder and
    // the search path, and could end this process without a successor.
    if (!QProcess::startDetached(ProgramFile("Varnex"), {},
                                 QString::fromStdString(platform::programFolder()))) {
        shellcfg::WriteLang(previous);
        return shellcfg::RestartOutcome::NotStarted;
    }
    ExitFunction()(0);
    return shellcfg::RestartOutcome::Restarted;
}

void CTavikManageApp::SetExitForTesting(std::function<void(int)> exitFn) {
    ExitFunction() = exitFn ? std::move(exitFn) : std::function<void(int)>(&ExitNow);
}

QIcon CTavikManageApp::ProgramIcon() {
    const std::string custom = platform::programFolder() + "usericon.ico";
    if (platform::fileExists(custom)) {
        QIcon icon(QString::fromStdString(custom));
        if (!icon.isNull()) return icon;
    }
    return QIcon(QStringLiteral(":/varnex/varnex.png"));
}
