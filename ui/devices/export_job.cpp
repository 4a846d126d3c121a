/*
 * Exports the given device ids as a CSV file. A zero-interval timer appends kRowsPerPass rows per
 * event-loop pass while holding the data lock, so the event loop keeps running between slices.
 * After the last id, a worker thread writes the bytes through QSaveFile and queues Deliver back
 * onto this object's thread. FinishNow instead builds the rest at once and delivers before
 * returning. Deliver emits finished once, with the success flag and any error text.
 */
#include "ui/devices/export_job.h"

#include <QSaveFile>

#include <algorithm>

#include "core/devices/device_csv.h"
#include "core/link/link_port.h"

ExportJob::ExportJob(LinkPort& link, std::vector<int> ids, QString path, bool chinese,
                     QObject* parent)
    : QObject(parent),
      m_link(link),
      m_ids(std::move(ids)),
      m_own(link.OwnAccount()),
      m_chinese(chinese),
      m_path(std::move(path)) {
    // An interval of 0 makes the timer fire on each pass of the event loop.
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, [this] { BuildSlice(kRowsPerPass); });
}

ExportJob::~ExportJob() {
    // The writer captures `this` and sets m_saved and m_error, so it is joined before the object
    // goes away.
    if (m_writer.joinable()) m_writer.join();
}

void ExportJob::Start() {
    m_bytes = devices::WriteCsv({});  // the header line
    // Space is reserved for about 200 bytes per row on top of the header line.
    m_bytes.reserve(m_bytes.size() + m_ids.size() * 200);
    m_slice.start();
}

void ExportJob::BuildSlice(std::size_t rows) {
    const std::size_t end = std::min(m_ids.size(), m_next + rows);
    {
        const ClientData& data = m_link.Data();
        // The lock is held for one slice only and released between passes. Ids no longer found in
        // the cache are skipped and produce no row.
        auto lock = data.Lock();
        for (; m_next < end; ++m_next)
            if (const DeviceRecord* d = data.devices.Find(m_ids[m_next]))
                devices::AppendCsvLine(m_bytes, devices::ExportRow(*d, data, m_own, m_chinese));
    }
    if (m_next == m_ids.size()) StartWriting();
}

void ExportJob::StartWriting() {
    m_slice.stop();
    // Guards against a second thread when FinishNow runs after the timer's last slice has already
    // started writing.
    if (m_writing) return;
    m_writing = true;
    // The bytes are moved into the thread, which leaves m_bytes empty; the path is copied.
    m_writer = std::thread([this, bytes = std::move(m_bytes), path = m_path] {
        // A failed write never leaves half a file in place of a good one. The file holds
        // the passwords of the accounts below this one: only its owner may read it, also
        // when it replaces a file others could read.
        QSaveFile file(path);
        m_saved = file.open(QIODevice::WriteOnly) &&
                  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                  file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                      static_cast<qint64>(bytes.size()) &&
                  file.commit();
        if (!m_saved) m_error = file.errorString();
        // The queued call runs Deliver on this object's thread, not on the writer thread.
        QMetaObject::invokeMethod(this, &ExportJob::Deliver, Qt::QueuedConnection);
    });
}

void ExportJob::FinishNow() {
    if (m_next < m_ids.size()) BuildSlice(m_ids.size() - m_next);
    StartWriting();
    // Deliver joins the writer, so FinishNow blocks until the file is written. The later queued
    // Deliver then returns at once, because m_delivered is already set.
    Deliver();
}

void ExportJob::Deliver() {
    if (m_delivered) return;
    if (m_writer.joinable()) m_writer.join();
    m_delivered = true;
    emit finished(m_saved, m_error);
}
