/*
 * Lays out the device page as a single table view that fills it without margins and is owned by
 * the page as its Qt parent.
 */
#include "devices/form_device.h"

#include <QTableView>
#include <QVBoxLayout>

CFormDevice::CFormDevice(LinkPort& link, QWidget* parent)
    : ListPage(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormDevice::OnChange(const LinkEvent& /*event*/) {}
void CFormDevice::ReleaseRecords() {}
