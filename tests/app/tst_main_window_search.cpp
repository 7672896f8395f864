/*
 * Exercises the main window's desktop grid and toolbar search over libraries built in code. The
 * tests check which links a search finds and in what order, when the 140 ms debounced search runs,
 * and what the toolbar and empty hint show. They also check where clearing the box or Show in
 * Folder leads. Each test starts from fresh_window, which gives the window a new temporary
 * XDG_DATA_HOME, and the application proxy and the favicon URLs both point at a local server that
 * accepts connections and never answers. Libraries are filled through storage().change, and
 * search_for stands in for the debounce timer by stopping it and calling search_now, so results
 * can be read at once.
 */
#include "core/network.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace orvane;

namespace {

// Links built here have no open count, and the default category puts them in no folder. The tests
// expect such links under Base Folder.
Link make_link(const QString &id, const QString &title, const QString &url,
               const QString &description = {}, CategoryId category = std::nullopt)
{
    Link l;
    l.id = id;
    l.title = title;
    l.url = url;
    l.description = description;
    l.category_id = std::move(category);
    return l;
}

// Reads the display text in column 0 of every row, so each entry carries both lines of a tile,
// such as "Ant\n2 links".
QStringList item_texts(const QAbstractItemView *view)
{
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int i = 0; i < model->rowCount(); ++i)
        texts << model->index(i, 0).data().toString();
    return texts;
}

// Returns ids in display order, read through LINK_ID_ROLE, so comparisons check the ranking as
// well as which links were found.
QStringList result_ids(const MainWindow &w)
{
    QStringList ids;
    for (int i = 0; i < w.search_page()->grid()->count(); ++i)
        ids << w.search_page()->grid()->data_at(i, LINK_ID_ROLE).toString();
    return ids;
}

} // namespace

class TestMainWindowSearch : public QObject
{
    Q_OBJECT

    // Accepts connections and never answers: the window's favicon and
    // health requests stay pending, and nothing reaches the internet.
    QTcpServer silent;
    // home is a new temporary directory per fresh_window call and serves as XDG_DATA_HOME.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<MainWindow> window;

    MainWindow &fresh_window();
    // Types into the box and lets the pause end, as the timer would.
    void search_for(const QString &text);

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void desktop_lists_folders_in_order();
    void keystrokes_run_one_search_after_pause();
    void matching_and_order_data();
    void matching_and_order();
    void results_follow_library_changes();
    void few_hits_in_a_large_library();
    void folder_names_under_labels();
    void white_space_only_is_empty();
    void clearing_returns_refreshed_data();
    void clearing_returns_refreshed();
    void toolbar_during_search();
    void empty_result_says_so_data();
    void empty_result_says_so();
    void show_in_folder_data();
    void show_in_folder();
};

void TestMainWindowSearch::initTestCase()
{
    // Listens on a free localhost port; the proxy below and the favicon URLs set in fresh_window
    // use that port.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), silent.serverPort()));
}

void TestMainWindowSearch::cleanup()
{
    // The window goes before its data directory is removed.
    window.reset();
    home.reset();
}

MainWindow &TestMainWindowSearch::fresh_window()
{
    // The old window is destroyed before its home is replaced. XDG_DATA_HOME is set before the new
    // window is built, so the window starts from an empty library.
    window.reset();
    home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", home->path().toUtf8());
    window = std::make_unique<MainWindow>();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    // Favicon URLs point at the silent server too, so these requests stay pending on localhost.
    // The window is not shown unless a test shows it.
    window->favicon_service()->set_direct_url_pattern(base + "/{domain}/favicon.ico");
    window->favicon_service()->set_lookup_base(base);
    return *window;
}

void TestMainWindowSearch::search_for(const QString &text)
{
    window->toolbar()->search_field()->setText(text);
    // Stopping the timer and calling search_now acts as one firing of the timer. If the text
    // started no timer, as whitespace does, nothing runs.
    if (window->search_page()->debounce()->isActive()) {
        window->search_page()->debounce()->stop();
        window->search_page()->search_now();
    }
}

