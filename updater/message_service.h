#pragma once
// Message boxes behind a small interface, so tests can answer them: production shows
// QMessageBox, tests queue answers and read what was shown.

#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace updater {

enum class MessageIcon { Information, Warning, Critical };
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

struct Message {
    MessageIcon icon = MessageIcon::Information;
    QString title;
    QString text;
    MessageButtons buttons = MessageButtons::Ok;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MessageAnswer show(QWidget* parent, const Message& message) = 0;
};

class QtMessageService final : public MessageService {
public:
    MessageAnswer show(QWidget* parent, const Message& message) override;
};

// Records every message and answers from a queue; OK once the queue is empty.
class ScriptedMessageService final : public MessageService {
public:
    void setNextAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
    const std::vector<Message>& shown() const { return m_shown; }
    QStringList texts() const;
    MessageAnswer show(QWidget* parent, const Message& message) override;

private:
    std::deque<MessageAnswer> m_answers;
    std::vector<Message> m_shown;
};

}  // namespace updater
