/*
 * Implements both services: QtServices opens real Qt boxes and file dialogs, runs dialogs with
 * exec and reads the system clock. ScriptedServices first takes answers, file names and dialog
 * handlers from FIFO queues and falls back to its QtServices base for anything not scripted. Boxes
 * reach message only through the non-virtual Services::showMessage, which ShowRefusal also uses.
 */
#include "ui/kit/ui_services.h"

#include <QAbstractButton>
#include <QFileDialog>

#include "core/model/language.h"
#include "ui/kit/texts.h"

namespace ui {
namespace {

// None leaves the switch and, like any value outside the enum, yields NoIcon.
QMessageBox::Icon toQt(Services::Icon icon) {
    switch (icon) {
        case Services::Icon::Information:
            return QMessageBox::Information;
        case Services::Icon::Question:
            return QMessageBox::Question;
        case Services::Icon::Error:
            return QMessageBox::Critical;
        case Services::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox::StandardButton QtServices::message(QWidget* parent, Icon icon, const QString& title,
                                                const QString& text, bool withCancel) {
    QMessageBox box(toQt(icon), title, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    // Qt's own button texts would stay English in a Chinese console.
    box.button(QMessageBox::Ok)->setText(ui::T("OK", "确定"));
    if (withCancel) box.button(QMessageBox::Cancel)->setText(ui::T("Cancel", "取消"));
    // Any result other than OK, such as Escape on a box with Cancel, is reported as Cancel, so
    // callers only see the two promised buttons.
    const int result = box.exec();
    return result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

QString QtServices::getOpenFileName(QWidget* parent, const QString& caption,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString QtServices::saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& proposed) {
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

int QtServices::execDialog(QDialog& dialog) {
    return dialog.exec();
}

QDateTime QtServices::now() const {
    return QDateTime::currentDateTime();
}

QMessageBox::StandardButton ScriptedServices::message(QWidget* parent, Icon icon,
                                                      const QString& title, const QString& text,
                                                      bool withCancel) {
    // Recording begins with the first setNextAnswer or non-empty setUnanswered; earlier boxes
    // never reach takeShown.
    if (m_recording) m_shown.push_back({icon, title, text});
    // A queued answer wins, then the standing unanswered one, and only then does a real box wait
    // for a user.
    if (!m_answers.empty()) {
        const auto answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (m_unanswered) return *m_unanswered;
    return QtServices::message(parent, icon, title, text, withCancel);
}

void ScriptedServices::setNextAnswer(QMessageBox::StandardButton answer) {
    m_recording = true;
    m_answers.push_back(answer);
}

std::vector<ScriptedServices::Shown> ScriptedServices::takeShown() {
    std::vector<Shown> shown;
    // Swapping hands the record over and leaves it empty, so each box is returned by one takeShown
    // only.
    shown.swap(m_shown);
    return shown;
}

void ScriptedServices::setUnanswered(std::optional<QMessageBox::StandardButton> answer) {
    // Passing nullopt later clears the answer but leaves recording on.
    if (answer) m_recording = true;
    m_unanswered = answer;
}

// Open and save dialogs share this one queue, so names go out in call order whichever dialog asks.
std::optional<QString> ScriptedServices::NextFileName() {
    if (m_fileNames.empty()) return std::nullopt;
    QString name = m_fileNames.front();
    m_fileNames.pop_front();
    return name;
}

QString ScriptedServices::getOpenFileName(QWidget* parent, const QString& caption,
                                          const QString& filter) {
    if (std::optional<QString> name = NextFileName()) return *name;
    return QtServices::getOpenFileName(parent, caption, filter);
}

QString ScriptedServices::saveFileName(QWidget* parent, const QString& caption,
                                       const QString& filter, const QString& proposed) {
    if (std::optional<QString> name = NextFileName()) return *name;
    return QtServices::saveFileName(parent, caption, filter, proposed);
}

int ScriptedServices::execDialog(QDialog& dialog) {
    if (!m_handlers.empty()) {
        // Moved out and popped before it runs, so a handler that queues more handlers or calls
        // execDialog again sees the queue already advanced.
        Handler handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        return handler(dialog);
    }
    if (m_unscripted) return *m_unscripted;
    return QtServices::execDialog(dialog);
}

QDateTime ScriptedServices::now() const {
    return m_now.isValid() ? m_now : QtServices::now();
}

// Recording, the unanswered answer, the unscripted result and the fixed time are kept; only their
// own setters change them.
void ScriptedServices::reset() {
    m_answers.clear();
    m_shown.clear();
    m_fileNames.clear();
    m_handlers.clear();
}

bool ShowRefusal(Services& services, QWidget* parent,
                 const std::optional<varnex::Refusal>& refusal) {
    if (!refusal) return false;
    services.showMessage(parent, Services::Icon::None, T(refusal->title), T(refusal->message));
    return true;
}

}  // namespace ui
