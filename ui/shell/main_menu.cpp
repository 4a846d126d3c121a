/*
 * Builds the main window's menu bar and collects every command action under its numeric id.
 * Builder creates each action from the text table, tags it with its id as object name and data,
 * and records it in the Menu it returns. Look commands also join one exclusive group, so only one
 * of them is checked at a time. Build fills the menus in display order, then adds data migration
 * as a window action with only a key sequence, and hands the finished Menu to the caller.
 */
#include "ui/shell/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "core/model/language.h"
#include "resources/text_table.h"
#include "ui/kit/texts.h"

using ui::T;

namespace mainmenu {
namespace {

class Builder {
public:
    // The id is stored three ways: in the object name "command<id>", as the action's data, and as
    // the key in actions. A repeated id would replace the earlier map entry while both actions
    // stayed in their menus.
    QAction* Add(QMenu* menu, int id) {
        auto* action = menu->addAction(QString::fromUtf8(res::Text(id)));
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        m_menu.actions[id] = action;
        return action;
    }

    // m_menu.looks must be set before the first call, as Build does; otherwise setActionGroup
    // receives null and the action joins no group.
    QAction* AddLook(QMenu* menu, int id) {
        QAction* action = Add(menu, id);
        action->setCheckable(true);
        action->setActionGroup(m_menu.looks);
        return action;
    }

    // Moves the collected map and the group pointer out, which leaves the builder's own Menu
    // moved-from.
    Menu Finish() { return std::move(m_menu); }

    Menu m_menu;
};

}  // namespace

Menu Build(QMainWindow& window) {
    Builder b;
    // The window owns the group, so it outlives the Builder. Being exclusive, checking one look
    // unchecks the one checked before.
    b.m_menu.looks = new QActionGroup(&window);
    b.m_menu.looks->setExclusive(true);
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu(T("File(&F)", "文件(&F)"));
    b.Add(file, res::ID_APP_EXIT);

    QMenu* manage = bar->addMenu(T("Management(&E)", "管理(&E)"));
    QMenu* users = manage->addMenu(T("User management", "用户管理"));
    b.Add(users, res::ID_USER_ADD);
    b.Add(users, res::ID_USER_FIND);
    b.Add(manage->addMenu(T("Unit management", "单位管理")), res::ID_UNIT_ADD);
    b.Add(manage->addMenu(T("Group management", "分组管理")), res::ID_GROUP_ADD);
    QMenu* devices = manage->addMenu(T("Device management", "设备管理"));
    b.Add(devices, res::ID_DEVICE_ADD);
    b.Add(devices, res::ID_DEVICE_FIND);
    b.Add(manage->addMenu(T("Server device management", "服务设备管理")), res::ID_SVRDEVICE_ADD);

    QMenu* view = bar->addMenu(T("View(&V)", "视图(&V)"));
    // The status bar item is checkable on its own and stays outside the looks group.
    b.Add(view, res::ID_VIEW_STATUS_BAR)->setCheckable(true);
    QMenu* looks = view->addMenu(T("Application appearance(&A)", "应用程序外观(&A)"));
    for (int id : {res::ID_LOOK_WIN2000, res::ID_LOOK_OFFICE_XP, res::ID_LOOK_WINDOWS_XP,
                   res::ID_LOOK_OFFICE_2003, res::ID_LOOK_VS_2005, res::ID_LOOK_VS_2008})
        b.AddLook(looks, id);
    QMenu* office2007 = looks->addMenu(QStringLiteral("Office 2007(&7)"));
    for (int id : {res::ID_LOOK_OFFICE_2007_BLUE, res::ID_LOOK_OFFICE_2007_BLACK,
                   res::ID_LOOK_OFFICE_2007_SILVER, res::ID_LOOK_OFFICE_2007_AQUA})
        b.AddLook(office2007, id);
    view->addSeparator();
    for (int id : {res::ID_VIEW_USERS, res::ID_VIEW_UNITS, res::ID_VIEW_GROUPS,
                   res::ID_VIEW_DEVICES, res::ID_VIEW_SVRDEVICES, res::ID_VIEW_LOG})
        b.Add(view, id);

    QMenu* help = bar->addMenu(T("Help(&H)", "帮助(&H)"));
    b.Add(help, res::ID_APP_ABOUT);

    // Data migration has no menu item: only its accelerator reaches it.
    auto* migrate = new QAction(&window);
    migrate->setObjectName(QStringLiteral("command%1").arg(res::ID_DATA_MIGRATION));
    migrate->setData(int(res::ID_DATA_MIGRATION));
    migrate->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_M));
    migrate->setShortcutContext(Qt::WindowShortcut);
    // Because the action belongs to the window, its key sequence fires whenever that window is
    // active, even though no menu shows the action.
    window.addAction(migrate);
    b.m_menu.actions[res::ID_DATA_MIGRATION] = migrate;
    return b.Finish();
}

}  // namespace mainmenu
