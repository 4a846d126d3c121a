/*
 * Reads and writes the updater's INI values through the platform profile helpers, converting GBK
 * bytes to QString. readFileList walks the numbered keys of one version section. For each entry it
 * resolves the target inside the program folder and parses the digest. The first bad entry makes
 * it give up the whole list.
 */
#include "updater/update_config.h"

#include <QFile>

#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/qgbk.h"
#include "updater/update_rules.h"

namespace updater {
namespace {

std::string pathOf(const QString& file) {
    return QFile::encodeName(file).toStdString();
}

QString readString(const std::string& section, const char* key, const char* defaultValue,
                   const QString& file) {
    return platform::fromGbk(platform::readProfileString(section, key, defaultValue, pathOf(file)));
}

std::string key(const char* prefix, int index) {
    return prefix + std::to_string(index);
}

}  // namespace

QString updaterSection() {
    return QStringLiteral("更新配置");
}

UpdaterSettings readUpdaterSettings(const QString& appIni) {
    // The section name is passed as GBK bytes, which is how the file stores it.
    const std::string section = platform::toGbk(updaterSection());
    UpdaterSettings s;
    s.url = readString(section, "url", "", appIni);
    s.productName = readString(section, "name", "revivare", appIni);
    // Also kept as raw bytes, so that readFileList can look up the version section with exactly
    // the bytes the file holds.
    s.installedVersionBytes =
        platform::readProfileString(section, "VERSION", "1.0", pathOf(appIni));
    s.installedVersion = platform::fromGbk(s.installedVersionBytes);
    s.publicKey = QByteArray::fromStdString(
                      platform::readProfileString(section, "pubkey", "", pathOf(appIni)))
                      .trimmed();
    return s;
}

bool writeInstalledVersion(const QString& appIni, const QString& version) {
    return platform::writeProfileString(platform::toGbk(updaterSection()), "VERSION",
                                        platform::toGbk(version), pathOf(appIni));
}

QString readOfferedVersion(const QString& description) {
    return readString("update", "VERSION", "1.0", description);
}

FileList readFileList(const QString& description, const std::string& versionSection,
                      const QString& programFolder, bool requireDigests) {
    FileList list;
    // Numbering starts at 1 and stops at the first empty FILE key. For example, FILE1 and FILE3
    // without FILE2 lists only FILE1.
    for (int i = 1;; ++i) {
        const QString objectPath =
            readString(versionSection, key("FILE", i).c_str(), "", description);
        if (objectPath.isEmpty()) break;
        const QString folder =
            readString(versionSection, key("filepath", i).c_str(), "\\", description);
        FileEntry entry;
        entry.index = i;
        entry.objectPath = objectPath;
        const std::optional<QString> target = resolveTarget(programFolder, folder, objectPath);
        // The target must pass both the textual check and the on-disk check. Clearing files on any
        // error means a caller never gets a partial list together with an error.
        if (!target || !staysInsideOnDisk(programFolder, *target)) {
            list.error =
                QStringLiteral("升级失败！更新列表中的文件位置不在程序目录内，已拒绝更新：\n") +
                folder + QLatin1Char(' ') + objectPath;
            list.files.clear();
            return list;
        }
        entry.target = *target;
        const QString digest =
            readString(versionSection, key("sha256", i).c_str(), "", description);
        if (!digest.isEmpty()) {
            const std::optional<QByteArray> sha = parseSha256(digest);
            if (!sha) {
                list.error = QStringLiteral("升级失败！更新列表中文件的SHA-256校验值无效：\n") +
                             objectPath + QLatin1Char(' ') + digest;
                list.files.clear();
                return list;
            }
            entry.sha256 = *sha;
        } else if (requireDigests) {
            list.error =
                QStringLiteral("升级失败！更新列表中的文件没有SHA-256校验值，已拒绝更新：\n") +
                objectPath;
            list.files.clear();
            return list;
        }
        list.files.push_back(std::move(entry));
    }
    return list;
}

}  // namespace updater
