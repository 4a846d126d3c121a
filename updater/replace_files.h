#pragma once
// The last step of an update: every downloaded "<target>.upg" takes its target's place, all
// of them or none.

#include <QString>
#include <QStringList>

namespace updater {

QString upgName(const QString& target);
// Where the old target waits while the others are replaced.
QString backupName(const QString& target);

struct ReplaceResult {
    bool replaced = false;
    QString failedTarget;     // the target that could not be replaced
    QString reason;           // the system's words for it
    QStringList notRestored;  // targets that kept the new file: their old one could not return
};

// Replaces each target by its ".upg" file, in order. An existing target is first kept under
// its backup name by a hard link, so that it never goes missing and rename() can put the
// new file in place in one step. When a step fails, every target already replaced gets its
// old file back (a target that had none is removed again) and the update is left as it
// was, except that the ".upg" files used up are gone. The backups go in either case.
ReplaceResult replaceTargets(const QStringList& targets);

}  // namespace updater
