#pragma once
// The application object: start-up order, the updater, the UI language and the main frame.

#include <QIcon>

#include <functional>
#include <memory>

#include "ui/kit/ui_services.h"
#include "ui/shell/settings.h"

class CMainFrame;
class QTranslator;

class CTavikManageApp {
public:
    explicit CTavikManageApp(shellcfg::ShellTimings timings = {});
    // Boxes, dialogs and the clock from `services` instead of the real ones; for tests.
    explicit CTavikManageApp(ui::Services& services, shellcfg::ShellTimings timings = {});
    ~CTavikManageApp();
    CTavikManageApp(const CTavikManageApp&) = delete;
    CTavikManageApp& operator=(const CTavikManageApp&) = delete;

    // Starts the updater, fixes the language, creates the main frame and runs the login.
    // False when the process is to end (the user quit at the login).
    bool InitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }

    // Starts "update" from the program folder without waiting; false when it is missing
    // or cannot run, which start-up ignores.
    static bool StartUpdater();

    // Stores the language row (0 Chinese, 1 English) as "lang", starts the program again
    // from its own folder and ends this process with exit code 0. When "lang" cannot be
    // stored nothing is started; when no new process can start, the old "lang" is put
    // back. Either way the program keeps running.
    static shellcfg::RestartOutcome RestartInLanguage(int row);
    // Tests replace the immediate exit.
    static void SetExitForTesting(std::function<void(int code)> exitFn);

    // "usericon.ico" from the program folder when present, else the built-in icon.
    static QIcon ProgramIcon();

private:
    void InstallQtChineseTexts();

    ui::QtServices m_qtServices;
    // Every page and dialog of the frame gets it.
    ui::Services& m_services;
    shellcfg::ShellTimings m_timings;
    // Qt's own texts (context menus of edit boxes, buttons of file dialogs) in Chinese;
    // installed for as long as this object lives.
    std::unique_ptr<QTranslator> m_qtTexts;
    std::unique_ptr<CMainFrame> m_frame;
};
