#pragma once
// Holds back the painting of a widget while its rows change many times a second: the first
// change of a burst is painted at once, later ones together once per interval. Every change
// of the rows reaches the event loop on its own turn (a link message, an import's answer),
// and a paint per turn would set the pace of the whole burst.

#include <QObject>
#include <QTimer>

class QWidget;

namespace lists {

class PaintThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr int kInterval = 50;  // ms

    // The throttle belongs to the widget and holds back its painting (and its children's).
    explicit PaintThrottle(QWidget* widget);

    // The widget's content changed.
    void Changed();

private:
    QWidget* m_widget;
    QTimer m_timer;
};

}  // namespace lists
