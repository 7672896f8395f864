// The keyboard: window shortcuts and the search field's keys. The pages'
// views handle their own keys.

#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/quick_launcher.h"
#include "widgets/toolbar.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>

namespace orvane {

namespace {

// Escape empties the search field, which ends the search; Down leaves it for
// the results.
class SearchFieldKeys : public QObject
{
public:
    // Neither the field nor the results page is owned by the filter.
    SearchFieldKeys(QLineEdit *field, SearchPage *results, QObject *parent)
        : QObject(parent), field_(field), results_(results)
    {}

    // Returning true for Ctrl+K's ShortcutOverride keeps it from the line edit, so the window's
    // Ctrl+K shortcut fires instead.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The line edit would take Ctrl+K (delete to the line's end) before
        // the quick launcher's shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            return key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_K);
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad lets the key through, so Shift+Down or Ctrl+Escape
        // reach the field as usual.
        if (key->modifiers() & ~(Qt::KeypadModifier))
            return false;
        // Escape on an already empty field is not taken and goes on to other handlers.
        if (key->key() == Qt::Key_Escape && !field_->text().isEmpty()) {
            field_->clear();
            return true;
        }
        LinkGridWidget *grid = results_->grid();
        // Down moves to the results only while the stack shows the search page and it has at least
        // one result; focus goes to the grid with the first result current.
        const auto stack = qobject_cast<QStackedWidget *>(results_->parentWidget());
        const bool searching = stack && stack->currentWidget() == results_;
        if (key->key() == Qt::Key_Down && searching && grid->count() > 0) {
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentIndex(grid->index_at(0));
            return true;
        }
        return false;
    }

private:
    QLineEdit *field_;
    SearchPage *results_;
};

// Each action belongs to the window and fires while the window is active, wherever focus is inside
// it.
QAction *window_action(MainWindow *w, const QList<QKeySequence> &keys)
{
    auto action = new QAction(w);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    w->addAction(action);
    return action;
}

} // namespace

void MainWindow::build_keys()
{
    QLineEdit *field = toolbar_->search_field();
    field->installEventFilter(new SearchFieldKeys(field, search_page_, this));

    connect(window_action(this, {QKeySequence::Find}), &QAction::triggered, this, [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    // New depends on the page: a link in the open folder, a folder on the desktop, nothing
    // elsewhere.
    connect(window_action(this, {QKeySequence::New}), &QAction::triggered, this, [this] {
        if (page_ == Page::Folder)
            on_add_link(current_folder());
        else if (page_ == Page::Desktop)
            on_new_category();
    });
    // The launcher is created here, so launcher_ stays null until build_keys has run.
    launcher_ = new QuickLauncher(this);
    connect(launcher_, &QuickLauncher::text_changed, this, &MainWindow::fill_launcher);
    connect(launcher_, &QuickLauncher::open_requested, this, &MainWindow::on_open_link);
    connect(launcher_, &QuickLauncher::show_requested, this, &MainWindow::on_show_in_folder);
    // Any library change drops the cached ranking; an open launcher refills at once from its
    // current text. The launcher as context ends the connection with it.
    connect(&storage_, &Storage::library_changed, launcher_, [this] {
        launch_ranking_.reset();
        if (launcher_->isVisible())
            fill_launcher(launcher_->text_box()->text());
    });
    connect(window_action(
                this, {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_Space)}),
            &QAction::triggered, this, &MainWindow::open_launcher);
    // Text fields keep Backspace for themselves (they take it before any shortcut).
    connect(window_action(this,
                          {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}),
            &QAction::triggered, this, &MainWindow::go_back);
}

// On the search page clearing the field ends the search; duplicates return to the folder they came
// from, or to the desktop when there was none; on the desktop nothing happens.
void MainWindow::go_back()
{
    if (page_ == Page::Search)
        toolbar_->search_field()->clear();
    else if (page_ == Page::Duplicates && duplicates_from_)
        open_folder(*duplicates_from_);
    else if (page_ != Page::Desktop)
        show_desktop();
}

void MainWindow::focus_page()
{
    // Typing in the search box keeps its focus when the page behind returns.
    if (toolbar_->search_field()->hasFocus())
        return;
    // Only the folder and desktop pages take focus; other pages leave it where it is.
    if (page_ == Page::Folder)
        folder_page_->canvas()->setFocus(Qt::OtherFocusReason);
    else if (page_ == Page::Desktop)
        desktop_page_->grid()->setFocus(Qt::OtherFocusReason);
}

} // namespace orvane
