#pragma once
// The console's settings: cfg.ini and app.ini in the program folder, and the per-user
// store (QSettings, organisation "Holvane") with the remembered login and the look.

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/link/link_timings.h"

namespace shellcfg {

inline constexpr const char* kOrganisation = "Holvane";
// The per-user store's application name; kept in English whatever the UI language, so
// both languages share one remembered login.
inline constexpr const char* kApplication = "TavikManage";
inline constexpr std::uint16_t kDefaultPort = 51040;

// Every period of the shell; tests shorten them.
struct ShellTimings {
    std::chrono::milliseconds loginTimer{10'000};
    std::chrono::milliseconds heartbeat{60'000};
    LinkTimings link;
};

std::string CfgIniPath();
std::string AppIniPath();

// A file of this name in the program folder marks an installation that the package
// manager owns; the updater (updater/update_app.cpp) looks for the same name.
inline constexpr const char* kPackageMarker = "package-managed";

// Whether the console may write its settings into the program folder, as a portable
// install does. Not when the folder is read-only for this user, nor in a package install
// (root could write there, but would change files the package manager owns).
bool ProgramFolderWritable();

// The per-user cfg.ini (in the user's configuration folder) that takes "lang" when the
// program folder may not be written. It holds that one key and overrides cfg.ini's.
// Empty when the user has no configuration folder.
std::string UserCfgIniPath();
// The file a language change goes to: cfg.ini of the program folder, or the per-user copy.
std::string LangIniPath();

// Section names of cfg.ini and app.ini, as the GBK bytes the files hold.
std::string ProgramSection();  // "程序配置"
std::string ServerSection();   // "服务器"

// "lang" of cfg.ini: 0 (or absent) is Chinese, anything else English. Where the program
// folder may not be written, the per-user copy's "lang" wins over cfg.ini's.
int ReadLang();
inline bool IsChineseLang(int lang) {
    return lang == 0;
}
// The language choice's row (0 Chinese, 1 English) as "lang": into cfg.ini, or into the
// per-user copy where the program folder may not be written.
bool WriteLang(int index);

// What came of a restart in another language. Unless it restarted, the program keeps
// running in its language.
enum class RestartOutcome {
    Restarted,
    NotStored,   // "lang" could not be written
    NotStarted,  // no new process could be started
};

// "oem" of cfg.ini.
int ReadOemMode();

// The main window's title: the "title" of cfg.ini with a Chinese UI, a fixed English one
// otherwise.
QString WindowTitle(bool chinese);

struct StoredLogin {
    QString user;
    QString password;  // decoded
    QString ip;
    std::uint16_t port = kDefaultPort;
};

// The per-user store. Each call opens QSettings anew so that several parts of the program
// (and tests) always see the same values.
class UserStore {
public:
    StoredLogin Load() const;
    // Remembered: the name and the Base64 of the password; forgotten: both empty.
    void SaveCredentials(const QString& user, const QString& password, bool remember) const;
    void SaveServer(const std::string& ip, std::uint16_t port) const;

    static constexpr int kDefaultLook = 210;
    int Look() const;
    void SetLook(int look) const;

    // "frameBudgetMB": the largest frame the link decodes, in megabytes; a value out of
    // range gives the default.
    static constexpr const char* kFrameBudgetKey = "config/frameBudgetMB";
    long long FrameBudgetMb() const;
};

}  // namespace shellcfg
