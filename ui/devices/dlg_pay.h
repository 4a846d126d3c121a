#pragma once
// The renewal fee dialog (319): months and monthly fee for the ticked devices, with the
// amounts shown as they are typed. The renewal keeps the values between runs.

#include <QDialog>

#include <cstddef>
#include <cstdint>

namespace ui {
class Services;
}

class QLineEdit;

class CDlgPay : public QDialog {
    Q_OBJECT
public:
    CDlgPay(ui::Services& services, std::size_t deviceCount, int months, std::int64_t fee,
            QWidget* parent = nullptr);

    // After OK: values that passed every check of OK.
    int Months() const { return m_months; }
    std::int64_t Fee() const { return m_fee; }

    QLineEdit& MonthsEdit() const { return *m_monthsEdit; }
    QLineEdit& FeeEdit() const { return *m_feeEdit; }
    QLineEdit& SingleEdit() const { return *m_single; }
    QLineEdit& TotalEdit() const { return *m_total; }

    void accept() override;

private:
    ui::Services& m_services;
    void ShowAmounts();

    std::size_t m_count;
    int m_months;
    std::int64_t m_fee;
    QLineEdit* m_monthsEdit;
    QLineEdit* m_feeEdit;
    QLineEdit* m_single;
    QLineEdit* m_total;
};
