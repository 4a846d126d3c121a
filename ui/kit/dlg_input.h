#pragma once
// The search dialog the user and device pages share: one trimmed, non-empty text and,
// where the caller shows it, the choice between search by name and search by id.

#include <QDialog>

namespace ui {
class Services;
}

class QLineEdit;
class QRadioButton;

class CDlgInput : public QDialog {
    Q_OBJECT
public:
    CDlgInput(ui::Services& services, const QString& caption, bool showModes,
              QWidget* parent = nullptr);

    // After OK: the trimmed text and the mode (0 by name, 1 by id).
    QString Text() const { return m_text; }
    int Mode() const { return m_mode; }

    QLineEdit& Edit() const { return *m_edit; }
    QRadioButton& ByName() const { return *m_byName; }
    QRadioButton& ById() const { return *m_byId; }

    void accept() override;

private:
    ui::Services& m_services;
    QLineEdit* m_edit;
    QRadioButton* m_byName;
    QRadioButton* m_byId;
    QString m_text;
    int m_mode = 0;
};
