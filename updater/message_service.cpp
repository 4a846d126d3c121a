/*
 * Puts the message interface in front of a real QMessageBox, and in front of a recorder for tests.
 * The Qt version maps the icon and buttons, relabels the buttons, and reduces the result to Ok or
 * Cancel. The scripted version keeps every message and replays queued answers in order.
 */
#include "updater/message_service.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

namespace updater {

MessageAnswer QtMessageService::show(QWidget* parent, const Message& message) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if (message.icon == MessageIcon::Warning) icon = QMessageBox::Warning;
    if (message.icon == MessageIcon::Critical) icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (message.buttons == MessageButtons::OkCancel) buttons |= QMessageBox::Cancel;
    QMessageBox box(icon, message.title, message.text, buttons, parent);
    // The updater speaks Chinese only, and its questions ask for "确定" by name.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("取消"));
    // Any way of closing the box other than Ok, such as Escape or the window's close button,
    // counts as Cancel.
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

QStringList ScriptedMessageService::texts() const {
    QStringList result;
    for (const Message& m : m_shown) result << m.text;
    return result;
}

MessageAnswer ScriptedMessageService::show(QWidget*, const Message& message) {
    m_shown.push_back(message);
    // When no answer is queued, each message is accepted, so a test that scripts nothing gets Ok
    // every time.
    if (m_answers.empty()) return MessageAnswer::Ok;
    const MessageAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

}  // namespace updater
