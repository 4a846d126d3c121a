/*
 * Swaps each downloaded ".upg" file into its target with POSIX calls, and undoes the whole batch
 * when one swap fails. Each target is first kept under its backup name, then the new file is
 * renamed over it and the step is recorded in done. On failure the recorded steps are undone in
 * reverse order. On success only the backups are deleted.
 */
#include "updater/replace_files.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// Keeps the old target under its backup name. False with errno set when it cannot.
bool keepOld(const QByteArray& target, const QByteArray& backup) {
    if (::unlink(backup.constData()) != 0 && errno != ENOENT) return false;  // a crash's leftover
    if (::link(target.constData(), backup.constData()) == 0) return true;
    // A file system without hard links: a copy serves as well, only slower.
    const int linkError = errno;
    struct stat info {};
    if (::lstat(target.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // When lstat fails, info stays zeroed, so S_ISDIR is false and the original link error is
        // reported instead.
        errno = S_ISDIR(info.st_mode) ? EISDIR : linkError;
        return false;
    }
    if (!QFile::copy(QFile::decodeName(target), QFile::decodeName(backup))) {
        errno = linkError;
        return false;
    }
    return true;
}

struct Step {
    QByteArray target;
    QByteArray backup;
    bool hadOld = false;
};

}  // namespace

QString upgName(const QString& target) {
    return target + QStringLiteral(".upg");
}

QString backupName(const QString& target) {
    return target + QStringLiteral(".upgold");
}

ReplaceResult replaceTargets(const QStringList& targets) {
    ReplaceResult result;
    std::vector<Step> done;
    QSet<QString> seen;
    for (const QString& target : targets) {
        // A file listed twice was fetched twice to the same ".upg": it is in place already.
        if (seen.contains(target)) continue;
        seen.insert(target);
        Step step{native(target), native(backupName(target))};
        // This uses lstat, so a symbolic link counts as an existing target even when it points
        // nowhere.
        step.hadOld = exists(step.target);
        if (step.hadOld && !keepOld(step.target, step.backup)) {
            result.failedTarget = target;
            result.reason = lastError();
            break;
        }
        if (std::rename(native(upgName(target)).constData(), step.target.constData()) != 0) {
            result.failedTarget = target;
            result.reason = lastError();
            // The failed step is not in done, so its backup is dropped here; a failed rename
            // leaves the target as it was.
            if (step.hadOld) ::unlink(step.backup.constData());
            break;
        }
        done.push_back(step);
    }
    // failedTarget is empty only when the loop ran to its end, so an empty list also counts as
    // replaced.
    result.replaced = result.failedTarget.isEmpty();
    if (result.replaced) {
        for (const Step& step : done)
            if (step.hadOld) ::unlink(step.backup.constData());
        return result;
    }
    // Undone newest first. A target that cannot get its old file back, or cannot be removed again,
    // is listed, and the remaining steps are still tried.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const bool back = it->hadOld
                              ? std::rename(it->backup.constData(), it->target.constData()) == 0
                              : ::unlink(it->target.constData()) == 0;
        if (!back) result.notRestored << QFile::decodeName(it->target);
    }
    return result;
}

}  // namespace updater
