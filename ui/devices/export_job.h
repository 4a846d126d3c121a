#pragma once
// Writes the listed devices to a CSV file without holding the window: the lines are built
// from the caches a slice of rows per turn of the event loop, each slice under the lock
// alone, and the file is written and saved on a thread of its own, since saving waits for
// the disk. The devices are the ones listed when the user asked, in that order; each row's
// cells are read when its slice is built, and a device deleted before then is left out.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "core/model/records.h"

class LinkPort;

class ExportJob : public QObject {
    Q_OBJECT
public:
    ExportJob(LinkPort& link, std::vector<int> ids, QString path, bool chinese, QObject* parent);
    // Waits for a file being written; lines not built yet are not written.
    ~ExportJob() override;

    void Start();
    // Builds what is left at once and waits for the file (the caches are about to go);
    // finished has been emitted when it returns.
    void FinishNow();

    // Rows a turn of the event loop builds.
    static constexpr std::size_t kRowsPerPass = 2000;

signals:
    // Once, after the save; when it failed, why.
    void finished(bool saved, const QString& error);

private:
    void BuildSlice(std::size_t rows);
    void StartWriting();
    void Deliver();

    LinkPort& m_link;
    std::vector<int> m_ids;
    std::size_t m_next = 0;
    AccountRecord m_own;
    bool m_chinese;
    QString m_path;
    std::string m_bytes;
    QTimer m_slice;
    bool m_writing = false;
    std::thread m_writer;
    // Set by the writer; read after it has been joined.
    bool m_saved = false;
    QString m_error;
    bool m_delivered = false;
};
