/*
 * Builds a fixed-size About box showing the program icon at 32 pixels, a version line filled from
 * the VARNEX_VERSION build macro, and a default Confirm button that accepts the dialog.
 */
#include "ui/shell/dlg_about.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "ui/kit/texts.h"

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDialog");
    setWindowTitle(ui::T("About backstage management", "关于 后台管理"));
    auto* icon = new QLabel;
    // Without a parent, the dialog's own windowIcon is used, which Qt takes from the application
    // icon.
    icon->setPixmap((parent ? parent->windowIcon() : windowIcon()).pixmap(32, 32));
    auto* text =
        new QLabel(ui::T("Varnex backstage management, Version %1", "Varnex 后台管理，版本 %1")
                       .arg(QStringLiteral(VARNEX_VERSION)));
    auto* confirm = new QPushButton(ui::T("Confirm", "确定"));
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    auto* line = new QHBoxLayout;
    line->addWidget(icon);
    line->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // The size is fixed to the layout's hint once all widgets have been added.
    setFixedSize(sizeHint());
}
