/*
 * Starts and tracks the device CSV export and import jobs. Each entry point asks for a file
 * through the services, makes a job parented to the window, disables its button, and clears its
 * QPointer when the job's finished signal fires; while a job of that kind exists, the entry point
 * returns at once. Link events are forwarded to a running import, and Stop ends both jobs.
 */
#include "ui/devices/device_csv_transfer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include "core/devices/device_csv.h"
#include "core/devices/device_rules.h"
#include "core/link/link_port.h"
#include "core/model/language.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

DeviceCsvTransfer::DeviceCsvTransfer(ui::Services& services, LinkPort& link,
                                     std::function<std::vector<int>()> listedIds,
                                     QPushButton& exportButton, QPushButton* importButton,
                                     QWidget& parent)
    : m_services(services),
      m_link(link),
      m_listedIds(std::move(listedIds)),
      m_exportButton(exportButton),
      m_importButton(importButton),
      m_parent(parent) {}

// The values go to the next ImportJob that is created; a running one keeps its own.
void DeviceCsvTransfer::SetImportTimings(int pauseMs, int answerWaitMs) {
    m_importPauseMs = pauseMs;
    m_answerWaitMs = answerWaitMs;
}

void DeviceCsvTransfer::Export() {
    if (m_export) return;
    const QString name =
        m_services.getSaveFileName(&m_parent, QString(), QString::fromUtf8("CSV文件 (*.csv)"),
                                   QString::fromUtf8("设备数据.csv"));
    if (name.isEmpty()) return;
    QString path = name;
    // ".csv" is appended only when there is no suffix: "devices" becomes "devices.csv", while
    // "devices.txt" is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    // What the list shows now, in its order; the cells come from the caches as the rows are
    // built.
    m_export = new ExportJob(m_link, m_listedIds(), path, ChineseUi(), &m_parent);
    // The button stays disabled until the job's finished signal.
    m_exportButton.setEnabled(false);
    connect(m_export, &ExportJob::finished, this, [this](bool saved, const QString& error) {
        m_exportButton.setEnabled(true);
        // deleteLater, because this lambda runs from the job's own signal.
        m_export->deleteLater();
        m_export = nullptr;
        if (!saved)
            m_services.showMessage(
                &m_parent, ui::Services::Icon::Error, T(devices::kTitleError),
                T({"The file could not be written: ", "文件写入失败："}) + error);
    });
    m_export->Start();
}

void DeviceCsvTransfer::Import() {
    if (m_import) return;
    const QString path =
        m_services.getOpenFileName(&m_parent, QString(), QString::fromUtf8("CSV文件 (*.csv)"));
    if (path.isEmpty()) return;
    const QString title = QCoreApplication::applicationName();
    QFile file(path);
    // The file error text is shown and nothing is parsed.
    if (!file.open(QIODevice::ReadOnly)) {
        m_services.showMessage(&m_parent, ui::Services::Icon::Error, title,
                               QString::fromUtf8("文件无法读取：") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    devices::CsvRead read = devices::ReadCsv(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A wrong header refuses the whole file before anything is sent.
    if (!read.headerOk) {
        m_services.showMessage(&m_parent, ui::Services::Icon::None, title,
                               QString::fromUtf8(devices::kImportBadHeader));
        return;
    }
    QString notes;
    // The import exists in the Chinese layout alone.
    for (const std::string& note : devices::UnreadLineNotes(read, true))
        notes += QString::fromStdString(note) + '\n';
    devices::ImportRun run(std::move(read.rows), m_link.OwnAccount());
    run.CountUnreadLines(read.Unread());
    // Check returns a message when the planned import is refused; it is shown and no job starts.
    if (auto message = run.Check()) {
        m_services.showMessage(&m_parent, ui::Services::Icon::None, title,
                               QString::fromStdString(*message));
        return;
    }
    // The notes on unread lines go to the job for its summary.
    m_import = new ImportJob(m_services, m_link, std::move(run), m_importPauseMs, m_answerWaitMs,
                             notes, &m_parent);
    // The import button is null in the English layout.
    if (m_importButton) m_importButton->setEnabled(false);
    connect(m_import, &ImportJob::finished, this, [this] {
        if (m_importButton) m_importButton->setEnabled(true);
        m_import->deleteLater();
        m_import = nullptr;
    });
    m_import->Start();
}

// Events are dropped when no import runs.
void DeviceCsvTransfer::OnEvent(const LinkEvent& event) {
    if (m_import) m_import->OnEvent(event);
}

void DeviceCsvTransfer::Stop() {
    // An export under way reads the caches until its last row: it ends now, file included.
    if (m_export) m_export->FinishNow();
    // An import of a login that is over stops; its summary says what was done.
    if (m_import) m_import->Cancel();
}
