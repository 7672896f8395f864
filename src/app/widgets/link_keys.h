#pragma once

// The keys every view of links shares, acting on one link as the mouse does.

#include <QString>
#include <Qt>

namespace orvane {

// Return opens the link, F2 edits it, Delete deletes it; false for any other key.
template <class View> bool link_key(View *view, int key, const QString &link_id)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT view->item_opened(link_id);
        return true;
    case Qt::Key_F2:
        Q_EMIT view->edit_requested(link_id);
        return true;
    case Qt::Key_Delete:
        Q_EMIT view->delete_requested(link_id);
        return true;
    default:
        return false;
    }
}

} // namespace orvane