void TestMainWindowSearch::desktop_lists_folders_in_order()
{
    MainWindow &w = fresh_window();
    // An empty library shows the Base Folder and the Trash.
    QCOMPARE(item_texts(w.desktop_page()->grid()),
             (QStringList{"Base Folder\n0 links", "Trash\n0 items"}));

    // Folder orders are 2, 1, 1 and -5, listed out of order, with Ant before Cat at the equal
    // order 1.
    w.storage().change([&](LibraryRecords r) {
        r.categories = {make_folder("b", "Bee", 2), make_folder("a", "Ant", 1),
                        make_folder("c", "Cat", 1), make_folder("n", "Neg", -5)};
    });
    w.storage().change([&](LibraryRecords r) {
        // Two links go in Ant and one in Bee, one has no folder, and one names a folder id that
        // does not exist.
        r.links = {make_link("1", "x", "", "", CategoryId("a")),
                   make_link("2", "x", "", "", CategoryId("a")),
                   make_link("3", "x", "", "", CategoryId("b")), make_link("4", "x", ""),
                   make_link("5", "x", "", "", CategoryId("gone"))};
    });
    w.desktop_page()->refresh();

    // Base Folder first whatever the orders; equal orders keep the store's order.
    QCOMPARE(item_texts(w.desktop_page()->grid()),
             (QStringList{"Base Folder\n1 link", "Neg\n0 links", "Ant\n2 links", "Cat\n0 links",
                          "Bee\n1 link", "Trash\n0 items"}));
    // In the expected counts, link 4 is the Base Folder's one link and link 5, in the missing
    // folder, is counted nowhere. Row 2 is Ant, whose tile carries its id in CATEGORY_ID_ROLE.
    QCOMPARE(w.desktop_page()->grid()->item(2)->data(CATEGORY_ID_ROLE).toString(),
             QStringLiteral("a"));

    // The grid's double-click opens the folder.
    Q_EMIT w.desktop_page()->grid()->folder_opened(CategoryId("c"));
    QCOMPARE(w.page(), Page::Folder);
    QCOMPARE(w.current_folder(), CategoryId("c"));
}

void TestMainWindowSearch::keystrokes_run_one_search_after_pause()
{
    MainWindow &w = fresh_window();
    w.storage().change([&](LibraryRecords r) {
        r.links = {make_link("1", "abc", "https://one.example/"),
                   make_link("2", "ab", "https://two.example/"),
                   make_link("3", "a", "https://three.example/")};
    });
    // Each modelReset on the results model counts one search that filled the grid.
    QSignalSpy fills(w.search_page()->grid()->model(), &QAbstractItemModel::modelReset);

    QCOMPARE(w.search_page()->debounce()->interval(), 140);
    QVERIFY(w.search_page()->debounce()->isSingleShot());
    w.toolbar()->search_field()->setFocus();
    QTest::keyClick(w.toolbar()->search_field(), 'a');
    // The page switches at the first stroke; the search waits for the pause.
    QCOMPARE(w.page(), Page::Search);
    QVERIFY((w.page() == Page::Search));
    QVERIFY(w.search_page()->debounce()->isActive());
    QTest::keyClick(w.toolbar()->search_field(), 'b');
    QTest::keyClick(w.toolbar()->search_field(), 'c');
    QVERIFY(w.search_page()->debounce()->isActive());
    // Three strokes within the pause, and no search has filled the grid yet.
    QCOMPARE(fills.count(), 0);
    QCOMPARE(w.search_page()->grid()->count(), 0);

    w.search_page()->debounce()->stop();
    // Ending the pause by hand runs one search for "abc", which only link 1's title contains.
    w.search_page()->search_now();
    QCOMPARE(fills.count(), 1);
    QCOMPARE(result_ids(w), QStringList{"1"});

    // The real timer, once: the pause ends in one search for the current text.
    QTest::keyClick(w.toolbar()->search_field(), Qt::Key_Backspace);
    QVERIFY(w.search_page()->debounce()->isActive());
    // Waits out the real 140 ms timer. The text "ab" then finds links 2 and 1, with ab sorting
    // before abc.
    QTRY_VERIFY(!w.search_page()->debounce()->isActive());
    QCOMPARE(fills.count(), 2);
    QCOMPARE(result_ids(w), (QStringList{"2", "1"}));
}

