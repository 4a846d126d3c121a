/*
 * Builds the unit edit dialog from the shared page helpers and turns its fields into an
 * org::UnitForm on OK. The owner list is filled from the owners given. With a record, the name and
 * remark are preloaded and the owner is shown fixed through ShowFixedOwner. accept converts the
 * name, remark and chosen owner and runs CheckUnitForm. It keeps the form and closes only when
 * ShowRefusal reports no refusal.
 */
#include "ui/org/dlg_dep_add.h"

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

CDlgDepAdd::CDlgDepAdd(ui::Services& services, const std::vector<org::OwnerChoice>& owners,
                       std::optional<UnitRecord> record, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_record(std::move(record)),
      m_name(new QLineEdit(this)),
      m_owner(new QComboBox(this)),
      m_remark(new QPlainTextEdit(this)) {
    setObjectName("dlgDepAdd");
    setWindowTitle(T({"Departmetn Edit", "单位编辑"}));
    m_name->setObjectName("unitName");
    m_owner->setObjectName("owner");
    m_remark->setObjectName("remark");
    m_name->setValidator(new ui::GbkLengthValidator(static_cast<int>(org::kUnitNameMax), m_name));
    org::SetUpRemark(*m_remark);
    // Only this dialog passes the remark to LimitPlainText, here with kUnitRemarkMax; the group
    // and service-device dialogs leave the remark to the check on OK.
    org::LimitPlainText(*m_remark, org::kUnitRemarkMax);
    org::FillOwners(*m_owner, owners);

    // The record's values are applied after FillOwners, so ShowFixedOwner works on the already
    // filled owner list.
    if (m_record) {
        m_name->setText(platform::fromGbk(m_record->name));
        m_remark->setPlainText(platform::fromGbk(m_record->remark));
        org::ShowFixedOwner(*m_owner, m_record->owner, m_record->ownerName);
    }

    auto* form = new QFormLayout;
    form->addRow(T({"Dept:", "单位名称:"}), m_name);
    form->addRow(T({"User:", "所属用户:"}), m_owner);
    form->addRow(T({"Remark:", "备        注:"}), m_remark);
    auto* note =
        new QLabel(T({"Remarks:User must be level three", "注:单位只能属于三级用户"}), this);
    note->setObjectName("note");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(org::MakeOkCancel(*this));
    setMinimumWidth(360);
}

void CDlgDepAdd::accept() {
    org::UnitForm form;
    form.name = platform::toGbk(m_name->text());
    form.remark = platform::toGbk(m_remark->toPlainText());
    form.owner = org::ChosenOwner(*m_owner);
    // When ShowRefusal returns true, the dialog stays open and m_result keeps its previous value.
    if (org::ShowRefusal(m_services, this, org::CheckUnitForm(form))) return;
    m_result = std::move(form);
    QDialog::accept();
}
