#pragma once
// Texts as a widget shows them: the core's bilingual texts and in-code pairs, in the
// language fixed at start-up, converted from UTF-8 once at the widget boundary.

#include <QString>

#include "core/model/language.h"
#include "core/text.h"

namespace ui {

inline QString T(const char* english, const char* chinese) {
    return QString::fromUtf8(Tr(english, chinese));
}

inline QString T(const varnex::Text& text) {
    return QString::fromUtf8(text.Pick());
}

}  // namespace ui
