#pragma once
// The console's notion of "now": the operation log, service periods and renewal dates
// read it, and tests set it.

#include <QDateTime>

namespace ui {

class Clock {
public:
    static QDateTime now();
    // Fixes now() until reset(); for tests.
    static void setForTesting(const QDateTime& fixed);
    static void reset();
};

}  // namespace ui