void TestMainWindowSearch::matching_and_order_data()
{
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<QStringList>("ids");

    // PATH finds alpha only through its URL, /Some/PATH, matched without regard to case; handy
    // finds it through Handy notes.
    QTest::newRow("capitals find lower-case URL") << "PATH" << QStringList{"alpha"};
    QTest::newRow("description alone") << "handy" << QStringList{"alpha"};
    // zeta is in beta's description and in Zeta Docs' title; beta is expected first by title.
    QTest::newRow("title or description") << "zeta" << QStringList{"beta", "zeta"};
    QTest::newRow("outer spaces ignored") << "  zeta docs\t" << QStringList{"zeta"};
    // The two inner spaces do not collapse, so Zeta Docs, with one space, is not found.
    QTest::newRow("inner spaces count") << "zeta  docs" << QStringList{};
    QTest::newRow("non-ASCII folded") << "ÉMILE" << QStringList{"emile"};
    QTest::newRow("accents set aside") << "emile" << QStringList{"emile"};
    QTest::newRow("nothing found") << "no such text" << QStringList{};
    // Texts are matched one by one, never run together.
    QTest::newRow("title into URL") << "alphahttps" << QStringList{};
    QTest::newRow("title into description") << "docszeta" << QStringList{};
    QTest::newRow("noncharacter") << "s\uFFFFh" << QStringList{};
    // Untitled links sort by URL among the titles; a link without both
    // sorts first; equal keys keep library order; keys compare by code point.
    QTest::newRow("everything") << "e" << QStringList{"blank", "ALPHA", "alpha",     "beta", "bare",
                                                      "zeta",  "emile", "fullwidth", "math"};
}

void TestMainWindowSearch::matching_and_order()
{
    QFETCH(QString, box_text);
    QFETCH(QStringList, ids);

    MainWindow &w = fresh_window();
    w.storage().change([&](LibraryRecords r) {
        // Library order differs from every expected order, so the results show the sort. Each of
        // these links has an e in its URL or description. U+1D49C is a surrogate pair whose first
        // unit is below U+FF21, so expecting math after fullwidth shows that whole code points are
        // compared, not UTF-16 units.
        r.links = {
            make_link("zeta", "Zeta Docs", "https://zeta.example/"),
            make_link("math", "\U0001D49C", "https://m.example/", "e"),
            make_link("ALPHA", "ALPHA", "https://upper.example/"),
            make_link("alpha", "alpha", "https://a.example/Some/PATH", "Handy notes"),
            make_link("fullwidth", "\uFF21", "https://f.example/", "e"),
            make_link("bare", "", "https://c.example/"),
            make_link("emile", "Émile", "https://e.example/"),
            make_link("beta", "beta", "https://b.example/", "zeta in text"),
            make_link("blank", "", "", "described"),
        };
    });
    search_for(box_text);
    QCOMPARE(result_ids(w), ids);
}

void TestMainWindowSearch::results_follow_library_changes()
{
    MainWindow &w = fresh_window();
    w.storage().change([&](LibraryRecords r) {
        r.links = {make_link("1", "Alpha one", "https://one.example/"),
                   make_link("2", "Alpha two", "https://two.example/"),
                   make_link("3", "", "https://three.example/")};
    });
    // alpha finds links 1 and 2 by title; link 3 has no title and its URL lacks alpha.
    search_for("alpha");
    QCOMPARE(result_ids(w), (QStringList{"1", "2"}));

    // Changes made by commands are seen at the next run.
    w.storage().change([&](LibraryRecords r) { r.links[0].title = "Zulu alpha"; });
    w.storage().change([&](LibraryRecords r) { r.links[1].title.replace("Alpha", "Beta"); });
    w.storage().change([&](LibraryRecords r) { r.links[2].url += "alpha"; });
    // No timer is pending, yet the expected results already reflect the three changes.
    QVERIFY(!w.search_page()->debounce()->isActive());
    // Link 3 now matches through its URL and is expected ahead of Zulu alpha; Beta two has lost
    // its match.
    QCOMPARE(result_ids(w), (QStringList{"3", "1"}));
    // An untitled result shows its URL as the first line and Base Folder as the second.
    QCOMPARE(w.search_page()->grid()->data_at(0, Qt::DisplayRole).toString(),
             QStringLiteral("https://three.example/alpha\nBase Folder"));

    w.storage().change([&](LibraryRecords r) { r.links[1].description = "mentions ALPHA"; });
    w.storage().change([&](LibraryRecords r) { r.links.erase(r.links.begin()); });
    w.storage().change([&](LibraryRecords r) {
        r.links.insert(r.links.begin(), make_link("0", "alpha zero", "https://zero.example/"));
    });
    // Beta two matches again through its description, Zulu alpha is gone, and alpha zero comes
    // first.
    QCOMPARE(result_ids(w), (QStringList{"0", "2", "3"}));

    // An untitled link's URL is its sort key: a new URL moves it.
    w.storage().change([&](LibraryRecords r) { r.links[2].url = "aaa.example/alpha"; });
    QCOMPARE(result_ids(w), (QStringList{"3", "0", "2"}));
    w.storage().change([&](LibraryRecords r) { r.links[2].url = "https://zz.example/alpha"; });
    QCOMPARE(result_ids(w), (QStringList{"0", "2", "3"}));
    // A title of the same length, written over the old one in place.
    w.storage().change([&](LibraryRecords r) { r.links[1].title = "Aaaa two"; });
    // Beta two and Aaaa two are both eight characters; the new title moves link 2 ahead of alpha
    // zero.
    QCOMPARE(result_ids(w), (QStringList{"2", "0", "3"}));
}

