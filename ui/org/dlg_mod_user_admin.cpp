/*
 * Shows the level-2 choices in a combo box, each name carrying its account id as item data, and
 * records the chosen id on OK. The choices keep the order they are given in. An empty choice list
 * leaves no selection, and accept then stores 0.
 */
#include "ui/org/dlg_mod_user_admin.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "ui/kit/texts.h"

using ui::T;

CDlgModUserAdmin::CDlgModUserAdmin(std::vector<Choice> choices, QWidget* parent)
    : QDialog(parent), m_list(new QComboBox(this)) {
    setObjectName("dlgModUserAdmin");
    setWindowTitle(T("Select the administrator", "选择管理员"));
    m_list->setObjectName("level2List");
    for (const Choice& c : choices) m_list->addItem(c.name, c.id);
    // With an empty list the index is -1, which accept turns into id 0.
    m_list->setCurrentIndex(m_list->count() > 0 ? 0 : -1);

    auto* text = new QLabel(
        T("This function is used to modify the level-2 user to which the level-3 user belongs.",
          "此功能用于修改三级用户所属的二级用户。"),
        this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T("OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(T("Cancel", "取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgModUserAdmin::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgModUserAdmin::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void CDlgModUserAdmin::accept() {
    // OK is accepted even when the list is empty; ChosenId is then 0.
    m_chosen = m_list->currentIndex() >= 0 ? m_list->currentData().toInt() : 0;
    QDialog::accept();
}
