#pragma once
// The unit edit dialog: adds a unit, or modifies a copy of one (owner fixed). OK runs the
// unit checks in order; the dialog yields the form, the page sends it.

#include <QDialog>

#include <optional>
#include <vector>

#include "core/model/records.h"
#include "core/org/unit_rules.h"

namespace ui {
class Services;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgDepAdd : public QDialog {
    Q_OBJECT
public:
    // owners: the level-3 accounts, sorted. Without a record: add mode.
    CDlgDepAdd(ui::Services& services, const std::vector<org::OwnerChoice>& owners,
               std::optional<UnitRecord> record, QWidget* parent = nullptr);

    // After OK: the trimmed name, the remark and the owner (GBK).
    const org::UnitForm& Result() const { return m_result; }
    bool ModifyMode() const { return m_record.has_value(); }

    QLineEdit& NameEdit() const { return *m_name; }
    QComboBox& OwnerList() const { return *m_owner; }
    QPlainTextEdit& RemarkEdit() const { return *m_remark; }

    void accept() override;

private:
    ui::Services& m_services;
    std::optional<UnitRecord> m_record;
    QLineEdit* m_name;
    QComboBox* m_owner;
    QPlainTextEdit* m_remark;
    org::UnitForm m_result;
};
