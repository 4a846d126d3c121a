#include "ui/kit/paint_throttle.h"

#include <QWidget>

namespace lists {

PaintThrottle::PaintThrottle(QWidget* widget) : QObject(widget), m_widget(widget) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_widget->updatesEnabled()) return;  // nothing changed since the last paint
        m_widget->setUpdatesEnabled(true);       // one paint for what was held back
        m_timer.start();
    });
}

void PaintThrottle::Changed() {
    if (m_timer.isActive())
        m_widget->setUpdatesEnabled(false);
    else
        m_timer.start();
}

}  // namespace lists
