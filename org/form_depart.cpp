/*
 * Fills the page with its table through a margin-free vertical layout. Change events and record
 * releases leave that table untouched.
 */
#include "org/form_depart.h"

#include <QTableView>
#include <QVBoxLayout>

CFormDepart::CFormDepart(LinkPort& link, QWidget* parent)
    : ListPage(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormDepart::OnChange(const LinkEvent& /*event*/) {}
void CFormDepart::ReleaseRecords() {}
