#pragma once
// The service-device edit dialog: adds a service device, or modifies a copy of one (owner
// fixed). OK runs the checks in order, the serial's against the cached serial indexes; the
// dialog yields the form, the page sends it.

#include <QDialog>

#include <optional>
#include <vector>

#include "core/model/caches.h"
#include "core/org/svrdevice_rules.h"

namespace ui {
class Services;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgDevSvrAdd : public QDialog {
    Q_OBJECT
public:
    // data: the caches whose serial indexes OK consults (locked only for that check);
    // owners: every cached account, sorted. Without a record: add mode.
    CDlgDevSvrAdd(ui::Services& services, const ClientData& data,
                  const std::vector<org::OwnerChoice>& owners,
                  std::optional<ServiceDeviceRecord> record, QWidget* parent = nullptr);

    // After OK: trimmed name, serial and SIM, the remark, the type and the owner (GBK).
    const org::SvrDeviceForm& Result() const { return m_result; }
    bool ModifyMode() const { return m_record.has_value(); }

    QLineEdit& NameEdit() const { return *m_name; }
    QLineEdit& SerialEdit() const { return *m_serial; }
    QLineEdit& SimEdit() const { return *m_sim; }
    QComboBox& TypeList() const { return *m_type; }
    QComboBox& OwnerList() const { return *m_owner; }
    QPlainTextEdit& RemarkEdit() const { return *m_remark; }

    void accept() override;

private:
    ui::Services& m_services;
    const ClientData& m_data;
    std::optional<ServiceDeviceRecord> m_record;
    QLineEdit* m_name;
    QLineEdit* m_serial;
    QLineEdit* m_sim;
    QComboBox* m_type;
    QComboBox* m_owner;
    QPlainTextEdit* m_remark;
    org::SvrDeviceForm m_result;
};
