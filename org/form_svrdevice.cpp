/*
 * Builds the service-device page as a single table in a margin-free vertical layout. Neither
 * change events nor record releases touch that table.
 */
#include "org/form_svrdevice.h"

#include <QTableView>
#include <QVBoxLayout>

CFormSvrDevice::CFormSvrDevice(LinkPort& link, QWidget* parent)
    : ListPage(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormSvrDevice::OnChange(const LinkEvent& /*event*/) {}
void CFormSvrDevice::ReleaseRecords() {}
