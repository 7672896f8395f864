// Snapshots: their names, which are kept as days pass, how private and whole
// they are written, reading them back, and what restoring one would change.
#include "core/snapshots.h"
#include "core/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace orvane;

namespace {

// Fixed local time; every expected file name in this file is this moment in the form
// yyyy-MM-ddThh-mm-ss, with dashes in place of colons.
const QDateTime NOW(QDate(2026, 12, 15), QTime(10, 42, 3));

// The address is built from id, so each test link has a distinct URL; folder defaults to none.
Link make_link(const QString &id, const QString &title, const CategoryId &folder = std::nullopt)
{
    Link l;
    l.id = id;
    l.title = title;
    l.url = QStringLiteral("https://%1.test/").arg(id);
    l.category_id = folder;
    return l;
}

Category make_folder(const QString &id, const QString &name)
{
    Category c;
    c.id = id;
    c.name = name;
    return c;
}

// Ids run f0, f1, … and l0, l1, …, and no link is put in a folder.
JsonValue library_json(int links, int folders)
{
    std::vector<Category> cs;
    for (int i = 0; i < folders; ++i)
        cs.push_back(make_folder(QStringLiteral("f%1").arg(i), QStringLiteral("Folder %1").arg(i)));
    std::vector<Link> ls;
    for (int i = 0; i < links; ++i)
        ls.push_back(make_link(QStringLiteral("l%1").arg(i), QStringLiteral("Link %1").arg(i)));
    return JsonValue(library_to_json(cs, ls));
}

// `count` snapshot names, one every `step_hours` back from NOW.
QStringList names_back(int count, int step_hours)
{
    // Newest first: index 0 is NOW itself, which pruning() relies on when it checks the first
    // SNAPSHOTS_KEPT names.
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << snapshot_file_name(NOW.addSecs(-qint64(i) * step_hours * 3600), SNAPSHOT_DAILY);
    return out;
}

} // namespace

class TestSnapshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("name");
        QTest::newRow("merge") << SNAPSHOT_BEFORE_MERGE
                               << QStringLiteral("2026-12-15T10-42-03 before merge.json");
        QTest::newRow("daily") << SNAPSHOT_DAILY
                               << QStringLiteral("2026-12-15T10-42-03 daily.json");
        QTest::newRow("emptying the trash")
            << SNAPSHOT_BEFORE_EMPTY
            << QStringLiteral("2026-12-15T10-42-03 before emptying the trash.json");
    }
    // Each name must parse back to the same moment and reason.
    void names()
    {
        QFETCH(QString, reason);
        QFETCH(QString, name);
        QCOMPARE(snapshot_file_name(NOW, reason), name);
        const auto parsed = parse_snapshot_name(name);
        QVERIFY(parsed);
        QCOMPARE(parsed->when, NOW);
        QCOMPARE(parsed->reason, reason);
        // A second snapshot in the same second.
        QString second = name;
        // size() - 5 is the position just before ".json", giving the " (2)" form used for a second
        // name in the same second.
        second.insert(name.size() - 5, QStringLiteral(" (2)"));
        QCOMPARE(parse_snapshot_name(second)->reason, reason);
    }

    // Names that do not parse as snapshots, a left-over .tmp included, are never pruned, even five
    // years later.
    void foreign_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("library") << QStringLiteral("links.json");
        QTest::newRow("no reason") << QStringLiteral("2026-12-15T10-42-03.json");
        QTest::newRow("colons") << QStringLiteral("2026-12-15T10:42:03 daily.json");
        QTest::newRow("no such day") << QStringLiteral("2026-02-31T10-42-03 daily.json");
        QTest::newRow("temporary") << QStringLiteral("2026-12-15T10-42-03 daily.json.tmp");
    }
    void foreign_names()
    {
        QFETCH(QString, name);
        QVERIFY(!parse_snapshot_name(name));
        QVERIFY(snapshots_to_prune({name}, NOW.addYears(5)).isEmpty());
    }

    // The newest 20, plus the oldest of each of the last 30 days.
    void pruning_data()
    {
        // Hourly case traced: 48 names run from 10:42 back 47 hours across three days. The newest
        // 20 reach yesterday 15:42 and already hold today's 00:42. Only yesterday's 00:42 and the
        // earliest day's 11:42 are added, giving 22.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QDateTime>("oldest_kept");
        QTest::newRow("20 kept whole") << names_back(20, 1) << NOW << 20 << NOW.addSecs(-19 * 3600);
        // Hourly: the newest 20 reach back into yesterday; each of the
        // three days keeps its first besides.
        QTest::newRow("hourly for two days")
            << names_back(48, 1) << NOW << 22 << NOW.addSecs(-47 * 3600);
        // Thirty days counting today are kept, each name being its day's oldest; the name 30 days
        // back falls outside, so 30 remain.
        QTest::newRow("one a day for 40 days")
            << names_back(40, 24) << NOW << 30 << NOW.addDays(-29);
        // A month later, nothing is within the 30 days: the newest 20 stay.
        QTest::newRow("one a day, a month later")
            << names_back(40, 24) << NOW.addDays(45) << 20 << NOW.addDays(-19);
        // Traced: the newest 20 cover today, the next nine days and day 10's 22:42. Day 10's 10:42
        // and days 11 to 29 each add their 10:42, so 20 + 20 = 40.
        QTest::newRow("twice a day for 35 days")
            << names_back(70, 12) << NOW.addSecs(3600) << 40 << NOW.addDays(-29);
    }
    void pruning()
    {
        QFETCH(QStringList, names);
        QFETCH(QDateTime, now);
        QFETCH(int, kept);
        QFETCH(QDateTime, oldest_kept);
        const QStringList gone =
            snapshots_to_prune(names + QStringList{QStringLiteral("notes.json")}, now);
        QVERIFY(!gone.contains(QStringLiteral("notes.json")));
        // kept is counted as names minus the pruned ones, which holds as long as gone lists only
        // snapshot names.
        QCOMPARE(names.size() - gone.size(), kept);
        // Starting from now, which is no earlier than any name, the loop finds the oldest
        // survivor.
        QDateTime oldest = now;
        for (const QString &name : names)
            if (!gone.contains(name))
                oldest = std::min(oldest, parse_snapshot_name(name)->when);
        QCOMPARE(oldest, oldest_kept);
        // The newest 20 are never pruned.
        for (int i = 0; i < std::min<int>(SNAPSHOTS_KEPT, int(names.size())); ++i)
            QVERIFY(!gone.contains(names[i]));
    }

    // Written through the store's atomic write: whole, private, never over
    // another, and pruned as they come.
    void writing_data()
    {
        // Run under umask 022 and under 0. The same 0700 folder and 0600 files are expected both
        // times, so the modes must not depend on the umask.
        QTest::addColumn<int>("mask");
        QTest::newRow("usual umask") << 022;
        QTest::newRow("no umask") << 0;
    }
    void writing()
    {
        QFETCH(int, mask);
        QTemporaryDir tmp;
        // umask is process-wide, so it is put back straight after both writes, before the QVERIFY
        // below can return from the test.
        const mode_t old_mask = ::umask(mode_t(mask));
        SnapshotWrite first, second;
        // Both writes land in the same second, so the second must pick a " (2)" name rather than
        // replace the first; && skips the second write if the first fails.
        const bool ok = write_snapshot(tmp.path(), NOW, SNAPSHOT_BEFORE_MERGE, library_json(3, 2),
                                       JsonValue(), &first) &&
                        write_snapshot(tmp.path(), NOW, SNAPSHOT_BEFORE_MERGE, library_json(1, 0),
                                       JsonValue(), &second);
        ::umask(old_mask);
        QVERIFY2(ok, qPrintable(first.error + second.error));

        const QString dir = snapshots_dir(tmp.path());
        QCOMPARE(QFileInfo(first.path).fileName(),
                 QStringLiteral("2026-12-15T10-42-03 before merge.json"));
        QCOMPARE(QFileInfo(second.path).fileName(),
                 QStringLiteral("2026-12-15T10-42-03 before merge (2).json"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        for (const QString &path : {first.path, second.path}) {
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2); // no temporary file left
        // One cut short earlier goes with the next.
        QFile stale(QDir(dir).filePath(QStringLiteral("2026-12-14T08-00-00 daily.json.tmp")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        // The stale .tmp is not listed; only the two snapshots are.
        const std::vector<SnapshotInfo> listed = list_snapshots(tmp.path());
        QCOMPARE(listed.size(), std::size_t(2));
        QCOMPARE(listed[0].path, second.path); // same second: the later name first
        // listed[1] is therefore the first write, with 3 links in 2 folders.
        QCOMPARE(listed[1].links, 3);
        QCOMPARE(listed[1].folders, 2);
        QCOMPARE(listed[1].reason, SNAPSHOT_BEFORE_MERGE);

        // Thirty more a day apart: the folder stays bounded.
        for (int day = 1; day <= 30; ++day) {
            SnapshotWrite w;
            QVERIFY(write_snapshot(tmp.path(), NOW.addDays(day), SNAPSHOT_DAILY, library_json(1, 0),
                                   JsonValue(), &w));
        }
        // Traced: the last write is 30 days after NOW, so its 30-day window holds exactly the 30
        // daily ones. The two before-merge snapshots at NOW fall outside that window and outside
        // the newest 20, so they are pruned. The stale .tmp is gone too, leaving 30.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 30);
    }

    // A file planted under the snapshot's folder name: the snapshot fails
    // with a reason, and nothing else is touched.
    void unwritable_folder()
    {
        QTemporaryDir tmp;
        // A plain file at the folder's path keeps the snapshots folder from being made.
        QFile blocker(snapshots_dir(tmp.path()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SnapshotWrite w;
        QVERIFY(
            !write_snapshot(tmp.path(), NOW, SNAPSHOT_DAILY, library_json(1, 0), JsonValue(), &w));
        QVERIFY2(w.error.contains(QStringLiteral("snapshots")), qPrintable(w.error));
        // The blocking file is left in place, not replaced by a folder.
        QVERIFY(QFileInfo(snapshots_dir(tmp.path())).isFile());
    }

    void unreadable_snapshot_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        // Truncated JSON must be reported as damaged, and well-formed JSON without the snapshot
        // wrapper as not a snapshot.
        QTest::newRow("cut short") << QByteArray("{\"orvane_snapshot\": {}, \"library\": {\"li")
                                   << QStringLiteral("damaged");
        QTest::newRow("another file") << QByteArray("{\"categories\": [], \"links\": []}")
                                      << QStringLiteral("not a snapshot");
    }
    void unreadable_snapshot()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir tmp;
        SnapshotWrite good;
        QVERIFY(write_snapshot(tmp.path(), NOW, SNAPSHOT_DAILY, library_json(2, 1), JsonValue(),
                               &good));
        // Named as a snapshot 60 seconds after the good one, so it lists first, newest first.
        QFile bad(QDir(snapshots_dir(tmp.path()))
                      .filePath(snapshot_file_name(NOW.addSecs(60), SNAPSHOT_BEFORE_MERGE)));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(bytes);
        bad.close();

        const std::vector<SnapshotInfo> listed = list_snapshots(tmp.path());
        QCOMPARE(listed.size(), std::size_t(2));
        QVERIFY(!listed[0].readable);
        QVERIFY2(listed[0].problem.contains(problem), qPrintable(listed[0].problem));
        QVERIFY(listed[1].readable);
        QCOMPARE(listed[1].links, 2);
        QString why;
        // Reading it fails with the same reason text the listing shows.
        QVERIFY(!read_snapshot(listed[0].path, NOW, &why));
        QCOMPARE(why, listed[0].problem);
    }

    void counts_text_data()
    {
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("text");
        // Thousands are grouped with commas, and "link" and "folder" are singular only for a count
        // of 1.
        QTest::newRow("many") << 12403 << 212 << QStringLiteral("12,403 links in 212 folders");
        QTest::newRow("one") << 1 << 1 << QStringLiteral("1 link in 1 folder");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("0 links in 0 folders");
    }
    void counts_text()
    {
        QFETCH(int, links);
        QFETCH(int, folders);
        QFETCH(QString, text);
        QCOMPARE(snapshot_counts_text(links, folders), text);
    }

    void mass_removal_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("asked");
        // The rows fit two strict thresholds: asked when more than 100 are lost or more than a
        // quarter of the total. 101 of 1,000 trips the first; 26 of 100 and 1 of 1 trip the
        // second.
        QTest::newRow("99 of 1,000") << 99 << 1000 << false;
        QTest::newRow("100 of 1,000") << 100 << 1000 << false;
        QTest::newRow("101 of 1,000") << 101 << 1000 << true;
        QTest::newRow("24 %") << 24 << 100 << false;
        QTest::newRow("a quarter") << 25 << 100 << false;
        QTest::newRow("26 %") << 26 << 100 << true;
        QTest::newRow("all of one") << 1 << 1 << true;
    }
    void mass_removal()
    {
        QFETCH(int, lost);
        QFETCH(int, total);
        QFETCH(bool, asked);
        QCOMPARE(is_mass_removal(lost, total), asked);
    }

    void diff()
    {
        Library now;
        now.categories = {make_folder(QStringLiteral("f1"), QStringLiteral("Work")),
                          make_folder(QStringLiteral("f2"), QStringLiteral("New here"))};
        now.links = {make_link(QStringLiteral("a"), QStringLiteral("Kept")),
                     make_link(QStringLiteral("b"), QStringLiteral("Renamed now")),
                     make_link(QStringLiteral("c"), QStringLiteral("Added since"))};
        Library then;
        then.categories = {make_folder(QStringLiteral("f1"), QStringLiteral("Work")),
                           make_folder(QStringLiteral("f3"), QStringLiteral("Gone since"))};
        then.links = {make_link(QStringLiteral("a"), QStringLiteral("Kept")),
                      make_link(QStringLiteral("b"), QStringLiteral("Renamed")),
                      make_link(QStringLiteral("d"), QStringLiteral("Lost 1")),
                      make_link(QStringLiteral("e"), QStringLiteral("Lost 2"))};
        // The counts describe what restoring then would do to now. Links d and e come back (added
        // 2), c goes (removed 1), and b's title changes (changed 1). Folder f3 returns and f2
        // goes.
        const RestoreDiff d = restore_diff(now, then, 2);
        QCOMPARE(d.links_added, 2);
        QCOMPARE(d.links_removed, 1);
        QCOMPARE(d.links_changed, 1);
        QCOMPARE(d.folders_added, 1);
        QCOMPARE(d.folders_removed, 1);
        QCOMPARE(d.folders_changed, 0);
        // The name lists use titles from then for added and changed links and titles from now for
        // removed ones, links before folders.
        QCOMPARE(d.added, (QStringList{QStringLiteral("Lost 1"), QStringLiteral("Lost 2")}));
        QCOMPARE(d.removed,
                 (QStringList{QStringLiteral("Added since"), QStringLiteral("New here")}));
        QCOMPARE(d.changed, QStringList{QStringLiteral("Renamed")});
        // Comparing a library with itself gives an empty diff, and the third argument can be left
        // out.
        QVERIFY(restore_diff(now, now).empty());
    }
};

QTEST_GUILESS_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
