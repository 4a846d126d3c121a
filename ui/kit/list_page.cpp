/*
 * Default command handling for list pages: no command is claimed.
 */
#include "ui/kit/list_page.h"

bool ListPage::OnCommand(int /*id*/) {
    return false;
}
