#include "org/form_depart.h"

#include <QTableView>
#include <QVBoxLayout>

#include "link/socket_client.h"

CFormDepart::CFormDepart(CSocketClient& link, QWidget* parent)
    : QWidget(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormDepart::ReloadAll() {}
void CFormDepart::InsertRecord(UnitRecord& /*record*/) {}
void CFormDepart::UpdateRecord(UnitRecord& /*record*/) {}
void CFormDepart::RemoveRecord(UnitRecord& record) {
    const int id = record.id;
    auto lock = m_link.Data().Lock();
    m_link.Data().units.Erase(id);
}
void CFormDepart::ReleaseRecords() {}
void CFormDepart::OnAdd() {}
