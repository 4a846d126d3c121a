/*
 * Picks a text's language through Tr and compares two texts by the contents of both strings.
 */
#include "core/text.h"

#include <cstring>

#include "core/model/language.h"

namespace varnex {

const char* Text::Pick() const {
    return Tr(english, chinese);
}

bool Text::operator==(const Text& other) const {
    return std::strcmp(english, other.english) == 0 && std::strcmp(chinese, other.chinese) == 0;
}

}  // namespace varnex
