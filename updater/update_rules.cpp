/*
 * Pure helpers for the updater: version texts are cut into numeric parts and compared part by
 * part, listed file locations are turned into paths under the program folder and checked again on
 * disk after links are followed, digest texts are validated, and byte counts become a progress
 * percentage. None of them touches a window or the network.
 */
#include "updater/update_rules.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace updater {

namespace {

// The numeric parts at the start of a version text, each without its leading zeros, so
// parts of any length compare by their digits alone.
std::vector<QStringView> versionParts(QStringView text) {
    std::vector<QStringView> parts;
    text = text.trimmed();
    qsizetype i = 0;
    // Only ASCII digits count, because isDigit also accepts digits of other scripts that could
    // never form a version number.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) {
        const qsizetype begin = i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) ++i;
        QStringView part = text.mid(begin, i - begin);
        while (part.size() > 1 && part.front() == QLatin1Char('0')) part = part.mid(1);
        parts.push_back(part);
        // A dot that ends the text, as in "1.2.", starts no further part, so "1.2." reads as 1 and
        // 2.
        if (i + 1 >= text.size() || text[i] != QLatin1Char('.')) break;
        ++i;
    }
    return parts;
}

int comparePart(QStringView a, QStringView b) {
    // With leading zeros stripped, a longer part is the larger number: "10" against "9" gives 1 on
    // length alone, and same-length parts compare digit by digit.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const std::vector<QStringView> pa = versionParts(a);
    const std::vector<QStringView> pb = versionParts(b);
    static const QString zero = QStringLiteral("0");
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // A side that has run out of parts counts "0", so "1.2" against "1.2.0" ends with "0"
        // against "0" and gives 0.
        const int order = comparePart(i < pa.size() ? pa[i] : zero, i < pb.size() ? pb[i] : zero);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(const QString& offered, const QString& installed) {
    return compareVersions(offered, installed) > 0;
}

std::optional<QString> resolveTarget(const QString& programFolder, const QString& folder,
                                     const QString& objectPath) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // "\\server\share" and "C:\..." name places outside the program folder.
    if (folder.startsWith(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//")) ||
        folder.contains(QLatin1Char(':')))
        return std::nullopt;
    QString relative;
    // The folder "\sub\" gives "sub/", and "." parts add nothing; with objectPath "/files/a.dll"
    // the result is programFolder + "sub/a.dll".
    for (const QString& part : folder.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return std::nullopt;
        relative += part + QLatin1Char('/');
    }
    const QString name = objectPath.section(separators, -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char(':')))
        return std::nullopt;
    return programFolder + relative + name;
}

bool staysInsideOnDisk(const QString& programFolder, const QString& target) {
    const QString root = QFileInfo(programFolder).canonicalFilePath();
    if (root.isEmpty()) return false;
    QFileInfo folder(QFileInfo(target).absolutePath());
    // Climbs to the nearest folder that exists; a missing entry that is still a link points
    // nowhere and is refused, and reaching the root with nothing existing also refuses.
    while (!folder.exists()) {
        if (folder.isSymLink()) return false;
        const QString parent = folder.absolutePath();
        if (parent == folder.absoluteFilePath()) return false;
        folder.setFile(parent);
    }
    const QString real = folder.canonicalFilePath();
    // The added '/' keeps a root "/app" from accepting "/apple/x".
    return real == root ||
           real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

std::optional<QByteArray> parseSha256(const QString& value) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString v = value.trimmed();
    if (!hex.match(v).hasMatch()) return std::nullopt;
    // Yields the hex text itself, not the decoded 32 bytes.
    return v.toLower().toLatin1();
}

int progressPercent(qint64 received, qint64 total) {
    if (total <= 0) return -1;
    if (received >= total) return 100;
    // The product is in qint64, so large files do not overflow: 512 of 2048 bytes gives 25.
    return static_cast<int>(received * 100 / total);
}

}  // namespace updater
