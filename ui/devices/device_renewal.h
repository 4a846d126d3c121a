#pragma once
// The renewal of the ticked devices: the fee dialog, whose values stay from one renewal to
// the next; a pump that sends a few renewals per tick of a timer, so the window goes on; a
// progress label; the answers counted until the last is in or the answer wait ends; and a
// summary that says "complete" only when every renewal was confirmed.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "core/devices/device_bulk.h"

namespace ui {
class Services;
}

class LinkPort;
class QLabel;
class QPushButton;
class QWidget;

class DeviceRenewal : public QObject {
    Q_OBJECT
public:
    // `button` is disabled while a renewal runs; `progress` shows how far it is.
    DeviceRenewal(ui::Services& services, LinkPort& link, QPushButton& button, QLabel& progress,
                  QWidget& parent);

    void SetTimings(int pumpMs, int progressMs, int answerWaitMs);

    // Asks for the fee and starts renewing `queue` (the ticked devices, in list order).
    void Start(std::vector<int> queue);
    bool Running() const { return m_running; }
    // What the pump timer and the progress timer run.
    void Pump();
    void ShowProgress();
    // An error reply names no request: while renewals wait for answers it counts as the
    // refusal of one of them. False when no renewal runs.
    bool TakeRefusal(const std::string& reason);
    void OnRenewed(int id);
    // The login is over: the queue's ids mean nothing any more, and nothing more is sent.
    void Stop();

private:
    ui::Services& m_services;
    void FinishWhenAnswered();
    void Finish();

    LinkPort& m_link;
    QPushButton& m_button;
    QLabel& m_progress;
    QWidget& m_parent;
    int m_pumpMs = 0;
    int m_progressMs = 0;
    int m_answerWaitMs = 0;
    int m_payMonths = 1;
    std::int64_t m_payFee = 0;
    bool m_running = false;
    devices::RenewalPump m_pump;
    devices::AnswerTally m_answers;
    QTimer m_pumpTimer;
    QTimer m_progressTimer;
    QTimer m_answerWait;
};
