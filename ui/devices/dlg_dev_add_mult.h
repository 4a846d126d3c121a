#pragma once
// The batch-add dialog (320): one line of text per device. Its result is the list of its
// lines in GBK, in order, each cut at 255 bytes; empty lines included.

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

class CDlgDevAddMult : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDevAddMult(QWidget* parent = nullptr);

    QPlainTextEdit& Lines() const { return *m_lines; }
    // After OK.
    const std::vector<std::string>& Result() const { return m_result; }

    void accept() override;

private:
    QPlainTextEdit* m_lines;
    std::vector<std::string> m_result;
};