void TestMainWindowSearch::few_hits_in_a_large_library()
{
    // Few hits among many links take a different path to their order.
    MainWindow &w = fresh_window();
    // Three hundred links, n0 to n299, with empty URLs and one change each; none contains q.
    for (int i = 0; i < 300; ++i)
        w.storage().change([&](LibraryRecords r) {
            r.links.push_back(make_link(QString::number(i), QStringLiteral("n%1").arg(i), ""));
        });
    w.storage().change([&](LibraryRecords r) { r.links[250].title = "zz Q"; });
    w.storage().change([&](LibraryRecords r) { r.links[20].title = ""; });
    w.storage().change([&](LibraryRecords r) { r.links[20].url = "mm q"; });
    w.storage().change([&](LibraryRecords r) { r.links[120].title = "AA q"; });
    // q finds three links, in this order: AA q, the untitled link 20 keyed by its URL mm q, and zz
    // Q.
    search_for("q");
    QCOMPARE(result_ids(w), (QStringList{"120", "20", "250"}));

    w.storage().change([&](LibraryRecords r) { r.links[250].title = "a q"; });
    // Retitled a q, link 250 moves first, ahead of AA q.
    QCOMPARE(result_ids(w), (QStringList{"250", "120", "20"}));
}

void TestMainWindowSearch::folder_names_under_labels()
{
    MainWindow &w = fresh_window();
    // A folder name with markup, expected in the labels exactly as written.
    w.storage().change([&](LibraryRecords r) { r.categories = {make_folder("w", "Work <b>")}; });
    w.storage().change([&](LibraryRecords r) {
        r.links = {make_link("1", "a1", "", "", CategoryId("w")), make_link("2", "a2", ""),
                   make_link("3", "a3", "", "", CategoryId("gone"))};
    });
    search_for("a");
    // Link 2 has no folder and link 3's folder does not exist; both are labelled Base Folder.
    QCOMPARE(item_texts(w.search_page()->grid()),
             (QStringList{"a1\nWork <b>", "a2\nBase Folder", "a3\nBase Folder"}));
}

void TestMainWindowSearch::white_space_only_is_empty()
{
    MainWindow &w = fresh_window();
    w.storage().change(
        [&](LibraryRecords r) { r.links = {make_link("1", "one", "https://one.example/")}; });

    // Whitespace alone neither switches to the search page nor starts the timer.
    w.toolbar()->search_field()->setText("   ");
    QVERIFY(!(w.page() == Page::Search));
    QVERIFY(!w.search_page()->debounce()->isActive());
    QCOMPARE(w.page(), Page::Desktop);

    w.toolbar()->search_field()->setText(" o");
    QVERIFY((w.page() == Page::Search));
    QVERIFY(w.search_page()->debounce()->isActive());
    // Back to whitespace, the page returns to the desktop and the pending timer is stopped.
    w.toolbar()->search_field()->setText(" \t ");
    QVERIFY(!(w.page() == Page::Search));
    QVERIFY(!w.search_page()->debounce()->isActive());
    QCOMPARE(w.page(), Page::Desktop);
    // A late call from the timer does nothing now.
    w.search_page()->search_now();
    QCOMPARE(w.page(), Page::Desktop);
    // The grid stays empty because the search for o never ran.
    QCOMPARE(w.search_page()->grid()->count(), 0);
}

