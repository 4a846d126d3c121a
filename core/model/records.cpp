/*
 * Packs a device's texts end to end in one buffer, with m_end holding each text's end offset.
 * Changing a single text rebuilds the whole block.
 */
#include "core/model/records.h"

#include <cstring>

void DeviceRecord::SetTexts(const Texts& texts) {
    std::size_t total = 0;
    for (std::string_view t : texts) total += t.size();
    // At least one byte is allocated, so m_text is never null, even when every text is empty.
    auto block = std::make_unique<char[]>(total == 0 ? 1 : total);
    std::uint32_t end = 0;
    // For example, name "ab" and serial "cde" with the rest empty give m_end 2, 5, 5, …, so
    // Text(kSerial) spans offsets 2 to 5.
    for (std::size_t i = 0; i < kTextCount; ++i) {
        if (!texts[i].empty()) std::memcpy(block.get() + end, texts[i].data(), texts[i].size());
        end += static_cast<std::uint32_t>(texts[i].size());
        m_end[i] = end;
    }
    // Built aside first: a value may point into the block being replaced.
    m_text = std::move(block);
}

DeviceRecord::Texts DeviceRecord::AllTexts() const {
    Texts texts;
    for (std::size_t i = 0; i < kTextCount; ++i) texts[i] = Text(static_cast<TextField>(i));
    return texts;
}

void DeviceRecord::SetText(TextField f, std::string_view value) {
    Texts texts = AllTexts();
    // texts holds views into the current block; SetTexts copies them into a new block before the
    // old one is freed.
    texts[f] = value;
    SetTexts(texts);
}
