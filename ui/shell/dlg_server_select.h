#pragma once
// The choice among the servers an account is registered on. It cannot be cancelled: the
// login can only go on on one of them.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/server_list.h"

class QComboBox;

class CDlgServerSelect : public QDialog {
    Q_OBJECT
public:
    // positions index servers; positions beyond it are left out.
    CDlgServerSelect(const std::vector<std::uint8_t>& positions, ServerList servers,
                     QWidget* parent = nullptr);

    std::uint16_t Port() const { return m_port; }
    const std::string& Address() const { return m_address; }

    // Escape and the close box do nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnSelectionChanged(int row);

    const ServerList m_servers;
    QComboBox* m_list;
    std::uint16_t m_port = 0;
    std::string m_address;
};
