#include "updater/update_rules.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <string>

namespace updater {

double versionNumber(const QString& text) {
    // from_chars, unlike strtod, ignores the locale the GUI library switched on.
    const std::string s = text.trimmed().toStdString();
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    double value = 0;
    auto [ptr, err] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (err != std::errc() || ptr == begin) return 0;
    return negative ? -value : value;
}

bool isNewerVersion(const QString& offered, const QString& installed) {
    return versionNumber(offered) > versionNumber(installed);
}

std::optional<QString> resolveTarget(const QString& programFolder, const QString& folder,
                                     const QString& objectPath) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // "\\server\share" and "C:\..." name places outside the program folder.
    if (folder.startsWith(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//")) ||
        folder.contains(QLatin1Char(':')))
        return std::nullopt;
    QString relative;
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

std::optional<QByteArray> parseSha256(const QString& value) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString v = value.trimmed();
    if (!hex.match(v).hasMatch()) return std::nullopt;
    return v.toLower().toLatin1();
}

int progressPercent(qint64 received, qint64 total) {
    if (total <= 0) return -1;
    if (received >= total) return 100;
    return static_cast<int>(received * 100 / total);
}

}  // namespace updater
