#include "main_window.h"

#include "core/network.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/trash_view.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace orvane {

namespace {

constexpr int SEARCH_DEBOUNCE_MS = 140;

const QString APP_TITLE = QStringLiteral("\U0001F517  Orvane");

// Paints its text cut to the width it is given and asks for no more than an
// ellipsis, so a long folder name never widens the window.
class ElidingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        const QRect area = contentsRect();
        style()->drawItemText(
            &painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
            isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
            foregroundRole());
    }
};

// Runs a callback once the event loop is back after a resize, when the view
// has laid out its items for the new size.
class AfterResize : public QObject
{
public:
    AfterResize(QObject *parent, std::function<void()> callback)
        : QObject(parent), _callback(std::move(callback))
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Posted to the resized widget, whose own layout it follows.
        if (event->type() == QEvent::Resize)
            QTimer::singleShot(0, watched, _callback);
        return false;
    }

private:
    std::function<void()> _callback;
};

QLabel *hint_label(const QString &text, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("emptyState"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

QPushButton *pill_button(const QString &text, const char *object_name, QWidget *parent)
{
    auto button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(object_name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(Storage::LinksLoad::AtOnce, parent) {}

MainWindow::MainWindow(Storage::LinksLoad load, QWidget *parent)
    : QMainWindow(parent), storage(load)
{
    setWindowTitle(QStringLiteral("Orvane"));
    resize(1020, 700);
    // Links and bookmark files dragged in from other programs.
    setAcceptDrops(true);

    // The store is a member and has already loaded the library by now.
    storage.save_warning_handler = [this](const QString &reason) {
        _report_save_uncertain(reason);
    };
    favicon_service =
        new FaviconService(storage.data_dir() + QStringLiteral("/favicon_cache"), this);
    health_checker = new LinkHealthChecker(this);

    current_category_id.reset();
    _viewing_folder = false;
    _search_active = false;
    _pre_search_page = PAGE_DESKTOP;
    _pre_search_category.reset();

    commands = new LibraryCommands(storage, trash, this);
    // Deleted items older than the trash keeps them go now.
    trash.load(commands->now());
    connect(commands, &LibraryCommands::save_failed, this, &MainWindow::_report_save_failure);
    connect(commands, &LibraryCommands::trash_changed, this, &MainWindow::_refresh_keeping_place);
    connect(commands, &LibraryCommands::step_refused, this, [this](bool forward) {
        warn(this, forward ? QStringLiteral("Cannot redo") : QStringLiteral("Cannot undo"),
             QStringLiteral("The library has changed since this step, so it cannot be taken "
                            "back. Nothing was changed."));
    });
    // Views follow the records, whichever command or step changed them.
    connect(&storage, &Storage::library_changed, this, &MainWindow::_refresh_keeping_place);

    undo_stack = commands->undo_stack();
    undo_action = undo_stack->createUndoAction(this, QStringLiteral("Undo"));
    undo_action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    redo_action = undo_stack->createRedoAction(this, QStringLiteral("Redo"));
    redo_action->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Window-wide shortcuts; a focused text field keeps its own undo.
    addAction(undo_action);
    addAction(redo_action);

    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(SEARCH_DEBOUNCE_MS);
    connect(_search_timer, &QTimer::timeout, this, &MainWindow::_on_search_debounced);

    _build_ui();
    _build_keys();
    apply_theme();
    // The folders, read while the window was being built.
    storage.await_outline();
    show_desktop();
    _watch_data_folder();
    if (storage.links_pending())
        _read_links_after_first_paint();
}

void MainWindow::_build_ui()
{
    auto central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(_build_toolbar());

    stack = new QStackedWidget(central);

    folder_grid = new FolderGridWidget();
    connect(folder_grid, &FolderGridWidget::folder_opened, this, &MainWindow::open_folder);
    connect(folder_grid, &FolderGridWidget::rename_requested, this,
            &MainWindow::on_rename_category);
    connect(folder_grid, &FolderGridWidget::delete_requested, this,
            &MainWindow::on_delete_category);
    connect(folder_grid, &FolderGridWidget::export_requested, this, &MainWindow::on_export_folder);
    connect(folder_grid, &FolderGridWidget::trash_opened, this, &MainWindow::show_trash);
    connect(folder_grid, &FolderGridWidget::empty_trash_requested, this,
            &MainWindow::on_empty_trash);
    folder_grid->set_history_actions({undo_action, redo_action});
    stack->addWidget(_wrap(folder_grid));
    _desktop_hint =
        hint_label(QStringLiteral("Double-click a folder to open it."), folder_grid->viewport());
    folder_grid->viewport()->installEventFilter(
        new AfterResize(this, [this] { _place_desktop_hint(); }));
    connect(folder_grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MainWindow::_place_desktop_hint);

    link_canvas = new DesktopCanvas(favicon_service, health_checker);
    connect(link_canvas, &DesktopCanvas::item_opened, this, &MainWindow::on_open_link);
    connect(link_canvas, &DesktopCanvas::edit_requested, this, &MainWindow::on_edit_link);
    connect(link_canvas, &DesktopCanvas::delete_requested, this, &MainWindow::on_delete_link);
    connect(link_canvas, &DesktopCanvas::move_to_requested, this, &MainWindow::on_move_link);
    connect(link_canvas, &DesktopCanvas::position_changed, this,
            &MainWindow::on_link_position_changed);
    auto scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    // Scoped to the viewport: a bare declaration would reach every tile, its
    // tooltip and its menu, and take their fills away.
    scroll->viewport()->setStyleSheet(
        QStringLiteral("#qt_scrollarea_viewport { background: transparent; }"));
    scroll->setWidget(link_canvas);
    _folder_hint = hint_label(QStringLiteral("No links yet. Use + Add Link."), link_canvas);
    stack->addWidget(_wrap(scroll));

    search_grid = new LinkGridWidget(favicon_service, health_checker);
    connect(search_grid, &LinkGridWidget::item_opened, this, &MainWindow::on_open_link);
    connect(search_grid, &LinkGridWidget::edit_requested, this, &MainWindow::on_edit_link);
    connect(search_grid, &LinkGridWidget::delete_requested, this, &MainWindow::on_delete_link);
    connect(search_grid, &LinkGridWidget::move_to_requested, this, &MainWindow::on_move_link);
    stack->addWidget(_wrap(search_grid));

    trash_view = new TrashView();
    connect(trash_view, &TrashView::restore_requested, this, &MainWindow::on_restore_trash_item);
    connect(trash_view, &TrashView::delete_requested, this, &MainWindow::on_delete_forever);
    connect(trash_view, &TrashView::empty_requested, this, &MainWindow::on_empty_trash);
    stack->addWidget(_wrap(trash_view));

    layout->addWidget(stack, 1);
    setCentralWidget(central);
}

QWidget *MainWindow::_build_toolbar()
{
    auto toolbar = new QWidget();
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setFixedHeight(60);
    auto layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(18, 8, 18, 8);
    layout->setSpacing(10);

    back_btn = pill_button(QStringLiteral("\u2190  Back"), "pillButtonOutline", toolbar);
    back_btn->setVisible(false);
    connect(back_btn, &QPushButton::clicked, this, &MainWindow::show_desktop);
    layout->addWidget(back_btn);

    title_label = new ElidingLabel(APP_TITLE, toolbar);
    title_label->setObjectName(QStringLiteral("appTitle"));
    // Folder names are user text and must never be read as markup.
    title_label->setTextFormat(Qt::PlainText);
    layout->addWidget(title_label);

    search_box = new QLineEdit(toolbar);
    search_box->setPlaceholderText(QStringLiteral("\U0001F50D  Search all links..."));
    search_box->setFixedWidth(240);
    search_box->setClearButtonEnabled(true);
    connect(search_box, &QLineEdit::textChanged, this, &MainWindow::on_search_text_changed);
    layout->addWidget(search_box);

    layout->addStretch(1);

    new_category_btn = pill_button(QStringLiteral("+ New Folder"), "pillButton", toolbar);
    connect(new_category_btn, &QPushButton::clicked, this, &MainWindow::on_new_category);
    layout->addWidget(new_category_btn);

    add_link_btn = pill_button(QStringLiteral("+ Add Link"), "pillButton", toolbar);
    add_link_btn->setVisible(false);
    // The folder is the one showing at the moment of the click.
    connect(add_link_btn, &QPushButton::clicked, this,
            [this] { on_add_link(current_category_id); });
    layout->addWidget(add_link_btn);

    folder_menu_btn = pill_button(QStringLiteral("Options"), "pillButtonOutline", toolbar);
    folder_menu_btn->setVisible(false);
    connect(folder_menu_btn, &QPushButton::clicked, this, &MainWindow::_show_folder_menu);
    layout->addWidget(folder_menu_btn);

    auto settings_btn = pill_button(QStringLiteral("Settings"), "pillButtonOutline", toolbar);
    connect(settings_btn, &QPushButton::clicked, this, &MainWindow::on_open_settings);
    layout->addWidget(settings_btn);

    return toolbar;
}

QWidget *MainWindow::_wrap(QWidget *widget)
{
    auto container = new QWidget();
    container->setObjectName(QStringLiteral("desktopContent"));
    auto layout = new QVBoxLayout(container);
    layout->setContentsMargins(22, 18, 22, 22);
    layout->addWidget(widget);
    return container;
}

void MainWindow::show_desktop()
{
    _viewing_folder = false;
    _viewing_trash = false;
    current_category_id.reset();
    stack->setCurrentIndex(PAGE_DESKTOP);

    back_btn->setVisible(false);
    title_label->setText(APP_TITLE);
    title_label->setObjectName(QStringLiteral("appTitle"));
    new_category_btn->setVisible(true);
    add_link_btn->setVisible(false);
    folder_menu_btn->setVisible(false);

    _restyle_title();
    refresh_desktop();
    _focus_page();
}

void MainWindow::open_folder(const CategoryId &category_id)
{
    _viewing_folder = true;
    _viewing_trash = false;
    current_category_id = category_id;
    stack->setCurrentIndex(PAGE_FOLDER);

    const Category *category = _find_category(category_id);
    const QString name = category ? category->name : DEFAULT_FOLDER_NAME;

    back_btn->setVisible(true);
    title_label->setText(QStringLiteral("\U0001F4C1  ") + name);
    title_label->setObjectName(QStringLiteral("folderHeaderTitle"));
    new_category_btn->setVisible(false);
    add_link_btn->setVisible(true);
    folder_menu_btn->setVisible(category_id.has_value());

    _restyle_title();
    refresh_folder_view();
    _focus_page();
}

void MainWindow::_restyle_title()
{
    // Style sheets are not re-applied when only the object name changes.
    QStyle *style = title_label->style();
    style->unpolish(title_label);
    style->polish(title_label);
    title_label->update();
}

void MainWindow::_refresh_current_view()
{
    if (_search_active) {
        _search_timer->stop();
        _run_search(search_box->text().trimmed());
    } else if (_viewing_folder) {
        refresh_folder_view();
    } else if (_viewing_trash) {
        refresh_trash();
    } else {
        refresh_desktop();
    }
}

void MainWindow::_place_desktop_hint()
{
    if (!_desktop_hint->isVisibleTo(folder_grid))
        return;
    _desktop_hint->adjustSize();
    const QAbstractItemModel *model = folder_grid->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    const QRect first = folder_grid->visualRect(model->index(0, 0));
    const QRect last = folder_grid->visualRect(model->index(rows - 1, 0));
    // The text lines up with the first folder; the label's padding is the gap.
    const QRect inner = _desktop_hint->contentsRect();
    _desktop_hint->move(first.left() - inner.left(), last.bottom() + 1);
}

QPoint MainWindow::_move_menu_anchor(const QString &link_id) const
{
    const QPoint pointer = QCursor::pos();
    if (_viewing_folder && !_search_active) {
        const QWidget *tile = link_canvas->tile(link_id);
        if (tile && tile->isVisible()) {
            const QRect area(tile->mapToGlobal(QPoint(0, 0)), tile->size());
            return area.contains(pointer) ? pointer : area.center();
        }
    }
    // A search result's menu opened at the pointer; the window's centre
    // only when the pointer is elsewhere.
    return rect().contains(mapFromGlobal(pointer)) ? pointer : mapToGlobal(rect().center());
}

const Link *MainWindow::_find_link(const QString &link_id) const
{
    return find_link(storage.links(), link_id);
}

const Category *MainWindow::_find_category(const CategoryId &category_id) const
{
    return find_category(storage.categories(), category_id);
}

bool MainWindow::_save_links_or_warn()
{
    if (storage.save_links())
        return true;
    _report_save_failure(storage.last_error());
    return false;
}

bool MainWindow::_save_settings_or_warn()
{
    if (storage.save_settings())
        return true;
    _report_save_failure(storage.last_error());
    return false;
}

void MainWindow::_report_save_failure(const QString &error)
{
    warn(this, QStringLiteral("Could not save"),
         QStringLiteral("Your change could not be written to disk:\n%1\n\n"
                        "It is kept in memory and will be written by the next successful save.")
             .arg(error));
}

void MainWindow::_report_save_uncertain(const QString &reason)
{
    // Told after the command has finished, once for a burst of saves.
    if (_uncertain_notice_pending)
        return;
    _uncertain_notice_pending = true;
    QTimer::singleShot(0, this, [this, reason] {
        _uncertain_notice_pending = false;
        warn(this, QStringLiteral("Saved, not confirmed on disk"),
             QStringLiteral("Your change was saved, but the system could not confirm that it is "
                            "safely on disk:\n%1\n\nIf the computer loses power soon, the "
                            "change may be lost.")
                 .arg(reason));
    });
}

} // namespace orvane
