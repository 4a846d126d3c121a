#pragma once
// The one interface through which the main frame drives the five list pages.

#include <QWidget>

#include "core/link/link_event.h"

class ListPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Every change message of the link reaches every page: a page acts on its own kind and
    // on the full lists its filters follow, and ignores the rest. The event carries an id
    // only; a page looks the record up again and treats a missing one as deleted.
    virtual void OnChange(const LinkEvent& event) = 0;
    // The caches are about to be emptied (quit, a login as another account): drop every
    // row and everything else taken from them.
    virtual void ReleaseRecords() = 0;
    // A menu command; false when it is not this page's.
    virtual bool OnCommand(int id);
};
