#pragma once
// Private-profile (.ini) files with the classic Windows semantics: section and key names
// compare case-insensitively in ASCII, values are GBK bytes, a missing file, section or
// key yields the caller's default, and a write changes one line and keeps the rest of the
// file byte for byte.

#include <string>

namespace platform {

// Longest value a read returns, in bytes; longer values are cut at a character boundary.
inline constexpr std::size_t kProfileValueLimit = 1023;

// The leading decimal integer of the value (optionally signed); 0 when the value does not
// start with a number; the default when the key is missing.
int readProfileInt(const std::string& section, const std::string& key, int defaultValue,
                   const std::string& file);

std::string readProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& file);

// Writes go to a temporary file that is renamed over the old one, so a crash never
// leaves half a settings file. Return false when the file cannot be written.
bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file);

bool writeProfileInt(const std::string& section, const std::string& key, int value,
                     const std::string& file);

// Removes a key; returns true when the file is as asked afterwards.
bool deleteProfileKey(const std::string& section, const std::string& key, const std::string& file);

}  // namespace platform
