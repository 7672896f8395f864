// The data folder's watcher on real files: edits in place, files a sync tool
// replaces by renaming, files that appear later, bursts and a busy owner.
#include "core/folder_watcher.h"
#include "support/records.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

using namespace orvane;

namespace {

// Long enough that a loaded machine does not split one change in two.
constexpr int QUIET_MS = 150;

enum class Change
{
    WriteInPlace,
    ReplaceByRename,
    CreateAfterStart
};

// As editors do: the same file, written to.
void write_in_place(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestFolderWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void change_seen_and_watch_kept_data();
    void change_seen_and_watch_kept();
    void nothing_at_start();
    void burst_settles_once_after_quiet();
    void held_back_while_busy();
    void check_soon_skips_the_quiet_interval();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString links_;
    QString settings_;

    // Watching links.json and settings.json; links.json exists.
    std::unique_ptr<DataFolderWatcher> make_watcher(int quiet_ms = QUIET_MS);
};

void TestFolderWatcher::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    links_ = tmp_->filePath(QStringLiteral("links.json"));
    settings_ = tmp_->filePath(QStringLiteral("settings.json"));
    write_in_place(links_, "{}");
}

void TestFolderWatcher::cleanup()
{
    tmp_.reset();
}

std::unique_ptr<DataFolderWatcher> TestFolderWatcher::make_watcher(int quiet_ms)
{
    auto watcher =
        std::make_unique<DataFolderWatcher>(tmp_->path(), QStringList{links_, settings_});
    watcher->set_quiet_ms(quiet_ms);
    watcher->start();
    return watcher;
}

void TestFolderWatcher::change_seen_and_watch_kept_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("write in place") << Change::WriteInPlace;
    QTest::newRow("replace by rename") << Change::ReplaceByRename;
    QTest::newRow("created after start") << Change::CreateAfterStart;
}

void TestFolderWatcher::change_seen_and_watch_kept()
{
    QFETCH(Change, change);
    const QString path = change == Change::CreateAfterStart ? settings_ : links_;
    auto watcher = make_watcher();
    QSignalSpy spy(watcher.get(), &DataFolderWatcher::settled);

    if (change == Change::WriteInPlace)
        write_in_place(path, "1");
    else
        replace_by_rename(path, "{\"a\": 1}");
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(QUIET_MS * 3);
    QCOMPARE(spy.count(), 1);

    // Only the file's own watch sees an edit in place: it must still be
    // watched after a rename, and watched once it has appeared.
    write_in_place(path, "2");
    QTRY_COMPARE(spy.count(), 2);
}

void TestFolderWatcher::nothing_at_start()
{
    write_in_place(settings_, "{}");
    auto watcher = make_watcher();
    QSignalSpy spy(watcher.get(), &DataFolderWatcher::settled);
    QTest::qWait(QUIET_MS * 4);
    QCOMPARE(spy.count(), 0);
}

void TestFolderWatcher::burst_settles_once_after_quiet()
{
    // The burst lasts longer than the quiet interval, so a watcher that did
    // not wait for the last change would settle in the middle of it.
    constexpr int quiet_ms = 300;
    constexpr int gap_ms = 40;
    write_in_place(settings_, "{}");
    auto watcher = make_watcher(quiet_ms);
    QSignalSpy spy(watcher.get(), &DataFolderWatcher::settled);
    QElapsedTimer since_last;
    qint64 settled_after = -1;
    connect(watcher.get(), &DataFolderWatcher::settled, this,
            [&] { settled_after = since_last.elapsed(); });

    for (int i = 0; i < 12; ++i) {
        if (i % 2)
            replace_by_rename(settings_, QByteArray::number(i));
        else
            write_in_place(links_, QByteArray::number(i));
        since_last.start();
        QTest::qWait(gap_ms);
    }
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY2(settled_after >= quiet_ms * 9 / 10, qPrintable(QString::number(settled_after)));
    QTest::qWait(quiet_ms * 2);
    QCOMPARE(spy.count(), 1);
}

void TestFolderWatcher::held_back_while_busy()
{
    auto watcher = make_watcher();
    bool busy = true;
    int asked = 0;
    watcher->set_busy([&] {
        ++asked;
        return busy;
    });
    QSignalSpy spy(watcher.get(), &DataFolderWatcher::settled);

    write_in_place(links_, "1");
    QTRY_VERIFY(asked >= 2); // asked again after another quiet interval
    QCOMPARE(spy.count(), 0);

    // No further change on disk: the wait itself comes back.
    busy = false;
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(QUIET_MS * 3);
    QCOMPARE(spy.count(), 1);
}

void TestFolderWatcher::check_soon_skips_the_quiet_interval()
{
    auto watcher = make_watcher(600'000);
    QSignalSpy spy(watcher.get(), &DataFolderWatcher::settled);
    watcher->check_soon();
    QTRY_COMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folder_watcher.moc"
