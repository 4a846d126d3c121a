#pragma once
// Help, About.

#include <QDialog>

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    // The program icon is the parent's window icon.
    explicit CDlgAbout(QWidget* parent = nullptr);
};
