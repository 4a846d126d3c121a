#include "org/form_group.h"

#include <QTableView>
#include <QVBoxLayout>

#include "link/socket_client.h"

CFormGroup::CFormGroup(CSocketClient& link, QWidget* parent)
    : QWidget(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormGroup::ReloadAll() {}
void CFormGroup::InsertRecord(GroupRecord& /*record*/) {}
void CFormGroup::UpdateRecord(GroupRecord& /*record*/) {}
void CFormGroup::RemoveRecord(GroupRecord& record) {
    const int id = record.id;
    auto lock = m_link.Data().Lock();
    m_link.Data().groups.Erase(id);
}
void CFormGroup::ReleaseRecords() {}
void CFormGroup::OnAdd() {}
