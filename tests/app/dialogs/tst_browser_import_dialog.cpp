// The "Import from a Browser" dialog: what it lists, what it ticks, and
// the keyboard alone.

#include "dialogs/browser_import_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace orvane;

namespace {

BrowserBookmarks entry(const char *browser, const char *name, int links, bool is_default = false,
                       const char *problem = "")
{
    BrowserBookmarks read;
    read.profile.browser = QString::fromUtf8(browser);
    read.profile.name = QString::fromUtf8(name);
    read.profile.directory = QStringLiteral("/home/u/profiles/") + read.profile.name;
    read.profile.is_default = is_default;
    read.problem = QString::fromUtf8(problem);
    for (int i = 0; i < links; ++i) {
        BookmarkLink link;
        link.url = QStringLiteral("https://example.com/%1").arg(i);
        read.file.links.push_back(link);
    }
    return read;
}

std::vector<BrowserBookmarks> sample()
{
    return {entry("Firefox", "default-release", 1204, true),
            entry("Firefox", "old", 0, false, "places.sqlite is damaged (file is not a database)"),
            entry("Chromium", "Work", 88), entry("Chrome", "Person 1", 0, true),
            entry("Brave (Flatpak)", "Default", 1, true)};
}

QStringList texts(const BrowserImportDialog &d)
{
    QStringList out;
    for (const QCheckBox *box : d.boxes())
        out << QStringLiteral("%1%2%3").arg(
            box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "), box->text(),
            box->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
    return out;
}

std::vector<int> ints(std::initializer_list<int> v)
{
    return v;
}

} // namespace

class TestBrowserImportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lists_every_profile()
    {
        BrowserImportDialog dialog(sample());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import from a Browser"));
        QCOMPARE(texts(dialog), (QStringList{"[x] Firefox \u2014 default-release (1,204 bookmarks)",
                                             "[ ] Firefox \u2014 old (greyed)",
                                             "[ ] Chromium \u2014 Work (88 bookmarks)",
                                             "[ ] Chrome \u2014 Person 1 (no bookmarks) (greyed)",
                                             "[x] Brave (Flatpak) \u2014 Default (1 bookmark)"}));
        // The reason shows under the greyed profile, and is read out with it.
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels << label->text();
        QVERIFY(
            labels.contains(QStringLiteral("places.sqlite is damaged (file is not a database)")));
        QCOMPARE(dialog.boxes()[1]->accessibleDescription(),
                 QStringLiteral("places.sqlite is damaged (file is not a database)"));
        QCOMPARE(dialog.boxes()[2]->toolTip(), QStringLiteral("/home/u/profiles/Work"));
        QCOMPARE(dialog.chosen(), ints({0, 4}));
        QVERIFY(dialog.import_button()->isEnabled());
    }

    void every_control_has_a_name()
    {
        BrowserImportDialog dialog(sample());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const QScrollArea *area : dialog.findChildren<QScrollArea *>())
            QCOMPARE(area->accessibleName(), QStringLiteral("Browser profiles"));
        for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->text()));
    }

    void first_ticks_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<std::vector<int>>("ticked");
        QTest::newRow("each browser's default") << 0 << ints({0, 2});
        QTest::newRow("the only profile with bookmarks") << 1 << ints({1});
        QTest::newRow("several, no default") << 2 << ints({});
    }

    void first_ticks()
    {
        QFETCH(int, shape);
        QFETCH(std::vector<int>, ticked);
        std::vector<BrowserBookmarks> found;
        if (shape == 0)
            found = {entry("Firefox", "a", 3, true), entry("Firefox", "b", 3),
                     entry("Chromium", "Default", 2, true)};
        else if (shape == 1)
            found = {entry("Firefox", "a", 0, true), entry("Chromium", "Work", 5)};
        else
            found = {entry("Firefox", "a", 3), entry("Chromium", "Work", 5)};
        BrowserImportDialog dialog(found);
        QCOMPARE(dialog.chosen(), ticked);
        QCOMPARE(dialog.import_button()->isEnabled(), !ticked.empty());
    }

    void keyboard_alone()
    {
        BrowserImportDialog dialog(sample());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The first profile has the focus; Space unticks it.
        QCOMPARE(dialog.focusWidget(), dialog.boxes()[0]);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
        QCOMPARE(dialog.chosen(), ints({4}));
        // Down skips the greyed profile.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Down);
        QCOMPARE(dialog.focusWidget(), dialog.boxes()[2]);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
        QCOMPARE(dialog.chosen(), ints({2, 4}));
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.chosen(), ints({2, 4}));
    }

    void a_click_on_the_name_ticks()
    {
        BrowserImportDialog dialog(sample());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCheckBox *work = dialog.boxes()[2];
        QTest::mouseClick(work, Qt::LeftButton, {}, QPoint(work->width() - 4, work->height() / 2));
        QCOMPARE(dialog.chosen(), ints({0, 2, 4}));
        // A greyed profile cannot be ticked.
        QCheckBox *damaged = dialog.boxes()[1];
        QTest::mouseClick(damaged, Qt::LeftButton, {}, QPoint(8, damaged->height() / 2));
        QCOMPARE(dialog.chosen(), ints({0, 2, 4}));
    }

    void escape_cancels_and_enter_needs_a_choice()
    {
        BrowserImportDialog dialog(sample());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.boxes()[0]->setChecked(false);
        dialog.boxes()[4]->setChecked(false);
        QVERIFY(!dialog.import_button()->isEnabled());
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void nothing_found()
    {
        BrowserImportDialog dialog({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(dialog.boxes().empty());
        QVERIFY(!dialog.import_button()->isEnabled());
        QCOMPARE(dialog.focusWidget(), dialog.cancel_button());
        bool told = false;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            told =
                told || label->text().startsWith(QStringLiteral("No browser profiles were found"));
        QVERIFY(told);
    }
};

QTEST_MAIN(TestBrowserImportDialog)
#include "tst_browser_import_dialog.moc"
