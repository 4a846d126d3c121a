#pragma once
// Message boxes, file dialogs and modal dialogs go through here so that a test can answer
// them: each queued answer is used by the next call instead of showing anything.

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ui {

class MessageService {
public:
    enum class Icon { None, Information, Question, Error };

    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    // Returns the button that closed the box: QMessageBox::Ok or QMessageBox::Cancel.
    static QMessageBox::StandardButton show(QWidget* parent, Icon icon, const QString& title,
                                            const QString& text, bool withCancel = false);

    // Test hooks: answers for the next boxes, in order. Once a test has set an answer (here
    // or with setUnansweredForTesting), every box is recorded for takeShown; never before.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static std::vector<Shown> takeShown();
    // With an answer set, a box without a queued answer is answered with it instead of
    // waiting for a user who is not there.
    static void setUnansweredForTesting(std::optional<QMessageBox::StandardButton> answer);
    static void reset();
};

class FileDialogService {
public:
    // Empty when the user cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
    // `proposed` is the folder and/or file name the dialog starts with.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& proposed = QString());

    // Test hook: the next dialog returns this name (empty: cancelled).
    static void setNextFileName(const QString& name);
    static void reset();
};

class DialogRunner {
public:
    // Runs dialog modally; returns its result (QDialog::Accepted or Rejected).
    static int exec(QDialog& dialog);

    // Test hook: the next exec calls handler with the dialog instead of entering a modal
    // loop. The handler fills the dialog and ends it (accept/reject) as a user would; its
    // return value is exec's result.
    using Handler = std::function<int(QDialog& dialog)>;
    static void setNextHandler(Handler handler);
    static bool hasPendingHandlers();
    // With a result set, a dialog without a queued handler ends with it at once.
    static void setUnscriptedForTesting(std::optional<int> result);
    static void reset();
};

}  // namespace ui
