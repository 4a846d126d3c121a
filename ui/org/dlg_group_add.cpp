/*
 * Builds the group edit dialog and turns its fields into an org::GroupForm on OK. The name edit is
 * capped at kGroupNameMax GBK bytes while typing, and the owner list is filled from the owners
 * given. With a record, the name and remark are preloaded and the owner is shown fixed through
 * ShowFixedOwner. accept converts the fields and runs CheckGroupForm, closing only when
 * ShowRefusal reports no refusal.
 */
#include "ui/org/dlg_group_add.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/qgbk.h"
#include "ui/kit/gbk_validator.h"
#include "ui/org/page_support.h"

using ui::T;

CDlgGroupAdd::CDlgGroupAdd(ui::Services& services, const std::vector<org::OwnerChoice>& owners,
                           std::optional<GroupRecord> record, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_record(std::move(record)),
      m_name(new QLineEdit(this)),
      m_owner(new QComboBox(this)),
      m_remark(new QPlainTextEdit(this)) {
    setObjectName("dlgGroupAdd");
    setWindowTitle(T({"Edit group", "分组编辑"}));
    m_name->setObjectName("groupName");
    m_owner->setObjectName("owner");
    m_remark->setObjectName("remark");
    // The validator counts GBK bytes, so a Chinese character uses two of the kGroupNameMax
    // allowed.
    m_name->setValidator(new ui::GbkLengthValidator(static_cast<int>(org::kGroupNameMax), m_name));
    // The remark takes any length while typing; OK refuses more than 40 bytes.
    org::SetUpRemark(*m_remark);
    org::FillOwners(*m_owner, owners);

    // The record's values are applied after FillOwners, so ShowFixedOwner works on the filled
    // owner list.
    if (m_record) {
        m_name->setText(platform::fromGbk(m_record->name));
        m_remark->setPlainText(platform::fromGbk(m_record->remark));
        org::ShowFixedOwner(*m_owner, m_record->owner, m_record->ownerName);
    }

    auto* form = new QFormLayout;
    form->addRow(T({"Group name:", "分组名称:"}), m_name);
    form->addRow(T({"Affiliated user:", "所属用户:"}), m_owner);
    form->addRow(T({"Remark:", "备        注:"}), m_remark);
    auto* note = new QLabel(
        T({"Note: groupcan only belong to three level users", "注:分组只能属于三级用户"}), this);
    note->setObjectName("note");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(org::MakeOkCancel(*this));
    setMinimumWidth(360);
}

void CDlgGroupAdd::accept() {
    org::GroupForm form;
    form.name = platform::toGbk(m_name->text());
    form.remark = platform::toGbk(m_remark->toPlainText());
    form.owner = org::ChosenOwner(*m_owner);
    // When ShowRefusal returns true, the dialog stays open and m_result keeps its previous value.
    if (org::ShowRefusal(m_services, this, org::CheckGroupForm(form))) return;
    m_result = std::move(form);
    QDialog::accept();
}
