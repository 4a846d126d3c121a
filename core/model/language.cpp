/*
 * Keeps the two start-up flags in relaxed atomics, so the worker thread can read them without a
 * lock.
 */
#include "core/model/language.h"

#include <atomic>

namespace {
std::atomic<bool> g_chineseUi{false};
std::atomic<bool> g_oemMode{false};
}  // namespace

bool ChineseUi() {
    return g_chineseUi.load(std::memory_order_relaxed);
}
void SetChineseUi(bool chinese) {
    g_chineseUi = chinese;
}
bool OemMode() {
    return g_oemMode.load(std::memory_order_relaxed);
}
void SetOemMode(bool oem) {
    g_oemMode = oem;
}
