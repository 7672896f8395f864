// Drops from other programs: real drag events, in every form a browser or
// file manager sends, delivered to a shown main window.

#include "core/dropped_links.h"
#include "core/text_limit.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/test_paths.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <functional>
#include <memory>

using namespace orvane;

namespace {

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Answers each message box while fn runs: Yes to a question (or No when
// told), OK to the rest.
void with_boxes(QStringList &seen, bool yes, const std::function<void()> &fn)
{
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen, yes] {
        auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->windowTitle() + QLatin1String(": ") + box->text();
        if (QAbstractButton *b = box->button(yes ? QMessageBox::Yes : QMessageBox::No))
            b->click();
        else
            box->accept();
    });
    timer.start();
    fn();
}

// Sends enter, move and drop to the window as the platform does; returns
// whether the move was accepted (the cursor's answer).
bool drag_and_drop(MainWindow &w, QMimeData *mime, const QPoint &window_pos)
{
    // The events go to the QWindow and not to the widget, so Qt's own routing from the window to
    // the widget under the point is exercised, as it is for a real drag from another program.
    QWindow *window = w.windowHandle();
    // Copy and Link are both offered, so the window chooses the action. A spot that refuses the
    // drag either leaves the move unaccepted or answers IgnoreAction.
    QDragEnterEvent enter(window_pos, Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(window_pos, Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    // This is what the cursor would show: the move must be accepted and must name an action other
    // than IgnoreAction. It is read before the drop is sent.
    const bool accepted = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    // The drop is sent whatever the move answered. Rows that expect nothing therefore also check
    // that a drop on a refusing spot adds nothing.
    QDropEvent drop(QPointF(window_pos), Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return accepted;
}

// Counts how often the program asks for the payload, as a drag source sees it.
class CountingMimeData : public QMimeData
{
public:
    // It is mutable because retrieveData is const. Each call through data() or the typed getters
    // adds one.
    mutable int reads = 0;

protected:
    // It counts the call and then hands it to QMimeData, so the window sees the same payload as
    // with a plain QMimeData.
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        ++reads;
        return QMimeData::retrieveData(format, type);
    }
};

} // namespace

// init gives each data row a fresh temporary home, category and window. cleanup destroys the
// window before the next row's init replaces the directory.
class TestMainWindowDrop : public QObject
{
    Q_OBJECT

private:
    // This owns the directory used as HOME and XDG_DATA_HOME. Assigning a new one in init deletes
    // the previous row's directory.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<MainWindow> w;
    // This is the id of the "Work" category created in init. The cell rows open this folder before
    // aiming at its canvas.
    QString work_id;

    // Links added by the drop: "title <url> folder @column,row".
    QStringList added(size_t before)
    {
        QStringList out;
        for (size_t i = before; i < w->storage().links().size(); ++i) {
            const Link &l = w->storage().links()[i];
            QString line =
                QStringLiteral("%1 <%2> %3")
                    .arg(l.title, l.url,
                         l.category_id ? QStringLiteral("Work") : QStringLiteral("Base"));
            if (l.x && l.y)
                line += QStringLiteral(" @%1,%2").arg(l.x->value).arg(l.y->value);
            out << line;
        }
        return out;
    }

    QPoint on_canvas_cell(int column, int row)
    {
        // This is the cell's top-left pixel plus half a tile, which is the tile's centre. It is
        // mapped from canvas to window coordinates because drag_and_drop takes window positions.
        const QPoint centre =
            DesktopCanvas::_cell_to_pixel(column, row) + QPoint(TILE_W / 2, TILE_H / 2);
        return w->folder_page()->canvas()->mapTo(w.get(), centre);
    }

    QPoint on_folder_item(int row)
    {
        // Row 0 of the desktop grid is the Base Folder icon and row 1 is Work, as the folder:0 and
        // folder:1 rows expect.
        QAbstractItemModel *model = w->desktop_page()->grid()->model();
        const QRect rect = w->desktop_page()->grid()->visualRect(model->index(row, 0));
        return w->desktop_page()->grid()->viewport()->mapTo(w.get(), rect.center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Favicon and health requests go to a dead local proxy.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    }

    void init()
    {
        // A new temporary directory is used for each row. HOME and XDG_DATA_HOME are set before
        // MainWindow is constructed, so anything it reads from them at construction sees the fresh
        // directory.
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
        w = std::make_unique<MainWindow>();
        Category work;
        work.name = QStringLiteral("Work");
        work_id = work.id;
        // The category is stored before the link that refers to it by category_id.
        w->storage().change([&](LibraryRecords r) { r.categories.push_back(work); });
        Link there;
        there.title = QStringLiteral("There");
        there.url = QStringLiteral("https://there.example/");
        there.category_id = work.id;
        // "There" occupies Work's cell 0,0, which the taken-cell row drops onto.
        there.x = GridCoord::from_int(0);
        there.y = GridCoord::from_int(0);
        w->storage().change([&](LibraryRecords r) { r.links.push_back(there); });
        // Saving first puts the starting links on disk, so a Storage reloaded later can be
        // compared by size with the one in memory.
        QVERIFY(w->storage().save_links());
        w->show();
        // Waiting for exposure ensures the widgets are laid out, so the mapTo positions and drag
        // events hit the intended spots.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->show_desktop();
    }

    void cleanup() { w.reset(); }

    void links_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("payload");
        // cell:c,r opens Work and aims at that canvas cell. folder:n aims at desktop icon n.
        // desktop-empty aims 5 px inside the grid viewport's bottom-right corner. Anything else
        // puts the window on the search page.
        QTest::addColumn<QString>("where"); // cell:c,r  folder:n  desktop-empty  search
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("boxes"); // "title: text" of each box shown

        // Address and title lines alternate, encoded as UTF-16. The second link's title line is
        // empty, so the expected title is its address.
        const QByteArray moz =
            utf16(QStringLiteral("https://a.example/page\nA page \u00e9\nhttps://b.example/\n"));
        // The first link takes the dropped cell 3,2. The second is expected at 2,2, a free cell
        // next to it.
        QTest::newRow("moz-url with titles onto a free cell")
            << "text/x-moz-url" << moz << "cell:3,2"
            << QStringList{QStringLiteral("A page \u00e9 <https://a.example/page> Work @3,2"),
                           QStringLiteral("https://b.example/ <https://b.example/> Work @2,2")}
            << QStringList();
        // Cell 0,0 already holds There, so the two links are expected at 1,0 and 0,1. The # line
        // is a uri-list comment and adds nothing.
        QTest::newRow("uri-list onto a taken cell: nearest free cells")
            << "text/uri-list"
            << QByteArray("# comment\r\nhttps://c.example/\r\nhttp://d.example/x\r\n") << "cell:0,0"
            << QStringList{QStringLiteral("https://c.example/ <https://c.example/> Work @1,0"),
                           QStringLiteral("http://d.example/x <http://d.example/x> Work @0,1")}
            << QStringList();
        // The surrounding spaces are expected to be trimmed. A drop onto a folder icon gives no
        // position, so the expected line has no @ suffix.
        QTest::newRow("plain-text address onto a folder icon")
            << "text/plain" << QByteArray("  https://e.example/a?b=1  ") << "folder:1"
            << QStringList{QStringLiteral("https://e.example/a?b=1 <https://e.example/a?b=1> Work")}
            << QStringList();
        QTest::newRow("uri-list onto the Base Folder icon")
            << "text/uri-list" << QByteArray("https://f.example/\r\n") << "folder:0"
            << QStringList{QStringLiteral("https://f.example/ <https://f.example/> Base")}
            << QStringList();
        // Rows with no links and no boxes expect the move to be refused, because accepted is
        // compared with links or boxes being non-empty.
        QTest::newRow("plain text that is not one address")
            << "text/plain" << QByteArray("see https://e.example/ here") << "cell:3,2"
            << QStringList() << QStringList();
        QTest::newRow("plain text without a scheme")
            << "text/plain" << QByteArray("e.example") << "cell:3,2" << QStringList()
            << QStringList();
        QTest::newRow("javascript: in a uri-list")
            << "text/uri-list" << QByteArray("javascript:alert(1)\r\n") << "cell:3,2"
            << QStringList() << QStringList();
        QTest::newRow("html only")
            << "text/html" << QByteArray("<a href='https://g.example/'>g</a>") << "cell:3,2"
            << QStringList() << QStringList();
        QTest::newRow("beside the folder icons")
            << "text/uri-list" << QByteArray("https://h.example/\r\n") << "desktop-empty"
            << QStringList() << QStringList();
        QTest::newRow("on the search page")
            << "text/uri-list" << QByteArray("https://h.example/\r\n") << "search" << QStringList()
            << QStringList();

        // Texts past the limit: a title is cut, an address left out, and the user told.
        const QString long_title(MAX_TEXT_LENGTH + 10, QLatin1Char('t'));
        // The title is MAX_TEXT_LENGTH + 10 characters long. The expected title keeps the first
        // MAX_TEXT_LENGTH, and the box adds texts_cut_note(1).
        QTest::newRow("moz-url with a title too long")
            << "text/x-moz-url" << utf16(QStringLiteral("https://i.example/\n") + long_title)
            << "cell:3,2"
            << QStringList{QString(MAX_TEXT_LENGTH, QLatin1Char('t')) +
                           QStringLiteral(" <https://i.example/> Work @3,2")}
            << QStringList{QStringLiteral("Links added: Added 1 link. ") + texts_cut_note(1)};
        const QByteArray long_address = "https://j.example/" + QByteArray(MAX_TEXT_LENGTH, 'x');
        // The prefix plus MAX_TEXT_LENGTH bytes exceeds the limit, so no link is expected. The
        // move still counts as accepted because a box is expected.
        QTest::newRow("plain-text address too long")
            << "text/plain" << long_address << "cell:3,2" << QStringList()
            << QStringList{QStringLiteral("Link too long: ") + addresses_too_long_note(1)};
        // The short address is added to Work, and the long one is counted in the note appended to
        // the "Links added" box.
        QTest::newRow("uri-list, one address of two too long")
            << "text/uri-list"
            << "https://k.example/\r\n" + long_address << "folder:1"
            << QStringList{QStringLiteral("https://k.example/ <https://k.example/> Work")}
            << QStringList{QStringLiteral("Links added: Added 1 link. ") +
                           addresses_too_long_note(1)};
    }

    void links()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, payload);
        QFETCH(QString, where);
        QFETCH(QStringList, links);
        QFETCH(QStringList, boxes);

        QPoint pos;
        if (where.startsWith(QLatin1String("cell:"))) {
            // The folder is opened before computing the position, so the canvas is the visible
            // page and its mapping is valid.
            w->open_folder(work_id);
            const QStringList cr = where.mid(5).split(QLatin1Char(','));
            pos = on_canvas_cell(cr[0].toInt(), cr[1].toInt());
        } else if (where.startsWith(QLatin1String("folder:"))) {
            pos = on_folder_item(where.mid(7).toInt());
        } else if (where == QLatin1String("desktop-empty")) {
            pos = w->desktop_page()->grid()->viewport()->mapTo(
                w.get(),
                w->desktop_page()->grid()->viewport()->rect().bottomRight() - QPoint(5, 5));
        } else {
            // Text in the search field puts the window on the search page. The drop aims at that
            // page's centre.
            w->toolbar()->search_field()->setText(QStringLiteral("there"));
            pos = w->search_page()->mapTo(w.get(), w->search_page()->rect().center());
        }

        auto mime = std::make_unique<QMimeData>();
        mime->setData(format, payload);
        // The size before the drop is recorded so that added() and the reload compare only what
        // this drop appended.
        const size_t before = w->storage().links().size();
        QStringList seen;
        bool accepted = false;
        // Boxes are answered Yes. The drag runs inside with_boxes, so any box the drop opens is
        // recorded and closed.
        with_boxes(seen, true, [&] { accepted = drag_and_drop(*w, mime.get(), pos); });
        QCOMPARE(seen, boxes);
        QCOMPARE(accepted, !links.isEmpty() || !boxes.isEmpty());
        QCOMPARE(added(before), links);
        if (!links.isEmpty()) {
            // Saved at once, and the open page shows the new tiles.
            Storage reloaded(w->storage().data_dir());
            QCOMPARE(reloaded.links().size(), w->storage().links().size());
            // The tile lookup applies only on the folder page. The last appended link must already
            // have a tile on the canvas.
            if ((w->page() == Page::Folder))
                QVERIFY(w->folder_page()->canvas()->tile(w->storage().links().back().id));
        }
    }

    // However many links a drop holds, it is one step of the history and one
    // change of the store (one refresh of the page), and the payload is read
    // once however often the drag moves; past the cap nothing is added.
    void many_links_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("onto_page");
        QTest::addColumn<QStringList>("boxes");
        // Rows without boxes expect all count links to be added. The last row is one over
        // MAX_DROPPED_LINKS and expects the refusal box with nothing added.
        QTest::newRow("300 onto the folder page") << 300 << true << QStringList();
        QTest::newRow("as many as a drop takes, onto a folder icon")
            << MAX_DROPPED_LINKS << false << QStringList();
        QTest::newRow("one more than a drop takes")
            << MAX_DROPPED_LINKS + 1 << true
            << QStringList{QStringLiteral(
                   "Too many links: That drop holds more than 10,000 links, more than Orvane adds "
                   "at once. Drop them in smaller groups, or save them as a bookmark file and "
                   "import that.")};
    }

    void many_links()
    {
        QFETCH(int, count);
        QFETCH(bool, onto_page);
        QFETCH(QStringList, boxes);
        QByteArray list;
        // Each line gets a distinct address, n0 up to n(count-1), so none can be taken for a
        // duplicate of another.
        for (int i = 0; i < count; ++i)
            list += "https://n" + QByteArray::number(i) + ".example/\r\n";
        QPoint pos;
        if (onto_page) {
            w->open_folder(work_id);
            pos = on_canvas_cell(3, 2);
        } else {
            pos = on_folder_item(1);
        }
        // It lives on the stack for the whole drag, since the events hold only a pointer to it.
        CountingMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), list);
        const size_t before = w->storage().links().size();
        // The undo count and the spy are taken before the drag, so the checks measure this drop
        // alone.
        const int steps = w->commands().undo_stack()->count();
        QSignalSpy changes(&w->storage(), &Storage::library_changed);

        QWindow *window = w->windowHandle();
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        // Five moves, each one pixel further right, follow the enter. If any of them read the
        // payload, reads would end above 1.
        for (int i = 0; i < 5; ++i) {
            QDragMoveEvent move(pos + QPoint(i, 0), Qt::CopyAction, &mime, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(window, &move);
            // Each move must be accepted, even in the over-cap row, where the refusal comes only
            // as a box at drop time.
            QVERIFY(move.isAccepted());
        }
        QStringList seen;
        with_boxes(seen, true, [&] {
            // Only the drop runs inside with_boxes, because the boxes are expected only on drop.
            QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &drop);
        });

        QCOMPARE(seen, boxes);
        // Across the enter, five moves and the drop, the payload must be fetched exactly once.
        QCOMPARE(mime.reads, 1);
        const bool added = boxes.isEmpty();
        QCOMPARE(w->storage().links().size() - before, size_t(added ? count : 0));
        // The whole drop is one undo step and one library_changed signal, or zero of each when the
        // cap refuses it.
        QCOMPARE(w->commands().undo_stack()->count() - steps, added ? 1 : 0);
        QCOMPARE(changes.count(), added ? 1 : 0);
        if (added) {
            QCOMPARE(Storage(w->storage().data_dir()).links().size(), before + size_t(count));
            // One undo removes every link of the drop, bringing the size back to before.
            w->commands().undo_stack()->undo();
            QCOMPARE(w->storage().links().size(), before);
        }
    }

    void files_data()
    {
        // fixture is a path under the test data directory. yes is the answer to the import
        // question. links_after is the expected total link count, or -1 when only the import's
        // success is checked.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("links_after");
        // The expected total of 4 is There plus the 3 links the completion box reports.
        QTest::newRow("bookmark file")
            << "bookmarks/chromium.html" << true
            << QStringList{QStringLiteral("Import: Import chromium.html?"),
                           QStringLiteral("Import complete: Added 3 links and 3 new folders."
                                          "\n\nSkipped 1 link:\n\u2022 1 not a web link "
                                          "(javascript:, place:, file: and the like)")}
            << 4;
        // The completion text for this file is not fixed here, so -1 selects the looser check of
        // the first box, a completion prefix and more than one link.
        QTest::newRow("JSON export") << "transfer_library.json" << true
                                     << QStringList{QStringLiteral("Import: Import "
                                                                   "transfer_library.json?")}
                                     << -1;
        // Answering No leaves the library as init made it, with only There.
        QTest::newRow("answered No")
            << "bookmarks/chromium.html" << false
            << QStringList{QStringLiteral("Import: Import chromium.html?")} << 1;
        // A file that is neither bookmarks nor an export gets no box, is refused, and the count
        // stays at 1.
        QTest::newRow("another kind of file") << "fake_browser.sh" << true << QStringList() << 1;
    }

    void files()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, yes);
        QFETCH(QStringList, boxes);
        QFETCH(int, links_after);
        auto mime = std::make_unique<QMimeData>();
        // setUrls gives the payload as a file: URL list, the form a file manager drag carries.
        mime->setUrls({QUrl::fromLocalFile(test_data_path(fixture))});
        // Anywhere on the window, the toolbar included.
        const QPoint pos =
            w->toolbar()->title()->mapTo(w.get(), w->toolbar()->title()->rect().center());
        QStringList seen;
        bool accepted = false;
        with_boxes(seen, yes, [&] { accepted = drag_and_drop(*w, mime.get(), pos); });
        // The move must be accepted exactly when an import box is expected.
        QCOMPARE(accepted, !boxes.isEmpty());
        if (links_after < 0) {
            QCOMPARE(seen.size(), 2);
            QCOMPARE(seen.first(), boxes.first());
            QVERIFY(seen.last().startsWith(QLatin1String("Import complete: Added ")));
            QVERIFY(w->storage().links().size() > 1);
        } else {
            QCOMPARE(seen, boxes);
            QCOMPARE(w->storage().links().size(), size_t(links_after));
        }
    }
};

QTEST_MAIN(TestMainWindowDrop)
#include "tst_main_window_drop.moc"
