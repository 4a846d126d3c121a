#include "org/form_svrdevice.h"

#include <QTableView>
#include <QVBoxLayout>

#include "link/socket_client.h"

CFormSvrDevice::CFormSvrDevice(CSocketClient& link, QWidget* parent)
    : QWidget(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormSvrDevice::ReloadAll() {}
void CFormSvrDevice::InsertRecord(ServiceDeviceRecord& /*record*/) {}
void CFormSvrDevice::UpdateRecord(ServiceDeviceRecord& /*record*/) {}
void CFormSvrDevice::RemoveRecord(std::unique_ptr<ServiceDeviceRecord> record) {
    record.reset();
}
void CFormSvrDevice::ReleaseRecords() {}
void CFormSvrDevice::OnAdd() {}
