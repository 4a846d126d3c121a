#pragma once
// The updater's rules that need no window and no network: version comparison, where a
// listed file goes, and how far a download has come.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace updater {

// Orders two version texts: negative, zero or positive as a is lower than, equal to or
// higher than b. Each text is read as numbers separated by dots from its start (after
// spaces) up to the first character that continues no number; the parts are compared as
// whole numbers one by one, a missing part counting 0. So 1.10 > 1.9 > 1.2.3 > 1.2 = 1.2.0,
// "2.0 beta" = 2.0, and a text that starts with no number counts 0.
int compareVersions(const QString& a, const QString& b);

bool isNewerVersion(const QString& offered, const QString& installed);

// The local file a listed file replaces: the program folder, the listed folder (written
// "\" or "\sub\" by tools of other systems; '/' works as well, and the separators at
// either end are optional) and the part of the object path after its last separator.
// Nothing when the result would leave the program folder ("..", a drive or network
// path, no file name at all). programFolder ends with '/'.
std::optional<QString> resolveTarget(const QString& programFolder, const QString& folder,
                                     const QString& objectPath);

// True when the folder that would hold target lies inside programFolder once every
// symbolic link on the way is followed: a sub-folder that is a link may lead anywhere.
// Judged on the part of the folder that exists (a folder still missing leads nowhere); a
// link that leads nowhere is refused.
bool staysInsideOnDisk(const QString& programFolder, const QString& target);

// A "sha256%d" value: 64 hex digits, any case. Returns them in lower case; nothing when
// the value is not a SHA-256 digest.
std::optional<QByteArray> parseSha256(const QString& value);

// Percent for the progress bar; -1 when the total is unknown (no or zero length), so the
// bar shows activity instead of a wrong figure. Never above 100, even when a server sends
// more than it announced.
int progressPercent(qint64 received, qint64 total);

}  // namespace updater
