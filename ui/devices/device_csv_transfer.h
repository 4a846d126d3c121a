#pragma once
// The device CSV file both ways: export writes the listed devices, in the list's order, to
// the file the user picks (ExportJob); import reads a file, refuses it whole when its
// header or plan is wrong, and adds what it holds (ImportJob). Each runs while the window
// goes on, one at a time, its button disabled until it ends.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "ui/devices/export_job.h"
#include "ui/devices/import_job.h"

namespace ui {
class Services;
}

class LinkPort;
class QPushButton;
class QWidget;

class DeviceCsvTransfer : public QObject {
    Q_OBJECT
public:
    // `listedIds` gives the rows the list shows, in its order, when the file has been
    // picked. The English layout has no import button (`importButton` null).
    DeviceCsvTransfer(ui::Services& services, LinkPort& link,
                      std::function<std::vector<int>()> listedIds, QPushButton& exportButton,
                      QPushButton* importButton, QWidget& parent);

    void SetImportTimings(int pauseMs, int answerWaitMs);

    void Export();
    void Import();
    ExportJob* RunningExport() const { return m_export; }
    ImportJob* RunningImport() const { return m_import; }
    // Every link event: a running import counts its answers from them.
    void OnEvent(const LinkEvent& event);
    // The caches are about to go: an export builds the rest of its file now, an import
    // stops with its summary.
    void Stop();

private:
    ui::Services& m_services;
    LinkPort& m_link;
    std::function<std::vector<int>()> m_listedIds;
    QPushButton& m_exportButton;
    QPushButton* m_importButton;
    QWidget& m_parent;
    int m_importPauseMs = 0;
    int m_answerWaitMs = 0;
    QPointer<ExportJob> m_export;
    QPointer<ImportJob> m_import;
};
