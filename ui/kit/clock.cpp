/*
 * While the fixed time is valid, now() returns it instead of the system time, and reset() makes it
 * invalid again.
 */
#include "ui/kit/clock.h"

namespace ui {
namespace {
QDateTime g_fixed;  // invalid: the real clock
}

QDateTime Clock::now() {
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}
void Clock::setForTesting(const QDateTime& fixed) {
    g_fixed = fixed;
}
void Clock::reset() {
    g_fixed = QDateTime();
}

}  // namespace ui
