/*
 * Places the accounts table in a margin-free layout that fills the page. RemoveRecord receives a
 * record that is already out of the cache and destroys it, while the other hooks leave the table
 * untouched.
 */
#include "org/form_account.h"

#include <QTableView>
#include <QVBoxLayout>

#include "link/socket_client.h"

CFormAccount::CFormAccount(CSocketClient& link, QWidget* parent)
    : QWidget(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormAccount::ReloadAll() {}
void CFormAccount::InsertRecord(AccountRecord& /*record*/) {}
void CFormAccount::UpdateRecord(AccountRecord& /*record*/) {}
void CFormAccount::RemoveRecord(std::unique_ptr<AccountRecord> record) {
    record.reset();
}
void CFormAccount::ReleaseRecords() {}
void CFormAccount::OnAdd() {}
void CFormAccount::OnFind() {}
