// Opening a big folder as the user waits for it, in a shown, styled main
// window over a generated library: from the double-click on the folder to
// the painted folder page of 800 and of 5,000 tiles, against creating,
// showing and painting as many plain widgets of a tile's size on the same
// page of the same window (the floor). Also a reopen, where the tiles are
// kept, and a window resize that flows 800 never-moved links through new
// columns, against the same resize moving as many plain widgets. Side by
// side, repeated, at 1,000, 10,000 and 100,000 links.
//
//   bench_canvas [links...]     (default: 1000 10000 100000)

#include "core/library_commands.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "support/shown_window.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QStackedWidget>
#include <QUndoStack>

using namespace orvane;
using namespace orvane::bench;

namespace {

void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPoint folder_item_center(FolderGridWidget &grid, const QString &category_id)
{
    for (int i = 0; i < grid.count(); ++i) {
        if (grid.item(i)->data(CATEGORY_ID_ROLE).toString() == category_id)
            return grid.visualItemRect(grid.item(i)).center();
    }
    return {};
}

void run_folder(int links, int folder_size, bool unplaced)
{
    LibraryShape shape = realistic_shape(links);
    shape.big_folder = folder_size;
    Library library = generate_library(shape);
    const QString big = library.categories.front().id;
    if (unplaced) {
        for (Link &l : library.links) {
            if (l.category_id == CategoryId(big)) {
                l.x.reset();
                l.y.reset();
            }
        }
    }
    int big_count = 0;
    for (const Link &l : library.links)
        big_count += l.category_id == CategoryId(big);
    ShownWindow shown(std::move(library));
    MainWindow &w = *shown.window;

    // The desktop page, with an empty canvas behind the folder page.
    const auto to_desktop = [&](bool empty_canvas) {
        w.show_desktop();
        if (empty_canvas)
            w.folder_page()->canvas()->set_links({});
        flush_deletes();
        paint(w);
    };
    const auto open_big = [&] {
        const QPoint at = folder_item_center(*w.desktop_page()->grid(), big);
        QTest::mouseClick(w.desktop_page()->grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.desktop_page()->grid()->viewport(), Qt::LeftButton, {}, at);
        paint(w);
    };
    std::vector<QWidget *> plain;
    const auto plain_widgets = [&] {
        qobject_cast<QStackedWidget *>(w.folder_page()->parentWidget())
            ->setCurrentWidget(w.folder_page());
        for (int i = 0; i < big_count; ++i) {
            auto *p = new QWidget(w.folder_page()->canvas());
            p->setFixedSize(TILE_W, TILE_H);
            p->move(DesktopCanvas::_cell_to_pixel(i % w.folder_page()->canvas()->flow_columns(),
                                                  i / w.folder_page()->canvas()->flow_columns()));
            p->show();
            plain.push_back(p);
        }
        paint(w);
    };
    // The floor's widgets go before either side runs: left on the hidden
    // page, they would be shown and painted again with the folder's tiles.
    const auto drop_plain = [&] {
        for (QWidget *p : plain)
            delete p;
        plain.clear();
    };
    const auto clear_plain = [&] {
        drop_plain();
        to_desktop(true);
    };
    // The folder opened once, then the desktop page with its tiles kept.
    const auto opened_before = [&] {
        drop_plain();
        to_desktop(true);
        open_big();
        to_desktop(false);
    };

    const QByteArray plain_name = QByteArray::number(big_count) + " plain widgets (floor)";
    if (unplaced) {
        // The folder open, the window made narrower and wider in turn: the
        // never-moved links flow through the new columns.
        std::printf("%d links, folder of %d never moved\n", links, big_count);
        const QSize wide = w.size();
        const QSize narrow(wide.width() - 3 * CELL_W, wide.height());
        bool narrowed = false;
        const auto toggle = [&] {
            narrowed = !narrowed;
            w.resize(narrowed ? narrow : wide);
            paint(w);
        };
        const auto folder_shown = [&] {
            drop_plain();
            if (w.page() != Page::Folder)
                open_big();
        };
        // The floor: the same resize with the plain widgets moved to the
        // cells of the new columns.
        const auto plain_toggle = [&] {
            narrowed = !narrowed;
            w.resize(narrowed ? narrow : wide);
            QCoreApplication::sendPostedEvents();
            const int columns = w.folder_page()->canvas()->flow_columns();
            for (std::size_t i = 0; i < plain.size(); ++i)
                plain[i]->move(DesktopCanvas::_cell_to_pixel(int(i) % columns, int(i) / columns));
            paint(w);
        };
        const auto plain_shown = [&] {
            if (plain.empty()) {
                w.folder_page()->canvas()->set_links({});
                flush_deletes();
                plain_widgets();
            }
        };
        const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                               ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                               : 9;
        to_desktop(true);
        const Pair resize = paired(rounds, folder_shown, toggle, plain_shown, plain_toggle);
        drop_plain();
        // Each side must have changed the columns, or it measured nothing.
        const int before = w.folder_page()->canvas()->flow_columns();
        toggle();
        if (w.folder_page()->canvas()->flow_columns() == before)
            std::fprintf(stderr, "the resize changed no columns\n");
        w.resize(wide);
        print_pair("resize, links flowed again", plain_name.constData(), resize);
        return;
    }

    std::printf("%d links, folder of %d\n", links, big_count);
    to_desktop(true);
    const double first = ms(open_big);
    std::printf("  first open in the process (icons painted afresh): %.2f ms\n", first);

    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                           : 9;
    const Pair open = paired(rounds, clear_plain, open_big, clear_plain, plain_widgets);
    clear_plain();
    print_pair("open folder (tiles created)", plain_name.constData(), open);
    const Pair reopen = paired(rounds, opened_before, open_big, clear_plain, plain_widgets);
    clear_plain();
    print_pair("reopen folder (tiles kept)", plain_name.constData(), reopen);

    // Every tile selected and moved to another folder, until the emptied
    // page is painted, against opening the folder (the goal: at most twice).
    const QString other = w.storage().categories().at(1).id;
    const auto folder_open = [&] {
        if (w.commands().undo_stack()->canUndo())
            w.commands().undo_stack()->undo();
        drop_plain();
        to_desktop(true);
        open_big();
    };
    const auto move_all = [&] {
        DesktopCanvas *canvas = w.folder_page()->canvas();
        canvas->select_all();
        const QStringList ids = canvas->selected_ids();
        w.commands().move_links(std::vector<QString>(ids.begin(), ids.end()), other);
        paint(w);
    };
    const auto folder_full = [&] {
        if (w.commands().undo_stack()->canUndo())
            w.commands().undo_stack()->undo();
        to_desktop(true);
    };
    const Pair moved = paired(rounds, folder_open, move_all, folder_full, open_big);
    if (w.commands().undo_stack()->canUndo())
        w.commands().undo_stack()->undo();
    print_pair("select all, move to a folder", "open the folder", moved);
}

void run(int links)
{
    for (const int folder_size : {800, 5000})
        if (links / 2 >= folder_size)
            run_folder(links, folder_size, false);
    if (links / 2 >= 800)
        run_folder(links, 800, true);
}

} // namespace

int main(int argc, char **argv)
{
    return run_sizes(argc, argv, run);
}
