/*
 * Reads and writes the console's settings in two kinds of storage. One is the INI files beside the
 * program, read through the platform profile helpers with GBK section names; the other is a
 * per-user QSettings store. Only the language key moves to a per-user cfg.ini, and only when the
 * program folder may not be written, which is why ReadLang, WriteLang and LangIniPath all branch
 * on ProgramFolderWritable. Each UserStore call goes through OpenStore, which makes the store's
 * file private before QSettings opens it.
 */
#include "ui/shell/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/qgbk.h"
#include "ui/shell/login_rules.h"

namespace shellcfg {
namespace {

// The store holds the remembered password: readable by its owner alone, also when an
// older version left it readable for everyone. QSettings keeps the mode of an existing
// file when it rewrites it, so the file is made before QSettings first writes it.
void KeepPrivate(const QString& file) {
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Any group or other bit counts, whether read, write or execute. When one is set, the file is
    // reset to owner read and write alone.
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo info(file);
    if (info.exists()) {
        if (info.permissions() & kOthers) QFile::setPermissions(file, kPrivate);
        return;
    }
    QDir().mkpath(info.absolutePath());
    // NewOnly with kPrivate creates the empty file with owner-only rights, and the temporary QFile
    // closes it at once. QSettings later writes into that file and keeps its mode.
    QFile(file).open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivate);
}

QSettings OpenStore() {
    // A throwaway QSettings only supplies the file name, so the file can be prepared before the
    // returned store is created.
    KeepPrivate(QSettings(kOrganisation, kApplication).fileName());
    return QSettings(kOrganisation, kApplication);
}

constexpr const char* kConfigGroup = "config";
constexpr const char* kLookKey = "ApplicationLook";

}  // namespace

std::string CfgIniPath() {
    return platform::programFolder() + "cfg.ini";
}
std::string AppIniPath() {
    return platform::programFolder() + "app.ini";
}

std::string ProgramSection() {
    return platform::utf8ToGbk("程序配置");
}
std::string ServerSection() {
    return platform::utf8ToGbk("服务器");
}

bool ProgramFolderWritable() {
    const std::string folder = platform::programFolder();
    // The marker is checked first, so a package install answers false even for a user who could
    // write the folder.
    if (platform::fileExists(folder + kPackageMarker)) return false;
    return QFileInfo(QFile::decodeName(folder.c_str())).isWritable();
}

std::string UserCfgIniPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) return {};
    // The path is <config folder>/<organisation>/<application>/cfg.ini, converted with the
    // file-name encoding so it can go wherever cfg.ini's path goes.
    return QFile::encodeName(folder + '/' + QLatin1String(kOrganisation) + '/' +
                             QLatin1String(kApplication) + QStringLiteral("/cfg.ini"))
        .toStdString();
}

int ReadLang() {
    const int installed = platform::readProfileInt(ProgramSection(), "lang", 0, CfgIniPath());
    if (ProgramFolderWritable()) return installed;
    // The program folder's value serves as the default, so a per-user file without "lang" keeps
    // the installed choice.
    return platform::readProfileInt(ProgramSection(), "lang", installed, UserCfgIniPath());
}

std::string LangIniPath() {
    return ProgramFolderWritable() ? CfgIniPath() : UserCfgIniPath();
}

bool WriteLang(int index) {
    if (ProgramFolderWritable())
        return platform::writeProfileInt(ProgramSection(), "lang", index, CfgIniPath());
    const std::string file = UserCfgIniPath();
    // The per-user folder may not exist yet, so it is created first. An empty path or a failed
    // mkpath returns false without writing.
    if (file.empty() || !QDir().mkpath(QFileInfo(QFile::decodeName(file.c_str())).absolutePath()))
        return false;
    return platform::writeProfileInt(ProgramSection(), "lang", index, file);
}

int ReadOemMode() {
    return platform::readProfileInt(ServerSection(), "oem", 0, CfgIniPath());
}

QString WindowTitle(bool chinese) {
    if (!chinese) return QStringLiteral("Equipment management system");
    // The default is converted to GBK like the file's contents, so either the read value or the
    // default goes back through fromGbk.
    return platform::fromGbk(platform::readProfileString(
        ProgramSection(), "title", platform::utf8ToGbk("设备管理系统"), CfgIniPath()));
}

StoredLogin UserStore::Load() const {
    QSettings s = OpenStore();
    s.beginGroup(kConfigGroup);
    StoredLogin login;
    login.user = s.value("user", QString()).toString();
    login.password =
        platform::fromGbk(login::DecodePassword(s.value("pwd", QString()).toString().toLatin1()));
    login.ip = s.value("ip", QString()).toString();
    login.port = static_cast<std::uint16_t>(s.value("port", int(kDefaultPort)).toUInt());
    return login;
}

void UserStore::SaveCredentials(const QString& user, const QString& password, bool remember) const {
    QSettings s = OpenStore();
    s.beginGroup(kConfigGroup);
    // Forgetting writes empty strings over both keys rather than removing them, so a later Load
    // yields an empty name and password.
    s.setValue("user", remember ? user : QString());
    s.setValue("pwd", remember
                          ? QString::fromLatin1(login::EncodePassword(platform::toGbk(password)))
                          : QString());
}

void UserStore::SaveServer(const std::string& ip, std::uint16_t port) const {
    QSettings s = OpenStore();
    s.beginGroup(kConfigGroup);
    s.setValue("ip", QString::fromStdString(ip));
    s.setValue("port", int(port));
}

int UserStore::Look() const {
    // The look key sits at the top level of the store, outside the "config" group that holds the
    // login.
    return OpenStore().value(kLookKey, kDefaultLook).toInt();
}

void UserStore::SetLook(int look) const {
    OpenStore().setValue(kLookKey, look);
}

long long UserStore::FrameBudgetMb() const {
    bool ok = false;
    const long long mb = OpenStore().value(kFrameBudgetKey, kDefaultFrameBudgetMb).toLongLong(&ok);
    // A value that is not a number, such as "abc", fails toLongLong and gets the default, just as
    // an out-of-range one does. The key already carries its "config/" group.
    return ok && ValidFrameBudgetMb(mb) ? mb : kDefaultFrameBudgetMb;
}

}  // namespace shellcfg
