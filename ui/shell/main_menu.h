#pragma once
// Menu 128 of the main window and its accelerator, built from the text table.

#include <map>

class QAction;
class QActionGroup;
class QMainWindow;

namespace mainmenu {

struct Menu {
    std::map<int, QAction*> actions;  // by command id, the accelerator-only ones included
    QActionGroup* looks = nullptr;    // radio group of the look commands
};

Menu Build(QMainWindow& window);

}  // namespace mainmenu
