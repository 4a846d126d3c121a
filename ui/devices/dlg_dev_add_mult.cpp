/*
 * Builds the batch-add dialog: a no-wrap text box, a format help label, and OK and Cancel buttons.
 * On OK the whole text is converted to GBK and split into lines by devices::BatchLines. Each line
 * is then cut by devices::CutBatchLine, and the lines become the result before the dialog closes.
 * No line's fields are checked here.
 */
#include "ui/devices/dlg_dev_add_mult.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/devices/device_batch.h"
#include "core/devices/device_rules.h"
#include "platform/qgbk.h"
#include "ui/kit/texts.h"

using ui::T;

CDlgDevAddMult::CDlgDevAddMult(QWidget* parent)
    : QDialog(parent), m_lines(new QPlainTextEdit(this)) {
    setObjectName("dlgDevAddMult");
    setWindowTitle(T({"Add devices in bulk", "批量添加设备"}));
    m_lines->setObjectName("batchLines");
    // No wrapping, so each record stays on one visual line, just as each is one line of the
    // result.
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* help = new QLabel(
        T({"The string format is: name, ID, device type, user ID, unit ID, grouping ID; \n each "
           "line a record, multiple records not in a row; \n device type, please ask technical "
           "personnel.",
           "字符串格式为:名称,ID,设备类型,用户ID,单位ID,分组ID;\n每行一边记录，多条记录不要在一行;"
           "\n设备类型请询问技术人员。"}),
        this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T({"OK", "确定"}));
    buttons->button(QDialogButtonBox::Cancel)->setText(T({"Canncel", "取消"}));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDevAddMult::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgDevAddMult::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lines, 1);
    layout->addWidget(help);
    layout->addWidget(buttons);
    resize(560, 360);
}

void CDlgDevAddMult::accept() {
    // Cleared so that the result holds only this OK's lines and never those of an earlier one.
    m_result.clear();
    for (const std::string& line : devices::BatchLines(platform::toGbk(m_lines->toPlainText())))
        m_result.emplace_back(devices::CutBatchLine(line));
    QDialog::accept();
}
