/*
 * Builds the widget tree shared by the record pages: a button row above a multi-select list whose
 * model gets the page's columns. The constructor wires the add, modify and delete buttons to the
 * virtual commands, adds find only when the look has one, and ends the row with a stretch that
 * AddButton inserts before. The other members handle the menu's add command, clearing, the find
 * dialog and the two refusal boxes.
 */
#include "ui/org/org_record_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qgbk.h"
#include "ui/kit/dlg_input.h"

COrgRecordPageBase::COrgRecordPageBase(ui::Services& services, LinkPort& link,
                                       const org::PageLook& look, QWidget* parent)
    : ListPage(parent),
      m_services(services),
      m_link(link),
      m_list(new lists::ListView(new lists::ListModel(look.columns, false),
                                 QAbstractItemView::ExtendedSelection, this)),
      m_buttons(new QHBoxLayout),
      m_addCommand(look.addCommand),
      m_findRule(look.find ? look.find->rule : nullptr),
      m_gone(look.gone) {
    setObjectName(look.objectName);
    m_list->setObjectName(look.listName);
    const bool sorts = std::ranges::any_of(
        look.columns, [](const lists::Column& c) { return c.sort != lists::SortKind::None; });
    // When every column's sort kind is None, header clicks are turned off so they cannot start a
    // sort.
    if (!sorts) m_list->horizontalHeader()->setSectionsClickable(false);

    const auto command = [this](const org::CommandButton& b, void (COrgRecordPageBase::*run)()) {
        QPushButton* button = org::MakeButton(b.objectName, b.text, this);
        connect(button, &QPushButton::clicked, this, run);
        m_buttons->addWidget(button);
    };
    command(look.add, &COrgRecordPageBase::OnAdd);
    command(look.modify, &COrgRecordPageBase::OnModify);
    command(look.remove, &COrgRecordPageBase::OnDelete);
    if (look.find) command(look.find->button, &COrgRecordPageBase::OnFind);
    m_buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(m_buttons);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
}

void COrgRecordPageBase::AddButton(QPushButton* button) {
    // count() - 1 is the stretch's index, so the new button goes just before it. This relies on
    // the constructor having added the stretch already.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
}

bool COrgRecordPageBase::OnCommand(int id) {
    if (id != m_addCommand) return false;
    OnAdd();
    return true;
}

void COrgRecordPageBase::ReleaseRecords() {
    Model().Clear();
}

void COrgRecordPageBase::OnFind() {
    CDlgInput dialog(m_services, QString::fromUtf8("输入"), true, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    // The typed text is converted to GBK before the page's rule compares it with the model rows;
    // the rule's int result is handed to ShowFound.
    org::ShowFound(*m_list, m_findRule(Model().Rows(), platform::toGbk(dialog.Text()),
                                       static_cast<org::FindMode>(dialog.Mode())));
}

void COrgRecordPageBase::ShowGone() {
    org::ShowRefusal(m_services, this, org::Refusal{m_gone, org::kTitleHints});
}

void COrgRecordPageBase::SendRequest(const std::string& frame) {
    // A failed send only shows the not-sent box and nothing is retried; the list is left as it was
    // either way.
    if (!m_link.Send(frame))
        org::ShowRefusal(m_services, this, org::Refusal{org::kRequestNotSent, org::kTitleError});
}
