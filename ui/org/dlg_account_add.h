#pragma once
// The user edit dialog: adds an account, or modifies a copy of one. OK runs the account
// checks in order; the dialog yields the form, the page sends it.

#include <QDialog>

#include <optional>

#include "core/model/records.h"
#include "core/org/user_rules.h"

namespace ui {
class Services;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgAccountAdd : public QDialog {
    Q_OBJECT
public:
    // Without a record: add mode. With one: modify mode on that copy (level fixed).
    CDlgAccountAdd(ui::Services& services, int ownLevel, std::optional<AccountRecord> record,
                   QWidget* parent = nullptr);

    // After OK: the trimmed name, the password, the remark and the level (GBK).
    const org::AccountForm& Result() const { return m_result; }
    bool ModifyMode() const { return m_record.has_value(); }

    QLineEdit& NameEdit() const { return *m_name; }
    QLineEdit& PasswordEdit() const { return *m_password; }
    QLineEdit& ConfirmationEdit() const { return *m_confirmation; }
    QComboBox& LevelList() const { return *m_level; }
    QPlainTextEdit& RemarkEdit() const { return *m_remark; }

    void accept() override;

private:
    ui::Services& m_services;
    void LimitRemark();

    std::optional<AccountRecord> m_record;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirmation;
    QComboBox* m_level;
    QPlainTextEdit* m_remark;
    org::AccountForm m_result;
};
