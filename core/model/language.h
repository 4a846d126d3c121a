#pragma once
// The user-interface language and the OEM mode are fixed once at start-up and read
// everywhere a text is picked; the link reads them from its worker thread too.

#include <string>

bool ChineseUi();
void SetChineseUi(bool chinese);

bool OemMode();
void SetOemMode(bool oem);

// Picks the text of the language fixed at start-up (UTF-8 source texts).
inline const char* Tr(const char* english, const char* chinese) {
    return ChineseUi() ? chinese : english;
}
