/*
 * Holds the helpers that the unit, group and service-device rules share: owner lists from the user
 * cache, byte-level trimming and quote checks, and cached GBK conversions of fixed texts. It also
 * gives the login-then-selection refusals and builds the delete question.
 */
#include "core/org/record_rules.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/gbk.h"

namespace org {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

template <class Keep>
std::vector<OwnerChoice> Owners(const UserCache& users, Keep keep) {
    std::vector<OwnerChoice> owners;
    users.ForEach([&](const AccountRecord& a) {
        if (keep(a)) owners.push_back({a.id, a.name});
    });
    std::sort(owners.begin(), owners.end(), [](const OwnerChoice& a, const OwnerChoice& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return owners;
}

}  // namespace

std::vector<OwnerChoice> Level3Owners(const UserCache& users) {
    return Owners(users, [](const AccountRecord& a) { return a.level == kLevel3; });
}

std::vector<OwnerChoice> AllOwners(const UserCache& users) {
    return Owners(users, [](const AccountRecord&) { return true; });
}

std::string TrimBlanks(std::string_view text) {
    // Trims from both ends: "\t ab \n" gives "ab". An all-blank text gives an empty string,
    // because the first loop runs b up to e.
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

bool HasSingleQuote(std::string_view text) {
    return text.find('\'') != std::string_view::npos;
}

const std::string& GbkText(const Text& text, bool chinese) {
    // Rows of 20,000 records use the same few texts: convert each once. A deque keeps the
    // references handed out valid while more texts are added.
    thread_local std::deque<std::pair<const char*, std::string>> converted;
    const char* utf8 = chinese ? text.chinese : text.english;
    // A linear scan finds entries by pointer address, not by content, so each distinct address is
    // converted once per thread.
    for (const auto& [key, value] : converted)
        if (key == utf8) return value;
    converted.emplace_back(utf8, platform::utf8ToGbk(utf8));
    return converted.back().second;
}

std::optional<Refusal> CheckLoggedIn(bool loggedIn) {
    if (!loggedIn) return Refusal{kNotLoggedIn, kTitleError};
    return std::nullopt;
}

std::optional<Refusal> CheckSelection(bool loggedIn, bool selected, const Text& selectMessage) {
    // The login is checked first, so a logged-out user is told so even when no row is selected.
    if (!loggedIn) return Refusal{kNotLoggedIn, kTitleError};
    if (!selected) return Refusal{selectMessage, kTitleHints};
    return std::nullopt;
}

std::string DeleteQuestion(const Text& lead, std::string_view gbkName, const Text& tail) {
    // Lead and tail are already UTF-8 in the picked language; only the record's name is converted
    // from GBK.
    return std::string(lead.Pick()) + platform::gbkToUtf8(gbkName) + tail.Pick();
}

}  // namespace org
