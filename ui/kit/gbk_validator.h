#pragma once
// An edit box's input limit counted in GBK bytes (a Chinese character counts 2), the unit
// of every length rule of the server.

#include <QValidator>

namespace ui {

class GbkLengthValidator : public QValidator {
    Q_OBJECT
public:
    GbkLengthValidator(int maxBytes, QObject* parent);
    State validate(QString& input, int& pos) const override;
    // Cuts text to at most maxBytes GBK bytes at a character boundary.
    void fixup(QString& input) const override;
    int maxBytes() const { return m_maxBytes; }

private:
    int m_maxBytes;
};

}  // namespace ui
