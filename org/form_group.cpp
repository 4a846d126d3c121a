/*
 * Gives the group page a margin-free vertical layout that holds only its table. OnChange and
 * ReleaseRecords leave that table as it is.
 */
#include "org/form_group.h"

#include <QTableView>
#include <QVBoxLayout>

CFormGroup::CFormGroup(LinkPort& link, QWidget* parent)
    : ListPage(parent), m_link(link), m_list(new QTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CFormGroup::OnChange(const LinkEvent& /*event*/) {}
void CFormGroup::ReleaseRecords() {}
