#pragma once
// What the runs that drive the console's window share: the offscreen main frame counting
// what its link tells it, and an event loop run until a condition holds.

#include <QEventLoop>
#include <QTimer>

#include "chaos_support.h"
#include "ui/shell/main_frame.h"

namespace chaos {

// The main frame, counting what its link tells it before passing it on.
class CountingFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    void post(LinkEvent event) override {
        Count(event);
        CMainFrame::post(std::move(event));
    }
    void send(LinkEvent event) override {
        Count(event);
        CMainFrame::send(std::move(event));
    }
    std::atomic<long> changes{0};
    std::atomic<long> logLines{0};
    std::atomic<long> logins{0};

    // Ids of the renewal notifications received, each as often as it came.
    std::multiset<int> Renewed() {
        std::lock_guard lock(m_mutex);
        return m_renewed;
    }
    void ForgetRenewed() {
        std::lock_guard lock(m_mutex);
        m_renewed.clear();
    }

private:
    void Count(const LinkEvent& e) {
        if (IsChangeMessage(e.message) && e.id != 0) ++changes;
        if (e.message == LinkMessage::WM_LOG_LINE && !e.serverError) ++logLines;
        if (e.message == LinkMessage::WM_LINK_STATE && e.param == kLinkLoggedIn) ++logins;
        if (e.message == LinkMessage::WM_DEVICES_CHANGED &&
            e.As<DeviceChange>() == DeviceChange::Renewed) {
            std::lock_guard lock(m_mutex);
            m_renewed.insert(e.id);
        }
    }

    std::mutex m_mutex;
    std::multiset<int> m_renewed;
};

// Runs the event loop as the application's exec() does until the condition holds (checked
// every millisecond) or the time is up. QTest::qWait and qWaitFor sleep between rounds,
// which would slow every blocking send from the link to the pace of the test.
template <class Pred>
bool RunUntil(Pred&& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.exit(0);
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    check.start(1);
    loop.exec();
    return done();
}

}  // namespace chaos
