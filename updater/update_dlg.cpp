/*
 * Runs the update dialog through three stages: Offered, Working and Finished. OK in Offered reads
 * and checks the file list, asks to close a running console through ConsoleCloser, then starts a
 * DownloadRun. The run's signals drive the status label and the progress bar and end the stage.
 * Failure returns to Offered. Success records the new version and turns OK into a finish button.
 * Every message goes through tell, which lifts the wait cursor while a box is open; setWaitCursor
 * pushes the override cursor at most once.
 */
#include "updater/update_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "updater/console_closer.h"
#include "updater/update_session.h"

namespace updater {
namespace {

const QString kUpdateText = QStringLiteral("更新(&U)");
const QString kFinishText = QStringLiteral("完成(&O)");
const QString kTipTitle = QStringLiteral("提示");
// Title of the messages that name no title of their own.
const QString kAppTitle = QStringLiteral("Update");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

// The product list gets one row, item 0, holding the installed version; onSucceeded later rewrites
// that same row with the offered version.
CUpdateDlg::CUpdateDlg(const UpdaterOptions& options, UpdateSession& session, UpdateOffer offer,
                       QWidget* parent)
    : QDialog(parent), m_options(options), m_session(session), m_offer(std::move(offer)) {
    buildControls();
    connect(&m_closer, &ConsoleCloser::finished, this, &CUpdateDlg::onConsoleClosed);
    const QString& product = m_offer.settings.productName;
    m_products->addItem(product + QLatin1Char(' ') + m_offer.settings.installedVersion);
    m_status->setText(QStringLiteral("发现新的版本:") + product + QLatin1Char(' ') +
                      m_offer.offeredVersion);
    m_ok->setText(kUpdateText);
}

// The download run goes first, while the widgets it is connected to still exist. Then any override
// cursor this dialog pushed is popped, so the application is not left with a busy cursor.
CUpdateDlg::~CUpdateDlg() {
    m_run.reset();
    setWaitCursor(false);
}

void CUpdateDlg::buildControls() {
    setWindowTitle(QStringLiteral("在线更新"));
    const QIcon icon = style()->standardIcon(QStyle::SP_BrowserReload);
    setWindowIcon(icon);

    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* heading = new QLabel(QStringLiteral("在线升级"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // The heading is 1.3 times the default size; for example, 9 pt becomes 11.7 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    auto* caption = new QLabel(QStringLiteral("以下产品或组件已安装在您的系统上："), this);
    m_products = new QListWidget(this);
    m_products->setObjectName(QStringLiteral("productList"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // The bar counts percent; onProgress may switch it to busy mode and back.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_status = new QLabel(QStringLiteral("点击下一步查看可用的更新"), this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_ok = new QPushButton(QStringLiteral("下一步(&N)"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_ok, &QPushButton::clicked, this, &CUpdateDlg::onOk);
    // Cancel goes to the overridden reject, which stops the closing of the console or the download
    // before the dialog closes.
    connect(m_cancel, &QPushButton::clicked, this, &CUpdateDlg::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(heading);
    right->addWidget(caption);
    right->addWidget(m_products);
    right->addWidget(m_progress);
    right->addWidget(m_status);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(separator);
    layout->addLayout(buttons);
    resize(480, 320);
}

// What OK does depends on the stage. While Working it does nothing; the button is disabled then in
// any case.
void CUpdateDlg::onOk() {
    switch (m_stage) {
        case Stage::Offered:
            startUpdate();
            break;
        case Stage::Finished:
            // readme.txt opens only when it exists and an opener was supplied; the dialog is
            // accepted either way.
            if (const QString readme = m_options.programFolder + QStringLiteral("readme.txt");
                QFile::exists(readme) && m_options.openFile)
                m_options.openFile(readme);
            accept();
            break;
        case Stage::Working:
            break;
    }
}

void CUpdateDlg::startUpdate() {
    // The stage and the button change first, so a second click cannot start a second update.
    m_stage = Stage::Working;
    m_ok->setEnabled(false);
    setWaitCursor(true);

    // The list is judged before the console is closed: closing it for a list that cannot
    // be used would only cost the user their work.
    FileList list = readFileList(m_offer.descriptionFile, m_offer.settings.installedVersionBytes,
                                 m_options.programFolder, !m_offer.settings.publicKey.isEmpty());
    if (!list.error.isEmpty()) {
        tell(MessageIcon::Critical, kAppTitle, list.error);
        backToOffer();
        return;
    }
    // No error and no files means the description lists no FILE1 under the installed version's
    // section.
    if (list.files.empty()) {
        tell(MessageIcon::Information, kTipTitle,
             QStringLiteral("没有此版本可用的更新。\n可能是版本过老或者配置文件有问题。\n"
                            "请索取并安装最新程序。"));
        backToOffer();
        return;
    }
    // m_files must hold the list by the time startDownload passes it on, which happens either now
    // or after the console has closed.
    m_files = std::move(list.files);
    closeRunningConsole();
}

void CUpdateDlg::startDownload() {
    // Each attempt builds a fresh run, replacing the one from any earlier failed attempt.
    m_run = std::make_unique<DownloadRun>(m_session, m_files, m_options.syncFile);
    connect(m_run.get(), &DownloadRun::statusChanged, m_status, &QLabel::setText);
    connect(m_run.get(), &DownloadRun::progressChanged, this, &CUpdateDlg::onProgress);
    connect(m_run.get(), &DownloadRun::failed, this, &CUpdateDlg::onFailed);
    connect(m_run.get(), &DownloadRun::succeeded, this, &CUpdateDlg::onSucceeded);
    m_run->start();
}

void CUpdateDlg::closeRunningConsole() {
    const QString product = m_offer.settings.productName;
    const QString exe = consoleExecutableName(product);
    // With no console running, the download starts without asking the user.
    if (findConsoleProcesses(exe).empty()) {
        startDownload();
        return;
    }
    const MessageAnswer answer = tell(
        MessageIcon::Warning, kTipTitle,
        product +
            QStringLiteral("已在运行！\n请先关闭程序才能进行更新！\n如果选择确定将强行关闭程序！"),
        MessageButtons::OkCancel);
    // Cancel, or any other way of closing the box, returns to the offer with nothing closed.
    if (answer != MessageAnswer::Ok) {
        backToOffer();
        return;
    }
    TerminateSettings settings;
    settings.rounds = m_options.terminateRounds;
    settings.waitMs = m_options.terminateWaitMs;
    settings.terminate = m_options.terminateProcess;
    // m_closing marks the closer as active; onConsoleClosed and reject both clear it.
    m_closing = true;
    m_status->setText(QStringLiteral("正在关闭") + product + QStringLiteral("……"));
    m_closer.start(exe, std::move(settings));
}

// When not every console process ended, the status label goes back to the offer text before the
// error is shown, so it no longer says the console is closing.
void CUpdateDlg::onConsoleClosed(bool allEnded) {
    m_closing = false;
    if (allEnded) {
        startDownload();
        return;
    }
    const QString product = m_offer.settings.productName;
    m_status->setText(QStringLiteral("发现新的版本:") + product + QLatin1Char(' ') +
                      m_offer.offeredVersion);
    tell(MessageIcon::Critical, kAppTitle,
         product + QStringLiteral("无法关闭，可能没有足够的权限。\n请手动关闭程序后再进行更新。"));
    backToOffer();
}

void CUpdateDlg::onProgress(int percent) {
    // A negative percent selects busy mode, because a 0..0 range makes QProgressBar show a busy
    // indicator. The next non-negative value restores 0..100.
    if (percent < 0) {
        m_progress->setRange(0, 0);  // busy indicator: the size is unknown
        return;
    }
    m_progress->setRange(0, 100);
    m_progress->setValue(percent);
}

void CUpdateDlg::onFailed(const DownloadFailure& failure) {
    using Kind = DownloadFailure::Kind;
    const QString target = native(failure.target);
    switch (failure.kind) {
        case Kind::NotFound:
            tell(MessageIcon::Warning, kAppTitle,
                 QStringLiteral("升级失败！文件在服务器上找不到。"));
            break;
        case Kind::CannotCreate:
            tell(MessageIcon::Critical, kAppTitle,
                 QStringLiteral("写文件") + target +
                     QStringLiteral("错误！\n文件正在使用中，请先关闭程序！"));
            tell(MessageIcon::Warning, kAppTitle,
                 QStringLiteral("文件正在使用中！请先关闭Ostrel。"));
            break;
        case Kind::HttpError:
            tell(MessageIcon::Warning, kAppTitle,
                 QStringLiteral("升级失败！服务器返回错误（%1）：\n%2")
                     .arg(failure.detail, failure.objectPath));
            break;
        case Kind::ConnectionError:
            tell(MessageIcon::Warning, kAppTitle,
                 QStringLiteral("升级失败！无法从服务器下载文件：\n%1\n%2")
                     .arg(failure.objectPath, failure.detail));
            break;
        case Kind::WriteError:
            tell(MessageIcon::Critical, kAppTitle,
                 QStringLiteral("写文件") + target + QStringLiteral("错误！\n") + failure.detail);
            break;
        case Kind::ChecksumMismatch:
            tell(MessageIcon::Critical, kAppTitle,
                 QStringLiteral(
                     "升级失败！文件校验失败：\n%1\n下载的文件与更新列表中的SHA-256校验值不符。")
                     .arg(failure.objectPath));
            break;
        case Kind::ReplaceError:
            // An empty notRestored list means every old file came back. Otherwise the listed files
            // stay new and are shown one per line, with native separators.
            if (failure.notRestored.isEmpty())
                tell(MessageIcon::Critical, kAppTitle,
                     QStringLiteral("升级失败！文件%1无法替换（%2）。\n已替换的文件均已恢复原样，"
                                    "请关闭使用这些文件的程序后重试。")
                         .arg(target, failure.detail));
            else
                tell(MessageIcon::Critical, kAppTitle,
                     QStringLiteral("升级失败！文件%1无法替换（%2）。\n以下文件已是新版本，"
                                    "无法恢复原样，请重新安装程序：\n%3")
                         .arg(target, failure.detail,
                              QDir::toNativeSeparators(
                                  failure.notRestored.join(QLatin1Char('\n')))));
            break;
    }
    // Every kind of failure ends in Offered, with both buttons enabled, so the user can try again
    // or quit.
    backToOffer();
}

void CUpdateDlg::onSucceeded() {
    // Finished is set first, so the next OK click opens the readme and accepts the dialog.
    m_stage = Stage::Finished;
    m_products->item(0)->setText(m_offer.settings.productName + QLatin1Char(' ') +
                                 m_offer.offeredVersion);
    m_ok->setText(kFinishText);
    m_ok->setEnabled(true);
    // Once the files are in place, Cancel is disabled and OK is the way out.
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("完成更新！"));
    m_progress->setRange(0, 100);
    m_progress->setValue(100);
    // The description has been used up at this point; its private folder is removed when the
    // application object goes.
    QFile::remove(m_offer.descriptionFile);
    const bool recorded = writeInstalledVersion(m_options.programFolder + QStringLiteral("app.ini"),
                                                m_offer.offeredVersion);
    setWaitCursor(false);
    // A failed write leaves the old version in app.ini, so the next start offers the same update
    // again.
    if (!recorded)
        tell(MessageIcon::Critical, kAppTitle,
             QStringLiteral(
                 "文件已更新，但无法在app.ini中记录新版本号。\n下次启动时将再次提示更新。"));
}

void CUpdateDlg::backToOffer() {
    m_stage = Stage::Offered;
    m_ok->setText(kUpdateText);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    setWaitCursor(false);
}

void CUpdateDlg::reject() {
    // Stops the closing of the console or the transfer at once; what was already put in
    // place stays.
    m_closer.cancel();
    m_closing = false;
    // m_run is null until the first download starts.
    if (m_run) m_run->cancel();
    setWaitCursor(false);
    QDialog::reject();
}

void CUpdateDlg::setWaitCursor(bool on) {
    // Repeated calls with the same value do nothing, so each push of the override cursor is
    // matched by exactly one restore.
    if (on == m_waitCursor) return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

MessageAnswer CUpdateDlg::tell(MessageIcon icon, const QString& title, const QString& text,
                               MessageButtons buttons) {
    // The question must not show a busy cursor while it waits for the user.
    const bool busy = m_waitCursor;
    setWaitCursor(false);
    const MessageAnswer answer = m_options.messages->show(this, {icon, title, text, buttons});
    setWaitCursor(busy);
    return answer;
}

}  // namespace updater
