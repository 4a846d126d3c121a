#pragma once
// The widget boundary: GBK bytes to and from Qt's Unicode strings. Header-only so that
// platform/ itself needs no Qt.

#include <QString>

#include <string>
#include <string_view>

#include "platform/gbk.h"

namespace platform {

inline QString fromGbk(std::string_view gbk) {
    return QString::fromStdString(gbkToUtf8(gbk));
}

inline std::string toGbk(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

inline std::size_t gbkLength(const QString& text) {
    return gbkLength(std::string_view(text.toStdString()));
}

}  // namespace platform
