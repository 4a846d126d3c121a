#include "devices/form_device.h"

#include <QTableView>
#include <QVBoxLayout>

#include "link/socket_client.h"

CFormDevice::CFormDevice(CSocketClient& link, QWidget* parent)
    : QWidget(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormDevice::ReloadAll() {}
void CFormDevice::InsertRecord(DeviceRecord& /*record*/) {}
void CFormDevice::UpdateRecord(DeviceRecord& /*record*/) {}
void CFormDevice::RenewalUpdate(DeviceRecord& /*record*/) {}
void CFormDevice::RemoveRecord(std::unique_ptr<DeviceRecord> record) {
    record.reset();
}
void CFormDevice::ReleaseRecords() {}
void CFormDevice::RebuildUserFilter() {}
void CFormDevice::RebuildUnitFilter() {}
void CFormDevice::RebuildGroupFilter() {}
void CFormDevice::OnAdd() {}
void CFormDevice::OnFind() {}
