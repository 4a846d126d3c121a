#pragma once
// The one interface through which the main frame drives the five list pages.

#include <QWidget>

#include <vector>

#include "core/link/link_event.h"

class ListPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The link messages this page acts on; the frame hands it those and no others, so
    // each page's list says where a change lands.
    virtual std::vector<LinkMessage> Follows() const = 0;
    // One of the messages the page follows. The event carries an id only; a page looks
    // the record up again and treats a missing one as deleted.
    virtual void OnChange(const LinkEvent& event) = 0;
    // The caches are about to be emptied (quit, a login as another account): drop every
    // row and everything else taken from them.
    virtual void ReleaseRecords() = 0;
    // A menu command; false when it is not this page's.
    virtual bool OnCommand(int id);
};
