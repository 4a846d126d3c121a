#include "ui/kit/ui_services.h"

#include <QAbstractButton>
#include <QFileDialog>

#include <deque>

#include "core/model/language.h"

namespace ui {
namespace {

// Touched only by the UI thread.
std::deque<QMessageBox::StandardButton> g_answers;
// Boxes are recorded only once a test has used a hook: a console that runs for weeks
// must not keep every box it ever showed.
bool g_recording = false;
std::vector<MessageService::Shown> g_shown;
std::deque<QString> g_fileNames;
std::deque<DialogRunner::Handler> g_handlers;
std::optional<QMessageBox::StandardButton> g_unanswered;
std::optional<int> g_unscripted;

QMessageBox::Icon toQt(MessageService::Icon icon) {
    switch (icon) {
        case MessageService::Icon::Information:
            return QMessageBox::Information;
        case MessageService::Icon::Question:
            return QMessageBox::Question;
        case MessageService::Icon::Error:
            return QMessageBox::Critical;
        case MessageService::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox::StandardButton MessageService::show(QWidget* parent, Icon icon, const QString& title,
                                                 const QString& text, bool withCancel) {
    if (g_recording) g_shown.push_back({icon, title, text});
    if (!g_answers.empty()) {
        const auto answer = g_answers.front();
        g_answers.pop_front();
        return answer;
    }
    if (g_unanswered) return *g_unanswered;
    QMessageBox box(toQt(icon), title, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    // Qt's own button texts would stay English in a Chinese console.
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(Tr("OK", "确定")));
    if (withCancel)
        box.button(QMessageBox::Cancel)->setText(QString::fromUtf8(Tr("Cancel", "取消")));
    const int result = box.exec();
    return result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

void MessageService::setNextAnswer(QMessageBox::StandardButton answer) {
    g_recording = true;
    g_answers.push_back(answer);
}

std::vector<MessageService::Shown> MessageService::takeShown() {
    std::vector<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

void MessageService::setUnansweredForTesting(std::optional<QMessageBox::StandardButton> answer) {
    if (answer) g_recording = true;
    g_unanswered = answer;
}

void MessageService::reset() {
    g_answers.clear();
    g_shown.clear();
}

QString FileDialogService::getOpenFileName(QWidget* parent, const QString& caption,
                                           const QString& filter) {
    if (!g_fileNames.empty()) {
        QString name = g_fileNames.front();
        g_fileNames.pop_front();
        return name;
    }
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString FileDialogService::getSaveFileName(QWidget* parent, const QString& caption,
                                           const QString& filter, const QString& proposed) {
    if (!g_fileNames.empty()) {
        QString name = g_fileNames.front();
        g_fileNames.pop_front();
        return name;
    }
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

void FileDialogService::setNextFileName(const QString& name) {
    g_fileNames.push_back(name);
}
void FileDialogService::reset() {
    g_fileNames.clear();
}

int DialogRunner::exec(QDialog& dialog) {
    if (!g_handlers.empty()) {
        Handler handler = std::move(g_handlers.front());
        g_handlers.pop_front();
        return handler(dialog);
    }
    if (g_unscripted) return *g_unscripted;
    return dialog.exec();
}

void DialogRunner::setNextHandler(Handler handler) {
    g_handlers.push_back(std::move(handler));
}
bool DialogRunner::hasPendingHandlers() {
    return !g_handlers.empty();
}
void DialogRunner::setUnscriptedForTesting(std::optional<int> result) {
    g_unscripted = result;
}
void DialogRunner::reset() {
    g_handlers.clear();
}

}  // namespace ui
