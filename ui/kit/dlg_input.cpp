/*
 * An input dialog whose accept() refuses blank text with a tip and keeps the dialog open. Only a
 * successful accept stores the trimmed text and the mode that Text() and Mode() return.
 */
#include "ui/kit/dlg_input.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

CDlgInput::CDlgInput(ui::Services& services, const QString& caption, bool showModes,
                     QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_edit(new QLineEdit(this)),
      m_byName(new QRadioButton(T("Search by name", "按名称搜索"), this)),
      m_byId(new QRadioButton(T("Search by ID", "按ID搜索"), this)) {
    setObjectName("dlgInput");
    setWindowTitle(caption.isEmpty() ? T("Input", "输入") : caption);
    m_edit->setObjectName("inputText");
    m_byName->setObjectName("searchByName");
    m_byId->setObjectName("searchById");
    // Search by name is the default, so the mode is 0 unless the id button is chosen.
    m_byName->setChecked(true);
    // Hidden radios are still created but are not put in the layout, so callers without modes read
    // mode 0 unless they check ById themselves.
    m_byName->setVisible(showModes);
    m_byId->setVisible(showModes);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T("OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(T("Cancel", "取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgInput::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgInput::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    if (showModes) {
        auto* modes = new QHBoxLayout;
        modes->addWidget(m_byName);
        modes->addWidget(m_byId);
        layout->addLayout(modes);
    }
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void CDlgInput::accept() {
    // Input of only spaces trims to empty and is refused the same way as an empty box.
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) {
        m_services.showMessage(this, ui::Services::Icon::None, T("Tip", "提示"),
                               T("The input can not be empty", "输入不能为空"));
        return;
    }
    m_text = text;
    m_mode = m_byId->isChecked() ? 1 : 0;
    QDialog::accept();
}
