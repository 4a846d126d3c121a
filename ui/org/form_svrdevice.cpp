#include "ui/org/form_svrdevice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "resources/text_table.h"
#include "ui/kit/ui_services.h"
#include "ui/org/dlg_dev_svr_add.h"
#include "ui/org/page_support.h"

namespace {

ServiceDeviceFields Fields(const org::SvrDeviceForm& f) {
    ServiceDeviceFields d;
    d.owner = f.owner;
    d.name = f.name;
    d.serial = f.serial;
    d.serviceType = f.serviceType;
    d.sim = f.sim;
    d.remark = f.remark;
    return d;
}

}  // namespace

CFormSvrDevice::CFormSvrDevice(LinkPort& link, QWidget* parent)
    : ListPage(parent),
      m_link(link),
      m_list(new lists::ListView(
          new lists::ListModel(
              org::MakeColumns(org::kSvrColumnCount, org::SvrDeviceColumnHeader,
                               org::SvrDeviceColumnWidth, org::SvrDeviceSortKinds()),
              false),
          QAbstractItemView::ExtendedSelection, this)) {
    setObjectName("formSvrDevice");
    m_list->setObjectName("svrDeviceList");
    // The list does not sort, so its headers are no buttons.
    m_list->horizontalHeader()->setSectionsClickable(false);
    auto* add = org::MakeButton("addSvrDevice", {"Add device", "添加设备"}, this);
    auto* modify = org::MakeButton("modifySvrDevice", {"Modify device", "修改设备"}, this);
    auto* remove = org::MakeButton("deleteSvrDevice", {"Delete device", "删除设备"}, this);
    connect(add, &QPushButton::clicked, this, &CFormSvrDevice::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CFormSvrDevice::OnModify);
    connect(remove, &QPushButton::clicked, this, &CFormSvrDevice::OnDelete);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, modify, remove}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
}

bool CFormSvrDevice::OnCommand(int id) {
    if (id != res::ID_SVRDEVICE_ADD) return false;
    OnAdd();
    return true;
}

void CFormSvrDevice::OnChange(const LinkEvent& event) {
    if (event.message != LinkMessage::WM_SVRDEVICES_CHANGED) return;
    switch (event.As<SvrDeviceChange>()) {
        case SvrDeviceChange::FullList:
            ReloadAll();
            return;
        case SvrDeviceChange::Added:
            ShowRow(event.id, true);
            return;
        case SvrDeviceChange::Modified:
            ShowRow(event.id, false);
            return;
        case SvrDeviceChange::Deleted:
            Model().Remove(event.id);
            return;
    }
}

void CFormSvrDevice::ReloadAll() {
    std::vector<lists::Row> rows;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        rows = org::SvrDeviceRows(data.svrDevices, data.users, ChineseUi());
    }
    Model().Reset(std::move(rows));
}

void CFormSvrDevice::ShowRow(int id, bool insert) {
    std::optional<lists::Row> row;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const ServiceDeviceRecord* d = data.svrDevices.Find(id))
            row = org::SvrDeviceRow(*d, data.users, ChineseUi());
    }
    if (!row) return;
    if (insert)
        Model().InsertTop(std::move(*row));
    else
        Model().Update(std::move(*row));
}

void CFormSvrDevice::ReleaseRecords() {
    Model().Clear();
}

std::optional<ServiceDeviceRecord> CFormSvrDevice::Find(int id) const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    const ServiceDeviceRecord* d = data.svrDevices.Find(id);
    return d ? std::optional<ServiceDeviceRecord>(*d) : std::nullopt;
}

std::vector<org::OwnerChoice> CFormSvrDevice::Owners() const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    return org::AllOwners(data.users);
}

void CFormSvrDevice::ShowGone() {
    org::ShowRefusal(this, org::Refusal{org::kSvrDeviceGone, org::kTitleHints});
}

bool CFormSvrDevice::StillCached(int id) {
    if (Find(id)) return true;
    ShowGone();
    return false;
}

void CFormSvrDevice::SendRequest(const std::string& frame) {
    if (!m_link.Send(frame))
        org::ShowRefusal(this, org::Refusal{org::kRequestNotSent, org::kTitleError});
}

void CFormSvrDevice::OnAdd() {
    // Opens without a login check: before a login no account is cached and OK stops at the
    // owner; after a lost connection the send says so.
    CDlgDevSvrAdd dialog(m_link.Data(), Owners(), std::nullopt, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    const org::SvrDeviceForm& f = dialog.Result();
    if (!org::OwnerStillCached(m_link, f.owner, false)) {
        org::ShowRefusal(this, org::Refusal{org::kOwnerGone, org::kTitleHints});
        return;
    }
    SendRequest(requests::AddServiceDevice(Fields(f)));
}

void CFormSvrDevice::OnModify() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckSvrDeviceModify(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<ServiceDeviceRecord> device = Find(id);
    if (!device) return ShowGone();
    CDlgDevSvrAdd dialog(m_link.Data(), Owners(), *device, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    if (!StillCached(id)) return;
    SendRequest(requests::ModifyServiceDevice(id, Fields(dialog.Result())));
}

void CFormSvrDevice::OnDelete() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckSvrDeviceDelete(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<ServiceDeviceRecord> device = Find(id);
    if (!device) return ShowGone();
    if (!org::AskToDelete(this, org::SvrDeviceDeleteQuestion(device->name))) return;
    if (!StillCached(id)) return;
    SendRequest(requests::DeleteServiceDevice(id));
}
