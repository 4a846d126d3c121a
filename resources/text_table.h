#pragma once
// The numbered resource texts of the console (string table and menu 128), each in English
// and Chinese. The language is the one fixed at start-up.

#include <string_view>

namespace res {

struct TextEntry {
    int id;
    const char* english;  // UTF-8
    const char* chinese;  // UTF-8
};

// String table ids.
enum StringId : int {
    IDS_LOG_TIME = 25001,
    IDS_LOG_TEXT = 25002,
    IDS_PAGE_USERS = 25003,
    IDS_PAGE_UNITS = 25004,
    IDS_PAGE_GROUPS = 25005,
    IDS_PAGE_DEVICES = 25006,
    IDS_PAGE_SVRDEVICES = 25007,
    IDS_PAGE_LOG = 25008,
    IDS_PANE_LINK = 10001,
    IDS_PANE_USERS = 10002,
    IDS_PANE_UNITS = 10003,
    IDS_PANE_GROUPS = 10004,
    IDS_PANE_DEVICES = 10005,
};

// Command ids of menu 128 and its accelerator; a command's menu text has the same id.
enum CommandId : int {
    ID_LOOK_WIN2000 = 205,
    ID_LOOK_OFFICE_XP = 206,
    ID_LOOK_WINDOWS_XP = 207,
    ID_LOOK_OFFICE_2003 = 208,
    ID_LOOK_VS_2005 = 209,
    ID_LOOK_VS_2008 = 210,
    ID_LOOK_OFFICE_2007_BLUE = 215,
    ID_LOOK_OFFICE_2007_BLACK = 216,
    ID_LOOK_OFFICE_2007_SILVER = 217,
    ID_LOOK_OFFICE_2007_AQUA = 218,
    ID_LOOK_WINDOWS_7 = 219,
    ID_VIEW_USERS = 32775,
    ID_VIEW_UNITS = 32776,
    ID_VIEW_GROUPS = 32777,
    ID_VIEW_DEVICES = 32778,
    ID_VIEW_SVRDEVICES = 32790,
    ID_VIEW_LOG = 32791,
    ID_USER_ADD = 32795,
    ID_UNIT_ADD = 32796,
    ID_GROUP_ADD = 32797,
    ID_DEVICE_ADD = 32798,
    ID_SVRDEVICE_ADD = 32799,
    ID_USER_FIND = 32801,
    ID_DEVICE_FIND = 32802,
    ID_DATA_MIGRATION = 32806,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
};

// The text of id in the start-up language; empty for an unknown id.
std::string_view Text(int id);
// The entry of id, or nullptr: tests compare both languages.
const TextEntry* Find(int id);

}  // namespace res
