#pragma once
// Batch add: the dialog's lines parsed, the good ones sent back to back, and the answers
// counted by the added devices' serials until the last is in or the answer wait ends. One
// box then tells what was sent, confirmed and refused, with the lines left out and why.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <string>

#include "core/devices/device_bulk.h"

namespace ui {
class Services;
}

class LinkPort;
class QPushButton;
class QWidget;

class DeviceBatchAdd : public QObject {
    Q_OBJECT
public:
    // `button` is disabled while the answers are awaited.
    DeviceBatchAdd(ui::Services& services, LinkPort& link, QPushButton& button, QWidget& parent);

    void SetAnswerWait(int ms) { m_answerWaitMs = ms; }

    void Start();
    bool Running() const { return m_running; }
    // An error reply names no request: while adds wait for answers it counts as the
    // refusal of one of them. False when no batch runs.
    bool TakeRefusal(const std::string& reason);
    void OnAdded(int id);
    // The login is over: answers to come belong to no batch.
    void Stop();

private:
    ui::Services& m_services;
    void Finish();

    LinkPort& m_link;
    QPushButton& m_button;
    QWidget& m_parent;
    int m_answerWaitMs = 0;
    bool m_running = false;
    devices::AnswerTally m_answers;
    std::size_t m_notSent = 0;
    QString m_notes;
    QTimer m_answerWait;
};
