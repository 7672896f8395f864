#pragma once

// The keys and the many-links menu every view of links shares, acting on
// links as the mouse does.

#include "ui_text.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <Qt>

namespace orvane {

// True for the menu asked for from the keyboard: the Menu key (which the
// window system turns into a context-menu event) or Shift+F10.
inline bool is_menu_key(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent *>(event)->reason() ==
               QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_F10 &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// The menu key on a list: the current item's menu, at the item rather than
// wherever the pointer happens to be. False when there is no current item.
inline bool current_item_menu(QAbstractItemView *view, const QEvent *event)
{
    if (!is_menu_key(event) || !view->currentIndex().isValid())
        return false;
    Q_EMIT view->customContextMenuRequested(view->visualRect(view->currentIndex()).center());
    return true;
}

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

// Return opens and Delete deletes several selected links at once; false for
// any other key.
template <class View> bool many_links_key(View *view, int key, const QStringList &link_ids)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Q_EMIT view->open_many_requested(link_ids);
        return true;
    }
    if (key == Qt::Key_Delete) {
        Q_EMIT view->delete_many_requested(link_ids);
        return true;
    }
    return false;
}

// The menu of several selected links, at `global`, acting on them all.
template <class View>
void many_links_menu(View *view, const QStringList &link_ids, const QPoint &global)
{
    QMenu menu(view);
    QAction *open = menu.addAction(QStringLiteral("Open %1 Links").arg(link_ids.size()));
    QAction *move = menu.addAction(QStringLiteral("Move to folder..."));
    QAction *copy = menu.addAction(QStringLiteral("Copy Addresses"));
    QAction *check = menu.addAction(QStringLiteral("Check Again"));
    menu.addSeparator();
    QAction *trash = menu.addAction(QStringLiteral("Move to Trash"));
    show_shortcut(open, QKeySequence(Qt::Key_Return));
    show_shortcut(copy, QKeySequence(QKeySequence::Copy));
    show_shortcut(trash, QKeySequence(QKeySequence::Delete));
    QAction *chosen = menu.exec(global);
    if (chosen == open)
        Q_EMIT view->open_many_requested(link_ids);
    else if (chosen == move)
        Q_EMIT view->move_many_requested(link_ids);
    else if (chosen == copy)
        Q_EMIT view->copy_requested(link_ids);
    else if (chosen == check)
        Q_EMIT view->check_requested(link_ids);
    else if (chosen == trash)
        Q_EMIT view->delete_many_requested(link_ids);
}

} // namespace orvane
