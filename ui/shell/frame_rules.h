#pragma once
// The main frame's rules, without a window: status bar texts and widths, and who may
// start a data migration.

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "core/link/link_event.h"
#include "core/link/server_list.h"

namespace frame {

// Pane 0 after a login: the name of the first server with this address text (the port
// is not compared), else the address itself, then ":Logged in" / ":已登录".
QString LoggedInText(const std::string& ip, const std::vector<ServerEntry>& servers, bool chinese);

// Pane 0 grows with its text: 8 pixels per GBK byte.
int LinkPaneWidth(const QString& text);

// The status pane (1 to 4) that counts the records of a change message; 0 for none.
int CountPane(LinkMessage message);
// "User number:%d" and its siblings for pane 1 to 4.
QString CountText(int pane, std::size_t count, bool chinese);

// Only a level-3 account may migrate its data to another server.
bool MayMigrate(int ownLevel);

}  // namespace frame
