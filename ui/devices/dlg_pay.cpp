/*
 * Builds the renewal fee dialog. The count box and the two amount boxes are read-only; months and
 * fee start from the given values and can be edited. Every edit of either box recomputes the
 * amounts through devices::ComputeAmounts, but only when both boxes parse and lie in range. OK
 * maps unreadable or out-of-range input to values that devices::CheckRenewal refuses, so the
 * refusal text comes from that check. Months and Fee change only when OK passes.
 */
#include "ui/devices/dlg_pay.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/devices/device_bulk.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

namespace {

QLineEdit* Edit(const char* name, bool enabled, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEnabled(enabled);
    return e;
}

// Leading and trailing spaces are ignored, and `out` is untouched on failure. For example, " 12 "
// reads as 12, while "1.5" or an empty box fails.
bool ReadWhole(const QLineEdit& e, std::int64_t& out) {
    bool ok = false;
    const qlonglong v = e.text().trimmed().toLongLong(&ok);
    if (ok) out = v;
    return ok;
}

}  // namespace

CDlgPay::CDlgPay(ui::Services& services, std::size_t deviceCount, int months, std::int64_t fee,
                 QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_count(deviceCount),
      m_months(months),
      m_fee(fee),
      m_monthsEdit(Edit("months", true, this)),
      m_feeEdit(Edit("monthlyFee", true, this)),
      m_single(Edit("singleAmount", false, this)),
      m_total(Edit("totalAmount", false, this)) {
    setObjectName("dlgPay");
    setWindowTitle(T({"Renewal fee", "续费"}));
    auto* count = Edit("deviceCount", false, this);
    count->setText(QString::number(static_cast<qulonglong>(deviceCount)));
    m_monthsEdit->setText(QString::number(months));
    m_feeEdit->setText(QString::number(fee));
    const devices::Text yuan{"Yuan (RMB)", "元(人民币)"};
    auto* grid = new QGridLayout;
    const std::pair<devices::Text, QLineEdit*> rows[] = {
        {{"Renew fee equipment number:", "续费设备数:"}, count},
        {{"Renewal months:", "续费月数:"}, m_monthsEdit},
        {{"Monthly fee:", "月功能费:"}, m_feeEdit},
        {{"Single equipment amount:", "单设备金额:"}, m_single},
        {{"Total amount:", "总金额:"}, m_total},
    };
    int r = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(new QLabel(T(label), this), r, 0);
        grid->addWidget(edit, r, 1);
        // The currency label is added only on the three money rows.
        if (edit == m_feeEdit || edit == m_single || edit == m_total)
            grid->addWidget(new QLabel(T(yuan), this), r, 2);
        ++r;
    }
    grid->addWidget(new QLabel(T({"Please pay attention to the total amount when renewing "
                                  "multiple devices",
                                  "多设备续费时请注意总金额"}),
                               this),
                    r, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T({"OK", "确定"}));
    buttons->button(QDialogButtonBox::Cancel)->setText(T({"Cancel", "取消"}));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPay::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPay::reject);
    grid->addWidget(buttons, r + 1, 0, 1, 3);
    setLayout(grid);
    // The amount boxes start empty and follow every change of months or fee.
    connect(m_monthsEdit, &QLineEdit::textChanged, this, &CDlgPay::ShowAmounts);
    connect(m_feeEdit, &QLineEdit::textChanged, this, &CDlgPay::ShowAmounts);
}

void CDlgPay::ShowAmounts() {
    std::int64_t months = 0, fee = 0;
    // Unreadable or out-of-range input leaves the amount boxes with their previous text rather
    // than clearing them.
    if (!ReadWhole(*m_monthsEdit, months) || !ReadWhole(*m_feeEdit, fee)) return;
    if (months < devices::kMinRenewalMonths || months > devices::kMaxRenewalMonths || fee < 0 ||
        fee > devices::kMaxMonthlyFee)
        return;
    const devices::RenewalAmounts a =
        devices::ComputeAmounts(static_cast<int>(months), fee, m_count);
    m_single->setText(QString::number(a.single));
    m_total->setText(QString::number(a.total));
}

void CDlgPay::accept() {
    std::int64_t months = 0, fee = 0;
    const bool read = ReadWhole(*m_monthsEdit, months) && ReadWhole(*m_feeEdit, fee);
    // `read` is false when either box fails, so a bad fee also turns months into kMaxRenewalMonths
    // + 1. For example, months "3" with fee "x" gives m = kMaxRenewalMonths + 1 and a fee of -1.
    const int m =
        !read || months < devices::kMinRenewalMonths || months > devices::kMaxRenewalMonths
            ? devices::kMaxRenewalMonths + 1
            : static_cast<int>(months);
    if (auto refusal = devices::CheckRenewal(m, read ? fee : -1, m_count)) {
        m_services.showMessage(this, ui::Services::Icon::None, T(refusal->title),
                               T(refusal->message));
        return;
    }
    // Stored only after the check passes; on Cancel, Months and Fee keep the values passed to the
    // constructor. ShowAmounts then refreshes the boxes for the accepted values.
    m_months = m;
    m_fee = fee;
    ShowAmounts();
    QDialog::accept();
}
