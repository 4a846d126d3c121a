#pragma once
// The one bilingual text of the core: every rule that a dialog, a page or varnexctl shows
// hands back a Text (both languages, UTF-8), and the caller picks the language. A refusal
// is such a text with the title of its box.

namespace varnex {

struct Text {
    const char* english;
    const char* chinese;
    // The text of the language fixed at start-up.
    const char* Pick() const;
    const char* In(bool chinese) const { return chinese ? this->chinese : english; }
    bool operator==(const Text& other) const;
};

struct Refusal {
    Text message;
    Text title;
    int id = 0;  // the string-table id of the message; 0 for texts of our own
};

inline constexpr Text kTitleError{"Error", "错误"};  // string 20001
inline constexpr Text kTitleTip{"Tip", "提示"};      // string 20004
inline constexpr Text kTitleHints{"Operation hints", "操作提示"};

}  // namespace varnex
