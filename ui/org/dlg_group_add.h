#pragma once
// The group edit dialog: adds a group, or modifies a copy of one (owner fixed). OK runs the
// group checks in order; the dialog yields the form, the page sends it.

#include <QDialog>

#include <optional>
#include <vector>

#include "core/model/records.h"
#include "core/org/group_rules.h"

namespace ui {
class Services;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgGroupAdd : public QDialog {
    Q_OBJECT
public:
    // owners: the level-3 accounts, sorted. Without a record: add mode.
    CDlgGroupAdd(ui::Services& services, const std::vector<org::OwnerChoice>& owners,
                 std::optional<GroupRecord> record, QWidget* parent = nullptr);

    // After OK: the trimmed name, the remark and the owner (GBK).
    const org::GroupForm& Result() const { return m_result; }
    bool ModifyMode() const { return m_record.has_value(); }

    QLineEdit& NameEdit() const { return *m_name; }
    QComboBox& OwnerList() const { return *m_owner; }
    QPlainTextEdit& RemarkEdit() const { return *m_remark; }

    void accept() override;

private:
    ui::Services& m_services;
    std::optional<GroupRecord> m_record;
    QLineEdit* m_name;
    QComboBox* m_owner;
    QPlainTextEdit* m_remark;
    org::GroupForm m_result;
};
