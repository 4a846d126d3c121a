#pragma once
// Message boxes, file dialogs, modal dialogs and "now" behind one interface that the
// application hands down to its pages and dialogs: the console shows real ones, tests
// script them.

#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/text.h"

namespace ui {

class Services {
public:
    enum class Icon { None, Information, Question, Error };

    virtual ~Services() = default;

    // The calls with default arguments are not virtual, so an override cannot change them.

    // Returns the button that closed the box: QMessageBox::Ok or QMessageBox::Cancel.
    QMessageBox::StandardButton showMessage(QWidget* parent, Icon icon, const QString& title,
                                            const QString& text, bool withCancel = false) {
        return message(parent, icon, title, text, withCancel);
    }
    // Empty when the user cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption,
                                    const QString& filter) = 0;
    // `proposed` is the folder and/or file name the dialog starts with.
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& proposed = QString()) {
        return saveFileName(parent, caption, filter, proposed);
    }
    // Runs dialog modally; returns its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog& dialog) = 0;
    // The operation log, service periods and renewal dates read it.
    virtual QDateTime now() const = 0;

protected:
    virtual QMessageBox::StandardButton message(QWidget* parent, Icon icon, const QString& title,
                                                const QString& text, bool withCancel) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& proposed) = 0;
};

// Real boxes and dialogs, the system clock.
class QtServices : public Services {
public:
    QString getOpenFileName(QWidget* parent, const QString& caption,
                            const QString& filter) override;
    int execDialog(QDialog& dialog) override;
    QDateTime now() const override;

protected:
    QMessageBox::StandardButton message(QWidget* parent, Icon icon, const QString& title,
                                        const QString& text, bool withCancel) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& proposed) override;
};

// For tests: each queued answer, file name or handler is used by the next call instead of
// showing anything; whatever was not scripted is shown for real, as by QtServices.
class ScriptedServices final : public QtServices {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    // Answers for the next boxes, in order. Once an answer is set (here or with
    // setUnanswered), every box is recorded for takeShown; never before.
    void setNextAnswer(QMessageBox::StandardButton answer);
    std::vector<Shown> takeShown();
    // With an answer set, a box without a queued answer is answered with it instead of
    // waiting for a user who is not there.
    void setUnanswered(std::optional<QMessageBox::StandardButton> answer);

    // The next file dialog returns this name (empty: cancelled).
    void setNextFileName(const QString& name) { m_fileNames.push_back(name); }

    // The next execDialog calls handler with the dialog instead of entering a modal loop.
    // The handler fills the dialog and ends it (accept/reject) as a user would; its return
    // value is execDialog's result.
    using Handler = std::function<int(QDialog& dialog)>;
    void setNextHandler(Handler handler) { m_handlers.push_back(std::move(handler)); }
    bool hasPendingHandlers() const { return !m_handlers.empty(); }
    // With a result set, a dialog without a queued handler ends with it at once.
    void setUnscripted(std::optional<int> result) { m_unscripted = result; }

    // Fixes now() until reset with an invalid time.
    void setNow(const QDateTime& fixed) { m_now = fixed; }

    // Forgets queued answers, recorded boxes, file names and handlers.
    void reset();

    QString getOpenFileName(QWidget* parent, const QString& caption,
                            const QString& filter) override;
    int execDialog(QDialog& dialog) override;
    QDateTime now() const override;

protected:
    QMessageBox::StandardButton message(QWidget* parent, Icon icon, const QString& title,
                                        const QString& text, bool withCancel) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& proposed) override;

private:
    std::optional<QString> NextFileName();

    std::deque<QMessageBox::StandardButton> m_answers;
    bool m_recording = false;
    std::vector<Shown> m_shown;
    std::optional<QMessageBox::StandardButton> m_unanswered;
    std::deque<QString> m_fileNames;
    std::deque<Handler> m_handlers;
    std::optional<int> m_unscripted;
    QDateTime m_now;  // invalid: the real clock
};

// Shows a rule's refusal in its box (no icon, OK only); true when there was one.
bool ShowRefusal(Services& services, QWidget* parent,
                 const std::optional<varnex::Refusal>& refusal);

}  // namespace ui
