// The store's safety net: a snapshot before the first save of a day and
// before each merge that changes memory, and the question asked before a
// merge from elsewhere takes away many links at once.
#include "core/snapshots.h"
#include "core/storage.h"
#include "support/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace {

const QDateTime DAY_ONE(QDate(2026, 12, 15), QTime(9, 0));

enum class Path
{
    Watcher, // the file watcher's merge
    Save     // the merge before a save
};

Link numbered_link(int i)
{
    Link l;
    l.id = QStringLiteral("l%1").arg(i);
    l.title = QStringLiteral("Link %1").arg(i);
    l.url = QStringLiteral("https://%1.test/").arg(i);
    return l;
}

// A store holding `count` links, saved.
void seed(Storage &s, int count)
{
    s.change([count](LibraryRecords r) {
        for (int i = 0; i < count; ++i)
            r.links.push_back(numbered_link(i));
    });
    if (!s.save_links())
        qFatal("cannot seed: %s", qPrintable(s.last_error()));
}

// Another machine, through a sync tool: its own store on the same folder
// takes away the first `count` links and saves.
void remove_elsewhere(const QString &dir, int count)
{
    Storage other(dir);
    other.change(
        [count](LibraryRecords r) { r.links.erase(r.links.begin(), r.links.begin() + count); });
    if (!other.save_links())
        qFatal("cannot save elsewhere");
}

// Runs the merge the way `path` reaches it; a save comes with a change of
// this machine's own.
void merge_by(Storage &s, Path path)
{
    if (path == Path::Watcher) {
        s.merge_links_from_disk();
        return;
    }
    store_add_link(s, numbered_link(100000));
}

QStringList snapshot_reasons(const QString &dir)
{
    QStringList out;
    for (const SnapshotInfo &info : list_snapshots(dir))
        out << info.reason;
    return out;
}

std::size_t links_on_disk(const QString &dir)
{
    return Storage(dir).links().size();
}

} // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(MassRemovalAnswer)

class TestStorageSnapshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both sides of both thresholds, from the watcher and from a save.
    void guard_threshold_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("asked");
        for (const auto &[name, path] :
             {std::pair{"watcher", Path::Watcher}, std::pair{"save", Path::Save}}) {
            QTest::addRow("%s: 99 of 1000", name) << path << 1000 << 99 << false;
            QTest::addRow("%s: 101 of 1000", name) << path << 1000 << 101 << true;
            QTest::addRow("%s: 24 of 100", name) << path << 100 << 24 << false;
            QTest::addRow("%s: 26 of 100", name) << path << 100 << 26 << true;
        }
    }
    void guard_threshold()
    {
        QFETCH(Path, path);
        QFETCH(int, total);
        QFETCH(int, removed);
        QFETCH(bool, asked);
        QTemporaryDir tmp;
        Storage s(tmp.path());
        seed(s, total);
        remove_elsewhere(tmp.path(), removed);

        QList<QPair<int, int>> questions;
        s.mass_removal_guard = [&questions](int lost, int all) {
            questions << qMakePair(lost, all);
            return MassRemovalAnswer::Apply;
        };
        merge_by(s, path);
        // A save's own new link is among this machine's links.
        const int own = path == Path::Save ? 1 : 0;
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(questions[0], qMakePair(removed, total + own));
        // Applied either way: below the threshold it merges as before.
        QCOMPARE(int(s.links().size()), total - removed + own);
        // Whatever was there before the merge is in a snapshot.
        const std::vector<SnapshotInfo> kept = list_snapshots(tmp.path());
        QVERIFY(!kept.empty());
        QCOMPARE(kept.front().reason, SNAPSHOT_BEFORE_MERGE);
        QCOMPARE(kept.front().links, total + own);
    }

    // The two answers, from both ways in.
    void guard_answers_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<MassRemovalAnswer>("answer");
        QTest::newRow("watcher, apply") << Path::Watcher << MassRemovalAnswer::Apply;
        QTest::newRow("watcher, keep") << Path::Watcher << MassRemovalAnswer::KeepMine;
        QTest::newRow("save, apply") << Path::Save << MassRemovalAnswer::Apply;
        QTest::newRow("save, keep") << Path::Save << MassRemovalAnswer::KeepMine;
    }
    void guard_answers()
    {
        QFETCH(Path, path);
        QFETCH(MassRemovalAnswer, answer);
        QTemporaryDir tmp;
        Storage s(tmp.path());
        seed(s, 200);
        remove_elsewhere(tmp.path(), 150);
        s.mass_removal_guard = [answer](int, int) { return answer; };
        merge_by(s, path);

        const std::size_t own = path == Path::Save ? 1 : 0;
        const std::size_t expected = answer == MassRemovalAnswer::Apply ? 50 + own : 200 + own;
        QCOMPARE(s.links().size(), expected);
        QCOMPARE(links_on_disk(tmp.path()), expected);
        const std::vector<SnapshotInfo> kept = list_snapshots(tmp.path());
        QVERIFY(!kept.empty());
        if (answer == MassRemovalAnswer::Apply) {
            QCOMPARE(kept.front().reason, SNAPSHOT_BEFORE_MERGE);
            QCOMPARE(kept.front().links, int(200 + own));
        } else {
            // The other machine's version is kept, and stays kept: the next
            // look at the file finds this machine's own.
            QCOMPARE(kept.front().reason, SNAPSHOT_OTHER_VERSION);
            QCOMPARE(kept.front().links, 50);
            QCOMPARE(s.merge_links_from_disk(), DiskChange::None);
        }
    }

    // The user's own removals in this window never ask, however many.
    void own_removals_never_asked()
    {
        QTemporaryDir tmp;
        Storage s(tmp.path());
        seed(s, 300);
        int asked = 0;
        s.mass_removal_guard = [&asked](int, int) {
            ++asked;
            return MassRemovalAnswer::KeepMine;
        };
        s.change([](LibraryRecords r) { r.links.resize(10); });
        QVERIFY(s.save_links());
        QCOMPARE(s.merge_links_from_disk(), DiskChange::None);
        QCOMPARE(asked, 0);
        QCOMPARE(links_on_disk(tmp.path()), std::size_t(10));
    }

    // A file emptied, or put back as it was a day ago: asked first, and
    // nothing lost that a snapshot does not hold.
    void nothing_lost_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("emptied") << true;
        QTest::newRow("a day old") << false;
    }
    void nothing_lost()
    {
        QFETCH(bool, empty);
        QTemporaryDir tmp;
        Storage s(tmp.path());
        seed(s, 12);
        const QByteArray day_old = [&] {
            QFile f(s.links_path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        for (int i = 12; i < 20; ++i)
            QVERIFY(store_add_link(s, numbered_link(i)));
        const QStringList before = [&] {
            QStringList ids;
            for (const Link &l : s.links())
                ids << l.id;
            return ids;
        }();

        // A sync tool puts the file in place by renaming over it.
        const QString incoming = s.links_path() + QStringLiteral(".incoming");
        QFile f(incoming);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(empty ? QByteArray("{\"categories\": [], \"links\": []}") : day_old);
        f.close();
        QCOMPARE(::rename(QFile::encodeName(incoming).constData(),
                          QFile::encodeName(s.links_path()).constData()),
                 0);

        int asked = 0;
        s.mass_removal_guard = [&asked](int, int) {
            ++asked;
            return MassRemovalAnswer::Apply;
        };
        s.merge_links_from_disk();
        QCOMPARE(asked, 1);
        QCOMPARE(s.links().size(), std::size_t(empty ? 0 : 12));
        const auto snapshot = read_snapshot(list_snapshots(tmp.path()).front().path, DAY_ONE);
        QVERIFY(snapshot);
        QStringList held;
        for (const Link &l : snapshot->library.links)
            held << l.id;
        QCOMPARE(held, before);
    }

    // One daily snapshot, of the file as the day found it, at the day's
    // first save.
    void daily_snapshot()
    {
        QTemporaryDir tmp;
        QDateTime now = DAY_ONE;
        {
            Storage first(tmp.path());
            first.clock = [&now] { return now; };
            seed(first, 3); // nothing on disk yet: nothing to keep
        }
        QVERIFY(snapshot_reasons(tmp.path()).isEmpty());

        Storage s(tmp.path());
        s.clock = [&now] { return now; };
        QVERIFY(store_add_link(s, numbered_link(3)));
        QVERIFY(store_add_link(s, numbered_link(4)));
        QCOMPARE(snapshot_reasons(tmp.path()), QStringList{SNAPSHOT_DAILY});
        QCOMPARE(list_snapshots(tmp.path()).front().links, 3);

        now = now.addDays(1);
        QVERIFY(store_add_link(s, numbered_link(5)));
        QCOMPARE(snapshot_reasons(tmp.path()), (QStringList{SNAPSHOT_DAILY, SNAPSHOT_DAILY}));
        QCOMPARE(list_snapshots(tmp.path()).front().links, 5);
    }

    // Snapshots that cannot be written (here a file in their folder's
    // place, as on a read-only mount) are told once; the library is saved.
    void snapshot_failure_told_save_goes_on()
    {
        QTemporaryDir tmp;
        {
            Storage first(tmp.path());
            seed(first, 3);
        }
        QFile blocker(snapshots_dir(tmp.path()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        Storage s(tmp.path());
        QStringList told;
        s.snapshot_failure_handler = [&told](const QString &why) { told << why; };
        QVERIFY(store_add_link(s, numbered_link(3)));
        QVERIFY(store_add_link(s, numbered_link(4)));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("snapshots")), qPrintable(told[0]));
        QCOMPARE(links_on_disk(tmp.path()), std::size_t(5));
        QVERIFY(!s.take_snapshot(SNAPSHOT_BEFORE_IMPORT));
        QCOMPARE(told.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStorageSnapshots)
#include "tst_storage_snapshots.moc"