void TestMainWindowSearch::clearing_returns_refreshed_data()
{
    QTest::addColumn<QString>("start"); // "desktop", "base" or a folder id
    QTest::newRow("desktop page") << "desktop";
    QTest::newRow("Base Folder page") << "base";
    QTest::newRow("folder page") << "w";
}

void TestMainWindowSearch::clearing_returns_refreshed()
{
    QFETCH(QString, start);

    MainWindow &w = fresh_window();
    w.storage().change([&](LibraryRecords r) { r.categories = {make_folder("w", "Work")}; });
    // base opens the Base Folder through an empty CategoryId.
    if (start != "desktop")
        w.open_folder(start == "base" ? CategoryId() : CategoryId(start));
    // Records the folder and toolbar title before the search, to compare once it ends.
    const CategoryId category = w.current_folder();
    const QString title = w.toolbar()->title()->text();

    search_for("new");
    QCOMPARE(w.page(), Page::Search);
    // The search does not touch the page it came from.
    QCOMPARE(w.current_folder(), category);

    // A link added meanwhile shows once the search ends.
    w.storage().change([&](LibraryRecords r) {
        // The new link goes into the starting folder, which is the Base Folder when starting on
        // the desktop, and its title matches the search.
        r.links.push_back(make_link("n", "new", "https://n.example/", "", category));
    });
    w.toolbar()->search_field()->clear();

    QVERIFY(!(w.page() == Page::Search));
    QCOMPARE(w.toolbar()->title()->text(), title);
    if (start == "desktop") {
        QCOMPARE(w.page(), Page::Desktop);
        // The Base Folder's count has gone from 0 links to 1, so the desktop was refreshed.
        QCOMPARE(w.desktop_page()->grid()->item(0)->text(), QStringLiteral("Base Folder\n1 link"));
    } else {
        QCOMPARE(w.page(), Page::Folder);
        QCOMPARE(w.current_folder(), category);
        // The new link has a tile on the folder page shown again.
        QVERIFY(w.folder_page()->canvas()->tile("n"));
    }
}

void TestMainWindowSearch::toolbar_during_search()
{
    MainWindow &w = fresh_window();
    w.storage().change([&](LibraryRecords r) { r.categories = {make_folder("w", "Work")}; });
    w.open_folder(CategoryId("w"));
    // In a folder, back and options are shown before searching.
    QVERIFY(!w.toolbar()->back_button()->isHidden());
    QVERIFY(!w.toolbar()->options_button()->isHidden());

    w.toolbar()->search_field()->setText("x");
    // The same chrome is expected right after typing, before any search runs, and again after
    // search_now.
    auto check_chrome = [&] {
        QCOMPARE(w.toolbar()->title()->text(), QStringLiteral("🔍  Search results"));
        QCOMPARE(w.toolbar()->title()->objectName(), QStringLiteral("folderHeaderTitle"));
        QVERIFY(w.toolbar()->back_button()->isHidden());
        QVERIFY(w.toolbar()->new_folder_button()->isHidden());
        QVERIFY(w.toolbar()->add_link_button()->isHidden());
        QVERIFY(w.toolbar()->options_button()->isHidden());
        QVERIFY(!w.toolbar()->search_field()->isHidden());
        QVERIFY(settings_button(w) && !settings_button(w)->isHidden());
    };
    check_chrome();
    w.search_page()->debounce()->stop();
    w.search_page()->search_now();
    check_chrome();

    // From the desktop page too, where "+ New Folder" showed.
    w.toolbar()->search_field()->clear();
    w.show_desktop();
    QVERIFY(!w.toolbar()->new_folder_button()->isHidden());
    w.toolbar()->search_field()->setText("x");
    check_chrome();
}

