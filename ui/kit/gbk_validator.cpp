/*
 * Limits edit text by its GBK byte length: validate rejects over-long input outright, and fixup
 * cuts it back through a GBK round trip.
 */
#include "ui/kit/gbk_validator.h"

#include "platform/qgbk.h"

namespace ui {

GbkLengthValidator::GbkLengthValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State GbkLengthValidator::validate(QString& input, int& /*pos*/) const {
    return platform::gbkLength(input) <= static_cast<std::size_t>(m_maxBytes) ? Acceptable
                                                                              : Invalid;
}

void GbkLengthValidator::fixup(QString& input) const {
    const std::string gbk = platform::toGbk(input);
    // Truncation works on the GBK bytes, so a limit of 3 keeps only one Chinese character.
    input = platform::fromGbk(platform::gbkTruncate(gbk, static_cast<std::size_t>(m_maxBytes)));
}

}  // namespace ui
