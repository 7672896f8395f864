// The program's own start as on a desktop: on xcb under a D-Bus session bus,
// where Qt's own queued calls (its D-Bus dispatcher's) arrive while the
// window is being shown. The offscreen platform has none of them, so this
// test runs under dbus-run-session and xvfb-run (tests/CMakeLists.txt).

#include "core/models.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "widgets/desktop_grid.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

using namespace orvane;

namespace {

// Enough links that reading them is real work, as in a user's library.
constexpr int FOLDERS = 30;
constexpr int LINKS_PER_FOLDER = 100;
constexpr int BASE_LINKS = 40;

bool write_library(const QString &data_dir)
{
    std::vector<Category> folders;
    std::vector<Link> links;
    for (int f = 0; f < FOLDERS; ++f) {
        Category folder;
        folder.name = QStringLiteral("Folder %1").arg(f);
        folder.order = f;
        for (int i = 0; i < LINKS_PER_FOLDER; ++i) {
            Link link;
            link.title = QStringLiteral("Link %1 of folder %2").arg(i).arg(f);
            link.url = QStringLiteral("https://site%1.example.invalid/page/%2").arg(f).arg(i);
            link.category_id = folder.id;
            link.order = i;
            links.push_back(link);
        }
        folders.push_back(folder);
    }
    for (int i = 0; i < BASE_LINKS; ++i) {
        Link link;
        link.title = QStringLiteral("Loose link %1").arg(i);
        link.url = QStringLiteral("https://loose.example.invalid/%1").arg(i);
        link.order = i;
        links.push_back(link);
    }
    QFile file(data_dir + QStringLiteral("/links.json"));
    const QByteArray bytes = write_library_json(folders, links);
    return QDir().mkpath(data_dir) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// What the folder grid showed, and whether the links were still unread, when
// its first paint began.
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(const MainWindow &window) : _window(window)
    {
        window.desktop_page()->grid()->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            links_pending = _window.storage().links_pending();
            folders_shown = _window.desktop_page()->grid()->count();
            watched->removeEventFilter(this);
        }
        return false;
    }

    bool seen = false;
    bool links_pending = false;
    int folders_shown = 0;

private:
    const MainWindow &_window;
};

} // namespace

class TestStartupOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Elsewhere nothing of Qt's own comes between show() and the first
        // paint, and a pass would prove nothing.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb") &&
                     !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run on xcb under a session bus: "
                 "dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb tst_startup_order");
    }

    void folders_painted_before_links_read()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        QVERIFY(write_library(home.filePath(QStringLiteral("Orvane"))));

        // As main() does, with nothing delivered before show().
        MainWindow window(Storage::LinksLoad::Later);
        QVERIFY(window.storage().links_pending());
        FirstPaintProbe probe(window);
        window.show();
        window.show_startup_notices_soon();

        QTRY_VERIFY(probe.seen);
        QVERIFY2(probe.links_pending, "the links were read before the folders' first paint");
        // The outline's folders, the Base Folder and the Trash.
        QCOMPARE(probe.folders_shown, FOLDERS + 2);
        // Then read without any input.
        QTRY_VERIFY(!window.storage().links_pending());
        QCOMPARE(window.storage().links().size(),
                 std::size_t(FOLDERS * LINKS_PER_FOLDER + BASE_LINKS));
    }
};

QTEST_MAIN(TestStartupOrder)
#include "tst_startup_order.moc"
