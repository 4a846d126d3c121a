#pragma once
// Opening a document with the desktop's default application, as a file manager would.

#include <string>

namespace platform {

// Starts the desktop's opener for path and does not wait for it. False when no opener
// could be started (no desktop tools installed); whether the document then opens is up to
// the desktop.
bool openWithDefaultApplication(const std::string& path);

}  // namespace platform
