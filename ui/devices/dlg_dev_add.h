#pragma once
// The device edit dialog (315): adds a device, or modifies a copy of one. It offers only
// the choices it is given and runs the checks of OK through the page's checker, which
// looks at the device cache; it yields the form and the hidden dates, the page sends them.

#include <QDate>
#include <QDialog>

#include <functional>
#include <optional>

#include "core/devices/device_form_rules.h"

namespace ui {
class Services;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgDevAdd : public QDialog {
    Q_OBJECT
public:
    // Runs every check of OK on the form (and trims it on success); nullopt lets it pass.
    using Checker = std::function<std::optional<devices::Refusal>(devices::DeviceForm&)>;

    // Without a copy: add mode. With one: modify mode on that copy (owner fixed).
    // `today` gives the hidden pay time and service expiry.
    CDlgDevAdd(ui::Services& services, devices::DialogChoices choices,
               std::optional<devices::DeviceCopy> copy, Checker check, QDate today,
               QWidget* parent = nullptr);

    // After OK: the trimmed texts and the chosen ids (GBK).
    const devices::DeviceForm& Result() const { return m_result; }
    // The pay time (today) and the service expiry (the end of its month), as sent.
    devices::AddDates Dates() const;
    bool ModifyMode() const { return m_copy.has_value(); }

    QLineEdit& NameEdit() const { return *m_name; }
    QLineEdit& SerialEdit() const { return *m_serial; }
    QLineEdit& SimEdit() const { return *m_sim; }
    QLineEdit& InnerNameEdit() const { return *m_inner; }
    QPlainTextEdit& RemarkEdit() const { return *m_remark; }
    QComboBox& TypeList() const { return *m_type; }
    QComboBox& OwnerList() const { return *m_owner; }
    QComboBox& UnitList() const { return *m_unit; }
    QComboBox& GroupList() const { return *m_group; }

    void accept() override;

private:
    ui::Services& m_services;
    void FillUnitsAndGroups();
    void LimitRemark();
    devices::DeviceForm Form() const;

    devices::DialogChoices m_choices;
    std::optional<devices::DeviceCopy> m_copy;
    Checker m_check;
    QDate m_today;  // the hidden pay time; the service expiry is the end of its month
    QLineEdit* m_name;
    QLineEdit* m_serial;
    QLineEdit* m_sim;
    QLineEdit* m_inner;
    QPlainTextEdit* m_remark;
    QComboBox* m_type;
    QComboBox* m_owner;
    QComboBox* m_unit;
    QComboBox* m_group;
    devices::DeviceForm m_result;
};
