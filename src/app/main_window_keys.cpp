// The keyboard: window shortcuts, and the keys of the three views acting on
// their selection through the views' own signals, as the mouse does.

#include "main_window.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>

namespace orvane {

namespace {

class ViewKeys : public QObject
{
public:
    explicit ViewKeys(MainWindow *window) : QObject(window), w(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~(Qt::KeypadModifier))
            return false;
        if (watched == w->search_box)
            return search_box_key(key->key());
        if (watched == w->folder_grid)
            return folder_key(key->key());
        if (watched == w->search_grid)
            return result_key(key->key());
        if (watched == w->link_canvas)
            return tile_key(key->key());
        return false;
    }

private:
    bool search_box_key(int key)
    {
        if (key == Qt::Key_Escape && !w->search_box->text().isEmpty()) {
            w->search_box->clear(); // emptying the box ends the search
            return true;
        }
        // Down leaves the box for the results.
        if (key == Qt::Key_Down && w->stack->currentIndex() == PAGE_SEARCH &&
            w->search_grid->count() > 0) {
            w->search_grid->setFocus(Qt::TabFocusReason);
            w->search_grid->setCurrentIndex(w->search_grid->index_at(0));
            return true;
        }
        return false;
    }

    bool folder_key(int key)
    {
        const QListWidgetItem *item = w->folder_grid->currentItem();
        if (!item || !item->isSelected())
            return false;
        const CategoryId id = FolderGridWidget::category_id_of(item);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT w->folder_grid->folder_opened(id);
            return true;
        }
        // The Base Folder is neither renamed nor deleted.
        if (key == Qt::Key_F2 && id) {
            Q_EMIT w->folder_grid->rename_requested(*id);
            return true;
        }
        if (key == Qt::Key_Delete && id) {
            Q_EMIT w->folder_grid->delete_requested(*id);
            return true;
        }
        return false;
    }

    bool result_key(int key)
    {
        const QModelIndex index = w->search_grid->currentIndex();
        if (!index.isValid() || !w->search_grid->selectionModel()->isSelected(index))
            return false;
        const QString id = index.data(LINK_ID_ROLE).toString();
        return link_key(key, id, w->search_grid);
    }

    bool tile_key(int key)
    {
        DesktopCanvas *canvas = w->link_canvas;
        int dx = 0;
        int dy = 0;
        switch (key) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            break;
        }
        if (dx || dy) {
            if (canvas->move_selection(dx, dy)) {
                auto scroll = qobject_cast<QScrollArea *>(canvas->parentWidget()->parentWidget());
                if (LinkTile *tile = canvas->tile(*canvas->_selected_id); tile && scroll)
                    scroll->ensureWidgetVisible(tile, 8, 8);
            }
            return true;
        }
        if (!canvas->_selected_id)
            return false;
        return link_key(key, *canvas->_selected_id, canvas);
    }

    template <typename View> bool link_key(int key, const QString &id, View *view)
    {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            Q_EMIT view->item_opened(id);
        else if (key == Qt::Key_F2)
            Q_EMIT view->edit_requested(id);
        else if (key == Qt::Key_Delete)
            Q_EMIT view->delete_requested(id);
        else
            return false;
        return true;
    }

    MainWindow *w;
};

QAction *window_action(MainWindow *w, const QList<QKeySequence> &keys)
{
    auto action = new QAction(w);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    w->addAction(action);
    return action;
}

} // namespace

void MainWindow::_build_keys()
{
    // Keys reach the canvas when it, rather than a tile, has the focus.
    link_canvas->setFocusPolicy(Qt::StrongFocus);
    auto keys = new ViewKeys(this);
    for (QObject *view : {static_cast<QObject *>(search_box), static_cast<QObject *>(folder_grid),
                          static_cast<QObject *>(search_grid), static_cast<QObject *>(link_canvas)})
        view->installEventFilter(keys);

    connect(window_action(this, {QKeySequence::Find}), &QAction::triggered, this, [this] {
        search_box->setFocus(Qt::ShortcutFocusReason);
        search_box->selectAll();
    });
    connect(window_action(this, {QKeySequence::New}), &QAction::triggered, this, [this] {
        if (stack->currentIndex() == PAGE_FOLDER)
            on_add_link(current_category_id);
        else if (stack->currentIndex() == PAGE_DESKTOP)
            on_new_category();
    });
    // Text fields keep Backspace for themselves (they take it before any shortcut).
    connect(window_action(this,
                          {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}),
            &QAction::triggered, this, &MainWindow::_go_back);
}

void MainWindow::_go_back()
{
    if (stack->currentIndex() == PAGE_SEARCH)
        search_box->clear();
    else if (stack->currentIndex() == PAGE_FOLDER)
        show_desktop();
}

void MainWindow::_focus_page()
{
    // Typing in the search box keeps its focus when the page behind returns.
    if (search_box->hasFocus())
        return;
    if (stack->currentIndex() == PAGE_FOLDER)
        link_canvas->setFocus(Qt::OtherFocusReason);
    else if (stack->currentIndex() == PAGE_DESKTOP)
        folder_grid->setFocus(Qt::OtherFocusReason);
}

} // namespace orvane
