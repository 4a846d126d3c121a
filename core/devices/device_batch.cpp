/*
 * Turns the batch-add dialog's text into add-device requests. BatchLines splits the text into
 * lines. ParseBatch cuts each line with CutBatchLine, trims and splits it, then fills a
 * DeviceFields from the six fields. Lines that cannot become a device are reported by their
 * 1-based number instead of being dropped silently.
 */
#include "core/devices/device_batch.h"

#include <cctype>
#include <cstdlib>

#include "platform/gbk.h"

namespace devices {
namespace {

bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Leading white space and a sign allowed, reading stops at the first other character, no
// digits give 0; out-of-range values saturate instead of wrapping.
int AtoI(const std::string& s) {
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

std::string_view CutBatchLine(std::string_view gbkLine) {
    return platform::gbkTruncate(gbkLine, kBatchLineLimit);
}

std::vector<std::string> BatchLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // The test is <= rather than <, so text ending in LF yields a final empty line. For example,
    // "a\r\nb\n" gives "a", "b" and "". Empty text gives one empty line, which ParseBatch skips as
    // blank.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    return lines;
}

BatchParse ParseBatch(const std::vector<std::string>& gbkLines, const AddDates& dates) {
    // The remark is converted once, on the first call, and every device of every batch shares it.
    static const std::string remark = platform::utf8ToGbk("批量添加");
    BatchParse out;
    for (std::size_t n = 0; n < gbkLines.size(); ++n) {
        // The cut at 255 bytes comes before trimming, so leading spaces still count toward the
        // limit.
        std::string_view line = CutBatchLine(gbkLines[n]);
        while (!line.empty() && Space(line.front())) line.remove_prefix(1);
        while (!line.empty() && Space(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::size_t pos = 0;
        // Splitting stops after six fields, so anything past the sixth comma is ignored. Empty
        // pieces are skipped, so "a,,b,1,2,3,4" still gives six fields.
        while (pos < line.size() && fields.size() < 6) {
            const std::size_t comma = line.find(',', pos);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            if (end > pos) fields.emplace_back(line.substr(pos, end - pos));
            pos = end + 1;
        }
        // The number is the index in gbkLines plus one, so blank lines still count toward the
        // numbering.
        const int number = static_cast<int>(n + 1);
        if (fields.size() < 6) {
            out.shortLines.push_back(number);
            continue;
        }
        // Only the name and serial are checked for quotes; the four numeric fields go through
        // AtoI.
        if (fields[0].find('\'') != std::string::npos ||
            fields[1].find('\'') != std::string::npos) {
            out.quoteLines.push_back(number);
            continue;
        }
        DeviceFields d;
        d.name = fields[0];
        d.serial = fields[1];
        d.type = AtoI(fields[2]);
        d.owner = AtoI(fields[3]);
        d.unit = AtoI(fields[4]);
        d.group = AtoI(fields[5]);
        d.sim = "0";
        d.innerName = "0";
        d.remark = remark;
        d.registrationDate = dates.registration;
        d.serviceExpiry = dates.serviceExpiry;
        out.devices.push_back(std::move(d));
    }
    return out;
}

}  // namespace devices