void TestMainWindowSearch::empty_result_says_so_data()
{
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<QString>("hint"); // empty: none shown
    // The hint quotes the trimmed text, xyz, not the text as typed.
    QTest::newRow("nothing found") << "  xyz "
                                   << "No links match 'xyz'.";
    QTest::newRow("markup shown as typed") << "<b>x</b>"
                                           << "No links match '<b>x</b>'.";
    // 70 q's are cut to their first 60, followed by an ellipsis, U+2026.
    QTest::newRow("long query cut")
        << QString(70, QLatin1Char('q'))
        << "No links match '" + QString(60, QLatin1Char('q')) + QChar(0x2026) + "'.";
    // cafe finds Café, accents set aside, so no hint is shown.
    QTest::newRow("something found") << "cafe"
                                     << "";
}

void TestMainWindowSearch::empty_result_says_so()
{
    QFETCH(QString, box_text);
    QFETCH(QString, hint);
    MainWindow &w = fresh_window();
    // Shown and exposed so that isVisible on the hint label can be true.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.storage().change(
        [&](LibraryRecords r) { r.links = {make_link("c", "Café", "https://c.example/")}; });
    search_for(box_text);
    QLabel *label = w.search_page()->empty_hint();
    QCOMPARE(label->isVisible(), !hint.isEmpty());
    if (!hint.isEmpty()) {
        QCOMPARE(label->text(), hint);
        // Plain text, so <b>x</b> shows as typed and is not rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // Ending the search takes the hint away.
    w.toolbar()->search_field()->clear();
    // caf finds Café, so the new search also leaves the hint hidden.
    search_for("caf");
    QVERIFY(!label->isVisible());
}

void TestMainWindowSearch::show_in_folder_data()
{
    QTest::addColumn<QString>("folder"); // a folder id, "base", or "gone"
    QTest::newRow("a folder, far down") << "w";
    QTest::newRow("the Base Folder") << "base";
    // Such a link is on no folder page: the results stay.
    QTest::newRow("a folder that is gone") << "gone";
}

// "Show in Folder" ends the search and opens the link's folder with its
// tile selected and scrolled into view.
void TestMainWindowSearch::show_in_folder()
{
    QFETCH(QString, folder);
    MainWindow &w = fresh_window();
    // A fixed size with 300 links before the target, so its tile starts out of view and the check
    // below waits for the scroll.
    w.resize(900, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // gone stays a folder id that names no folder, since only w is created.
    const CategoryId id = folder == "base" ? CategoryId() : CategoryId(folder);
    w.storage().change([&](LibraryRecords r) {
        r.categories = {make_folder("w", "Work")};
        for (int i = 0; i < 300; ++i)
            r.links.push_back(make_link(QStringLiteral("l%1").arg(i),
                                        QStringLiteral("Link %1").arg(i),
                                        QStringLiteral("https://%1.example/").arg(i), {}, id));
        r.links.push_back(make_link("target", "Needle", "https://needle.example/", {}, id));
    });
    search_for("needle");
    LinkGridWidget *grid = w.search_page()->grid();
    QCOMPARE(result_ids(w), QStringList{"target"});

    QStringList seen;
    // The menu answer is queued before the event that opens the menu.
    testing_support::choose_next_menu_entry("Show in Folder", &seen);
    const QPoint at = grid->visualRect(grid->index_at(0)).center();
    // A mouse context menu event at the centre of the only result, sent to the viewport in both
    // its own and global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);

    if (folder == "gone") {
        QCOMPARE(w.page(), Page::Search);
        QCOMPARE(result_ids(w), QStringList{"target"});
        return;
    }
    QCOMPARE(w.page(), Page::Folder);
    QCOMPARE(w.current_folder(), id);
    // The search box is emptied, which ends the search.
    QVERIFY(w.toolbar()->search_field()->text().isEmpty());
    DesktopCanvas *canvas = w.folder_page()->canvas();
    QCOMPARE(canvas->selected_ids(), QStringList{"target"});
    QTRY_VERIFY(!canvas->tile("target")->visibleRegion().isEmpty());
    // Back leaves the folder as from any other.
    QVERIFY(!w.toolbar()->back_button()->isHidden());
}

QTEST_MAIN(TestMainWindowSearch)
#include "tst_main_window_search.moc"
