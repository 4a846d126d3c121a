/*
 * Supplies the service-device page's traits for COrgRecordPage and instantiates that template
 * here. Unlike the unit and group pages it has no find command, and it gives its dialog the client
 * data as well as the owner list. It opens the add dialog with no refusal check. Its add and
 * modify frames both take the whole field set copied from the form.
 */
#include "ui/org/form_svrdevice.h"

#include "core/model/language.h"
#include "resources/text_table.h"
#include "ui/org/dlg_dev_svr_add.h"

template class COrgRecordPage<org::SvrDevicePage>;

namespace org {

namespace {

// Copies the form field by field into the request's field set. A field added to both types must be
// copied here too, or it is left as ServiceDeviceFields default-constructs it.
ServiceDeviceFields Fields(const SvrDeviceForm& f) {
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

PageLook SvrDevicePage::Look() {
    // With find left empty, the base builds no find button and leaves its find rule null.
    return {
        .objectName = "formSvrDevice",
        .listName = "svrDeviceList",
        .addCommand = res::ID_SVRDEVICE_ADD,
        .columns = MakeColumns(kSvrColumnCount, SvrDeviceColumnHeader, SvrDeviceColumnWidth,
                               SvrDeviceSortKinds()),
        .add = {"addSvrDevice", {"Add device", "添加设备"}},
        .modify = {"modifySvrDevice", {"Modify device", "修改设备"}},
        .remove = {"deleteSvrDevice", {"Delete device", "删除设备"}},
        .find = std::nullopt,
        .gone = kSvrDeviceGone,
    };
}

const ServiceDeviceRecord* SvrDevicePage::Find(const ClientData& data, int id) {
    return data.svrDevices.Find(id);
}

std::vector<lists::Row> SvrDevicePage::Rows(const ClientData& data) {
    return SvrDeviceRows(data.svrDevices, data.users, ChineseUi());
}

lists::Row SvrDevicePage::Row(const ServiceDeviceRecord& device, const ClientData& data) {
    return SvrDeviceRow(device, data.users, ChineseUi());
}

std::optional<SvrDeviceForm> SvrDevicePage::Edit(ui::Services& services, LinkPort& link,
                                                 const std::vector<OwnerChoice>& owners,
                                                 std::optional<ServiceDeviceRecord> device,
                                                 QWidget* parent) {
    // Unlike the unit and group dialogs, which get only services, owners and the record, this
    // dialog also reads the link's client data.
    return EditInDialog<CDlgDevSvrAdd>(services, link.Data(), owners, std::move(device), parent);
}

// Before a login no account is cached and OK stops at the owner; after a lost connection the
// send says so.
std::optional<Refusal> SvrDevicePage::CheckAdd(bool) {
    return std::nullopt;
}

std::string SvrDevicePage::AddRequest(const SvrDeviceForm& form) {
    return requests::AddServiceDevice(Fields(form));
}

std::string SvrDevicePage::ModifyRequest(int id, const SvrDeviceForm& form) {
    // The modify frame takes the same full field set as the add frame, owner included.
    return requests::ModifyServiceDevice(id, Fields(form));
}

}  // namespace org

CFormSvrDevice::CFormSvrDevice(ui::Services& services, LinkPort& link, QWidget* parent)
    : COrgRecordPage(services, link, parent) {}
