#pragma once
// The updater's files: its section of app.ini and the version description fetched from the
// update server. Both hold GBK text; this is where it becomes QString.

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace updater {

// The section of app.ini that belongs to the updater (the console uses the others).
QString updaterSection();

struct UpdaterSettings {
    QString url;
    QString productName;
    // Compared with the offered version as dotted whole numbers, number by number
    // (compareVersions): 1.10 follows 1.9, so a product numbered 1.25 goes on with 1.30,
    // never 1.3. docs/UPDATER.md has the rule for those who number releases.
    QString installedVersion;
    // The installed version as the file holds it: the name of the section to read in the
    // version description, byte for byte.
    std::string installedVersionBytes;
    // "pubkey": the publisher's Ed25519 key (Base64). When present, a version description
    // counts only with a valid signature and with a SHA-256 for every listed file.
    QByteArray publicKey;
};

UpdaterSettings readUpdaterSettings(const QString& appIni);

// Records the installed version; false when app.ini cannot be written.
bool writeInstalledVersion(const QString& appIni, const QString& version);

// The newest version the description offers ("1.0" when it names none).
QString readOfferedVersion(const QString& description);

struct FileEntry {
    int index = 0;       // the number in "FILE%d"
    QString objectPath;  // on the update server
    QString target;      // local file it replaces
    QByteArray sha256;   // lower-case hex; empty when the description names none
};

struct FileList {
    std::vector<FileEntry> files;
    QString error;  // why the list is refused; empty when it is usable
};

// The files listed for the installed version: "FILE1", "FILE2", ... up to the first
// missing or empty key, each with its "filepath%d" folder and optional "sha256%d". The
// whole list is refused when one entry would write outside the program folder (by its
// text, or through a symbolic link on disk) or names a malformed digest, before anything
// is fetched. programFolder ends with '/'.
// With requireDigests, a file without its "sha256%d" refuses the whole list as well.
FileList readFileList(const QString& description, const std::string& versionSection,
                      const QString& programFolder, bool requireDigests = false);

}  // namespace updater
