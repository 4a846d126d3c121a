#pragma once
// The updater's application object: one instance at a time, the update address from
// app.ini, the check for a newer version and, when there is one, the dialog.

#include <QString>

#include <memory>

class QTemporaryDir;

#include "updater/updater_options.h"

namespace platform {
class InstanceLock;
}

namespace updater {

class CUpdateDlg;
class UpdateSession;

// A file of this name in the program folder marks an installation that the package
// manager owns (the console's shell/settings.h names it too): the updater leaves it alone.
inline constexpr const char* kPackageMarker = "package-managed";

class CUpdateApp {
public:
    explicit CUpdateApp(UpdaterOptions options);
    ~CUpdateApp();
    CUpdateApp(const CUpdateApp&) = delete;
    CUpdateApp& operator=(const CUpdateApp&) = delete;

    // Everything before the dialog. True when a newer version is offered; dialog() then
    // holds the dialog, not yet shown. False when the updater has nothing to do (a package
    // install, another instance runs, no newer version, the server is out of reach) or
    // cannot work (no http address, after telling the user).
    bool initInstance();
    CUpdateDlg* dialog() const { return m_dialog.get(); }
    // The fetched version description, in a folder of this run that only this user may
    // enter; the folder goes when this object does.
    QString descriptionFile() const;

    // initInstance(), then the dialog until the user closes it. The exit code.
    int run();

private:
    enum class FetchResult { Ok, Refused, Unreachable };
    // GET and wait; Refused: the server answered with anything but success.
    FetchResult fetch(const QString& objectPath, QByteArray& body);
    static QString signaturePath(const QString& objectPath);
    // A message that ends the updater.
    void tell(const QString& text);

    UpdaterOptions m_options;
    std::unique_ptr<platform::InstanceLock> m_lock;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<UpdateSession> m_session;  // outlives the dialog, which uses it
    std::unique_ptr<CUpdateDlg> m_dialog;
};

}  // namespace updater
