#pragma once
// The updater's one-page dialog: shows the installed and the offered version, and on the
// user's word closes the console, downloads the new files and puts them in place.

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "updater/console_closer.h"
#include "updater/download_run.h"
#include "updater/message_service.h"
#include "updater/update_config.h"
#include "updater/updater_options.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace updater {

class UpdateSession;

struct UpdateOffer {
    UpdaterSettings settings;
    QString offeredVersion;
    QString descriptionFile;  // the fetched "update.ini"
};

class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    CUpdateDlg(const UpdaterOptions& options, UpdateSession& session, UpdateOffer offer,
               QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    bool downloading() const { return m_run && m_run->running(); }
    bool closingConsole() const { return m_closing; }

public slots:
    void reject() override;

private:
    enum class Stage { Offered, Working, Finished };

    void buildControls();
    void onOk();
    void startUpdate();
    // Asks before it ends a running console, then ends it off this thread; the download
    // follows when none runs any more.
    void closeRunningConsole();
    void onConsoleClosed(bool allEnded);
    void startDownload();
    void onProgress(int percent);
    void onFailed(const DownloadFailure& failure);
    void onSucceeded();
    void backToOffer();
    void setWaitCursor(bool on);
    MessageAnswer tell(MessageIcon icon, const QString& title, const QString& text,
                       MessageButtons buttons = MessageButtons::Ok);

    const UpdaterOptions& m_options;
    UpdateSession& m_session;
    UpdateOffer m_offer;
    Stage m_stage = Stage::Offered;
    bool m_waitCursor = false;
    std::vector<FileEntry> m_files;
    ConsoleCloser m_closer;
    bool m_closing = false;
    std::unique_ptr<DownloadRun> m_run;

    QListWidget* m_products = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace updater
