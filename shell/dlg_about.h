/*
 * A QDialog subclass whose single public member is its constructor.
 */
#pragma once
// Help, About.

#include <QDialog>

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAbout(QWidget* parent = nullptr);
};
