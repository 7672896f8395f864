// Opening the big folder as the user waits for it, in a shown, styled main
// window over a generated library: from the double-click on the folder to
// the painted folder page of 800 tiles, against creating, showing and
// painting 800 plain widgets of a tile's size on the same page of the same
// window (the floor). Also a reopen, where the tiles are kept. Side by side,
// repeated, at 1,000, 10,000 and 100,000 links.
//
//   bench_canvas [links...]     (default: 1000 10000 100000)

#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "support/shown_window.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QStackedWidget>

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

void run(int links)
{
    Library library = generate_library(realistic_shape(links));
    const QString big = library.categories.front().id;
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

    std::printf("%d links, folder of %d\n", links, big_count);
    to_desktop(true);
    const double first = ms(open_big);
    std::printf("  first open in the process (icons painted afresh): %.2f ms\n", first);

    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                           : 9;
    const Pair open = paired(rounds, clear_plain, open_big, clear_plain, plain_widgets);
    clear_plain();
    print_pair("open folder (tiles created)", "800 plain widgets (floor)", open);
    const Pair reopen = paired(rounds, opened_before, open_big, clear_plain, plain_widgets);
    clear_plain();
    print_pair("reopen folder (tiles kept)", "800 plain widgets (floor)", reopen);
}

} // namespace

int main(int argc, char **argv)
{
    return run_sizes(argc, argv, run);
}
