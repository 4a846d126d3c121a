/*
 * Builds the service-device edit dialog and turns its six fields into an org::SvrDeviceForm on OK.
 * While typing, the SIM edit accepts only digits, up to kSimInputMax of them. The type list comes
 * from org::ServiceTypes, with each entry's value as item data, and the owner list comes from the
 * owners given. With a record, the fields are preloaded, the type is matched by value and the
 * owner is shown fixed. accept checks the form against the cached device and service-device lists
 * under the cache lock, and keeps the form only when no refusal is shown.
 */
#include "ui/org/dlg_dev_svr_add.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/qgbk.h"
#include "ui/org/page_support.h"

using ui::T;

CDlgDevSvrAdd::CDlgDevSvrAdd(ui::Services& services, const ClientData& data,
                             const std::vector<org::OwnerChoice>& owners,
                             std::optional<ServiceDeviceRecord> record, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_data(data),
      m_record(std::move(record)),
      m_name(new QLineEdit(this)),
      m_serial(new QLineEdit(this)),
      m_sim(new QLineEdit(this)),
      m_type(new QComboBox(this)),
      m_owner(new QComboBox(this)),
      m_remark(new QPlainTextEdit(this)) {
    setObjectName("dlgDevSvrAdd");
    setWindowTitle(T({"Edit center equipment", "中心设备编辑"}));
    m_name->setObjectName("deviceName");
    m_serial->setObjectName("serial");
    m_sim->setObjectName("sim");
    m_type->setObjectName("serviceType");
    m_owner->setObjectName("owner");
    m_remark->setObjectName("remark");
    // Name, serial and remark take any length while typing; OK checks them.
    m_sim->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(org::kSimInputMax)), m_sim));
    org::SetUpRemark(*m_remark);
    for (const org::ServiceTypeEntry& t : org::ServiceTypes()) m_type->addItem(T(t.name), t.value);
    // In add mode the first service type is preselected.
    m_type->setCurrentIndex(0);
    org::FillOwners(*m_owner, owners);

    if (m_record) {
        m_name->setText(platform::fromGbk(m_record->name));
        m_serial->setText(platform::fromGbk(m_record->serial));
        m_sim->setText(platform::fromGbk(m_record->sim));
        m_remark->setPlainText(platform::fromGbk(m_record->remark));
        // By value: a type the list does not offer leaves none selected, and OK says so.
        m_type->setCurrentIndex(m_type->findData(m_record->serviceType));
        // No owner name is passed here, whereas the unit and group dialogs pass the record's owner
        // name.
        org::ShowFixedOwner(*m_owner, m_record->owner, {});
    }

    auto* form = new QFormLayout;
    form->addRow(T({"Show name", "显示名称"}), m_name);
    form->addRow(T({"Device SN", "设备序号"}), m_serial);
    form->addRow(T({"SIM Number", "SIM卡号"}), m_sim);
    form->addRow(T({"Server type", "服务类型"}), m_type);
    form->addRow(T({"Affiliated users", "所属用户"}), m_owner);
    form->addRow(T({"Remark", "备注"}), m_remark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(org::MakeOkCancel(*this));
    setMinimumWidth(360);
}

void CDlgDevSvrAdd::accept() {
    org::SvrDeviceForm form;
    form.name = platform::toGbk(m_name->text());
    form.serial = platform::toGbk(m_serial->text());
    form.sim = platform::toGbk(m_sim->text());
    form.remark = platform::toGbk(m_remark->toPlainText());
    // When no type is selected, the check receives serviceType 0.
    form.serviceType = m_type->currentIndex() < 0 ? 0 : m_type->currentData().toInt();
    form.owner = org::ChosenOwner(*m_owner);
    std::optional<org::Refusal> refusal;
    {
        // The cache lock lives only in this block, so it is released before ShowRefusal can open a
        // message box.
        auto lock = m_data.Lock();
        // In modify mode the check also receives the record's own serial, alongside both cached
        // device lists.
        refusal = org::CheckSvrDeviceForm(form, m_record ? &m_record->serial : nullptr,
                                          m_data.devices, m_data.svrDevices);
    }
    if (org::ShowRefusal(m_services, this, refusal)) return;
    m_result = std::move(form);
    QDialog::accept();
}
