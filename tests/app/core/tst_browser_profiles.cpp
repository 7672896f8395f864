// Finding the browsers' profiles: profiles.ini, Local State, and the folders
// of native, Flatpak and Snap installs under a home made for the test.

#include "core/browser_profiles.h"
#include "support/browser_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;
using testing_support::chromium_bookmarks;
using testing_support::chromium_local_state;
using testing_support::chromium_url;
using testing_support::write_file;

namespace {

// "browser|name|folder below base|*" per profile; * marks the default.
QStringList describe(const std::vector<BrowserProfile> &profiles, const QString &base)
{
    QStringList out;
    for (const BrowserProfile &p : profiles) {
        out << QStringLiteral("%1|%2|%3%4")
                   .arg(p.browser, p.name, QDir(base).relativeFilePath(p.directory),
                        p.is_default ? QStringLiteral("|*") : QString());
    }
    return out;
}

QByteArray one_bookmark()
{
    return chromium_bookmarks(
        {chromium_url(QStringLiteral("A"), QStringLiteral("https://a.example/"))});
}

} // namespace

class TestBrowserProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profiles_ini_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");

        // Paths below the test's folder; "/elsewhere" is made absolute there.
        QTest::newRow("install default, relative and absolute paths")
            << QByteArray(
                   "\xEF\xBB\xBF[Install4F96D1932A9F858E]\nDefault=Profiles/b.default-release\n"
                   "Locked=1\n\n[Profile1]\nName=default-release\nIsRelative=1\n"
                   "Path=Profiles/b.default-release\n\n[Profile0]\nName=default\n"
                   "IsRelative=1\nPath=Profiles/a.default\nDefault=1\n\n"
                   "[Profile2]\nName=Work, old\nIsRelative=0\nPath=ABS/elsewhere/work\n\n"
                   "[General]\nStartWithLastProfile=1\nVersion=2\n")
            << QStringList{"Firefox|default|ini/Profiles/a.default",
                           "Firefox|default-release|ini/Profiles/b.default-release|*",
                           "Firefox|Work, old|elsewhere/work"};
        QTest::newRow("older file: Default=1 marks the default")
            << QByteArray("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                          "IsRelative=1\nPath=x1y2.default\nDefault=1\n\n[Profile1]\n"
                          "Name=Second\nIsRelative=1\nPath=z3.second\n")
            << QStringList{"Firefox|default|ini/x1y2.default|*", "Firefox|Second|ini/z3.second"};
        QTest::newRow("nameless profile, comments, no path")
            << QByteArray("; made by hand\n[Profile0]\nIsRelative=1\nPath=q.unnamed\n"
                          "# no path below\n[Profile1]\nName=Broken\n")
            << QStringList{"Firefox|q.unnamed|ini/q.unnamed"};
    }

    void profiles_ini()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        ini.replace("ABS", QFile::encodeName(dir.path()));
        write_file(dir.filePath(QStringLiteral("ini/profiles.ini")), ini);
        const auto found =
            read_profiles_ini(dir.filePath(QStringLiteral("ini/profiles.ini")), "Firefox");
        QCOMPARE(describe(found, dir.path()), expected);
    }

    void windows_paths_in_profiles_ini()
    {
        QTemporaryDir dir;
        write_file(dir.filePath(QStringLiteral("profiles.ini")),
                   "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
                   "Path=Profiles\\abc.default-release\r\nDefault=1\r\n");
        const auto found =
            read_profiles_ini(dir.filePath(QStringLiteral("profiles.ini")), "Firefox", true);
        QCOMPARE(describe(found, dir.path()),
                 QStringList{"Firefox|default-release|Profiles/abc.default-release|*"});
    }

    void chromium_profiles_data()
    {
        QTest::addColumn<QByteArray>("local_state"); // empty: none
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("named by Local State, in number order")
            << chromium_local_state({{"Default", "Person 1"},
                                     {"Profile 10", "Kids"},
                                     {"Profile 2", "Work"},
                                     {"../outside", "Escape"}},
                                    "Profile 2")
            << QStringList{"Chrome|Person 1|Default", "Chrome|Work|Profile 2|*",
                           "Chrome|Kids|Profile 10"};
        QTest::newRow("damaged Local State: folders with bookmarks")
            << QByteArray("{\"profile\": {\"info_cache\": {")
            << QStringList{"Chrome|Default|Default|*", "Chrome|Profile 2|Profile 2"};
        QTest::newRow("no Local State")
            << QByteArray()
            << QStringList{"Chrome|Default|Default|*", "Chrome|Profile 2|Profile 2"};
    }

    void chromium_profiles()
    {
        QFETCH(QByteArray, local_state);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        if (!local_state.isEmpty())
            write_file(dir.filePath(QStringLiteral("Local State")), local_state);
        for (const char *folder : {"Default", "Profile 2"})
            write_file(dir.filePath(QLatin1String(folder) + QStringLiteral("/Bookmarks")),
                       one_bookmark());
        // Folders the browser keeps beside the profiles, and one without bookmarks.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Guest Profile")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("System Profile")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Profile 10")));
        QCOMPARE(describe(read_chromium_profiles(dir.path(), "Chrome"), dir.path()), expected);
    }

    void linux_installs_data()
    {
        QTest::addColumn<QString>("folder"); // below the fake home
        QTest::addColumn<bool>("firefox");
        QTest::addColumn<QString>("browser");

        QTest::newRow("Firefox") << ".mozilla/firefox" << true << "Firefox";
        QTest::newRow("Firefox, XDG folders") << ".config/mozilla/firefox" << true << "Firefox";
        QTest::newRow("Firefox Flatpak")
            << ".var/app/org.mozilla.firefox/.mozilla/firefox" << true << "Firefox (Flatpak)";
        QTest::newRow("Firefox Snap")
            << "snap/firefox/common/.mozilla/firefox" << true << "Firefox (Snap)";
        QTest::newRow("LibreWolf") << ".librewolf" << true << "LibreWolf";
        QTest::newRow("Waterfox Flatpak")
            << ".var/app/net.waterfox.waterfox/.waterfox" << true << "Waterfox (Flatpak)";
        QTest::newRow("Chromium") << ".config/chromium" << false << "Chromium";
        QTest::newRow("Chromium Flatpak")
            << ".var/app/org.chromium.Chromium/config/chromium" << false << "Chromium (Flatpak)";
        QTest::newRow("Chromium Snap")
            << "snap/chromium/common/chromium" << false << "Chromium (Snap)";
        QTest::newRow("Chrome") << ".config/google-chrome" << false << "Chrome";
        QTest::newRow("Brave Snap")
            << "snap/brave/current/.config/BraveSoftware/Brave-Browser" << false << "Brave (Snap)";
        QTest::newRow("Edge") << ".config/microsoft-edge" << false << "Edge";
        QTest::newRow("Vivaldi Flatpak")
            << ".var/app/com.vivaldi.Vivaldi/config/vivaldi" << false << "Vivaldi (Flatpak)";
        QTest::newRow("Opera, one profile in its folder") << ".config/opera" << false << "Opera";
    }

    void linux_installs()
    {
        QFETCH(QString, folder);
        QFETCH(bool, firefox);
        QFETCH(QString, browser);
        QTemporaryDir home;
        const QString at = home.filePath(folder);
        QString profile_dir;
        if (firefox) {
            write_file(at + QStringLiteral("/profiles.ini"),
                       "[Profile0]\nName=default-release\nIsRelative=1\nPath=p.default-release\n"
                       "Default=1\n");
            profile_dir = at + QStringLiteral("/p.default-release");
        } else if (browser == QLatin1String("Opera")) {
            write_file(at + QStringLiteral("/Bookmarks"), one_bookmark());
            profile_dir = at;
        } else {
            write_file(at + QStringLiteral("/Local State"),
                       chromium_local_state({{"Default", "Person 1"}}));
            write_file(at + QStringLiteral("/Default/Bookmarks"), one_bookmark());
            profile_dir = at + QStringLiteral("/Default");
        }

        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        const BrowserPlaces places = BrowserPlaces::current();
        QCOMPARE(places.config_home, home.filePath(QStringLiteral(".config")));
        const std::vector<BrowserProfile> found = find_browser_profiles(places);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].browser, browser);
        QCOMPARE(found[0].kind, firefox ? BrowserKind::firefox : BrowserKind::chromium);
        QCOMPARE(found[0].directory, profile_dir);
        QVERIFY(found[0].is_default);
    }

    void every_browser_in_order_and_a_linked_folder_once()
    {
        QTemporaryDir home;
        write_file(home.filePath(QStringLiteral(".config/google-chrome/Default/Bookmarks")),
                   one_bookmark());
        write_file(home.filePath(QStringLiteral(".config/chromium/Default/Bookmarks")),
                   one_bookmark());
        write_file(home.filePath(QStringLiteral(".mozilla/firefox/profiles.ini")),
                   "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\n");
        write_file(home.filePath(QStringLiteral(".librewolf/profiles.ini")),
                   "[Profile0]\nName=default\nIsRelative=1\nPath=b.default\n");
        // $XDG_CONFIG_HOME a link to ~/.config, and a Flatpak folder that is
        // the native one by a link: each profile once.
        QVERIFY(QFile::link(home.filePath(QStringLiteral(".config")),
                            home.filePath(QStringLiteral("xdg"))));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".var/app/org.chromium.Chromium/config")));
        QVERIFY(QFile::link(
            home.filePath(QStringLiteral(".config/chromium")),
            home.filePath(QStringLiteral(".var/app/org.chromium.Chromium/config/chromium"))));

        BrowserPlaces places;
        places.home = home.path();
        places.config_home = home.filePath(QStringLiteral("xdg"));
        QCOMPARE(describe(find_browser_profiles(places), home.path()),
                 (QStringList{"Firefox|default|.mozilla/firefox/a.default",
                              "LibreWolf|default|.librewolf/b.default",
                              "Chromium|Default|xdg/chromium/Default|*",
                              "Chrome|Default|xdg/google-chrome/Default|*"}));
    }

    void windows_and_macos_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QStringList>("files"); // below the fake home
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("Windows")
            << int(BrowserPlaces::System::windows)
            << QStringList{"Roaming/Mozilla/Firefox/profiles.ini",
                           "Local/Google/Chrome/User Data/Default/Bookmarks",
                           "Local/Microsoft/Edge/User Data/Default/Bookmarks",
                           "Roaming/Opera Software/Opera Stable/Bookmarks",
                           ".mozilla/firefox/profiles.ini"}
            << QStringList{"Firefox|default|Roaming/Mozilla/Firefox/Profiles/x.default|*",
                           "Chrome|Default|Local/Google/Chrome/User Data/Default|*",
                           "Edge|Default|Local/Microsoft/Edge/User Data/Default|*",
                           "Opera|Default|Roaming/Opera Software/Opera Stable|*"};
        QTest::newRow("macOS") << int(BrowserPlaces::System::macos)
                               << QStringList{"Library/Application Support/Firefox/profiles.ini",
                                              "Library/Application Support/BraveSoftware/"
                                              "Brave-Browser/Default/Bookmarks",
                                              ".config/chromium/Default/Bookmarks"}
                               << QStringList{"Firefox|default|Library/Application Support/"
                                              "Firefox/Profiles/x.default|*",
                                              "Brave|Default|Library/Application Support/"
                                              "BraveSoftware/Brave-Browser/Default|*"};
    }

    void windows_and_macos()
    {
        QFETCH(int, system);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        // Only Windows reads a backslash as a folder separator.
        const QByteArray ini = system == int(BrowserPlaces::System::windows)
                                   ? "[Profile0]\nName=default\nPath=Profiles\\x.default\n"
                                   : "[Profile0]\nName=default\nPath=Profiles/x.default\n";
        for (const QString &file : files)
            write_file(home.filePath(file), file.endsWith(QLatin1String(".ini"))
                                                ? ini + "IsRelative=1\nDefault=1\n"
                                                : one_bookmark());
        BrowserPlaces places;
        places.system = BrowserPlaces::System(system);
        places.home = home.path();
        places.config_home = home.filePath(QStringLiteral(".config"));
        places.app_data = home.filePath(QStringLiteral("Roaming"));
        places.local_app_data = home.filePath(QStringLiteral("Local"));
        QCOMPARE(describe(find_browser_profiles(places), home.path()), expected);
    }
};

QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "tst_browser_profiles.moc"
