// The settings dialog on its own: start state, the map it builds, previews.

#include "dialogs/settings_dialog.h"
#include "support/fixtures.h"
#include "support/modal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

using namespace orvane;

using testing_support::when_modal;

namespace {

JsonObject parse_object(const char *text)
{
    const auto value = parse_json(QByteArray(text));
    if (!value || !value->is_object())
        qFatal("bad fixture");
    return value->as_object();
}

QStringList keys_of(const JsonObject &o)
{
    QStringList keys;
    for (const auto &m : o)
        keys << m.first;
    return keys;
}

QString colors_of(const JsonObject &settings)
{
    QStringList out;
    const JsonValue colors = settings.value(u"custom_colors");
    for (const auto &m : colors.as_object())
        out << m.first + QLatin1Char('=') + m.second.as_string();
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browser_choice_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("browser_name");

        QTest::newRow("blank custom path is the default") << QByteArray("{}") << true << "   "
                                                          << "default"
                                                          << "System Default";
        QTest::newRow("forward slashes") << QByteArray("{}") << true << "C:/Apps/Web/browser.exe"
                                         << "C:/Apps/Web/browser.exe"
                                         << "browser.exe";
        QTest::newRow("backslashes, trimmed") << QByteArray("{}") << true << "  C:\\Apps\\web.exe "
                                              << "C:\\Apps\\web.exe"
                                              << "web.exe";
        QTest::newRow("path kept but default chosen")
            << QByteArray(jq("{'browser': '/usr/bin/b'}")) << false << "/usr/bin/b"
            << "default"
            << "System Default";
    }

    void browser_choice()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, custom);
        QFETCH(QString, path);
        QFETCH(QString, browser);
        QFETCH(QString, browser_name);

        SettingsDialog dialog(nullptr, parse_object(settings.constData()));
        (custom ? dialog._custom_radio : dialog._default_radio)->setChecked(true);
        dialog.browser_path_edit->setText(path);
        const JsonObject out = dialog.get_settings();
        QCOMPARE(out.value(u"browser").as_string(), browser);
        QCOMPARE(out.value(u"browser_name").as_string(), browser_name);
    }

    // The browser button's text, copied whole, hands the page to the scheme
    // with both parts encoded.
    void browser_button_copied()
    {
        SettingsDialog dialog(nullptr, {});
        QGuiApplication::clipboard()->clear();
        dialog.copy_bookmarklet_btn->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, dialog.bookmarklet_edit->text());
        QVERIFY(copied.startsWith(QLatin1String("javascript:")));
        QVERIFY(copied.contains(
            QLatin1String("'orvane://add?url='+encodeURIComponent(location.href)+'&title='+"
                          "encodeURIComponent(document.title)")));
    }

    void browse_filter_per_system_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("windows") << true << QStringList{"Executables (*.exe)", "All files (*.*)"};
        // No extension marks a program here; a filter on *.exe would hide every browser.
        QTest::newRow("linux and macos") << false << QStringList{"All files (*)"};
    }

    void browse_filter_per_system()
    {
        QFETCH(bool, windows);
        QFETCH(QStringList, filters);
        QCOMPARE(browser_file_filter(windows).split(QStringLiteral(";;")), filters);

#ifdef Q_OS_WIN
        const bool this_system = true;
#else
        const bool this_system = false;
#endif
        if (windows != this_system)
            return;
        // The file dialog that "Browse..." opens offers exactly these.
        SettingsDialog dialog;
        QPushButton *browse = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Browse..."))
                browse = b;
        QVERIFY(browse);
        QStringList offered;
        when_modal([&](QWidget *w) {
            if (auto files = qobject_cast<QFileDialog *>(w))
                offered = files->nameFilters();
            if (auto d = qobject_cast<QDialog *>(w))
                d->reject();
        });
        browse->click();
        QCOMPARE(offered, filters);
        QVERIFY(dialog.browser_path_edit->text().isEmpty());
    }

    void start_state_of_the_browser_tab()
    {
        SettingsDialog custom(nullptr, parse_object(jq("{'browser': '/opt/web'}")));
        QVERIFY(custom._custom_radio->isChecked());
        QCOMPARE(custom.browser_path_edit->text(), QStringLiteral("/opt/web"));

        SettingsDialog odd(nullptr, parse_object(jq("{'browser': [1]}")));
        QVERIFY(odd._custom_radio->isChecked());
        QVERIFY(odd.browser_path_edit->text().isEmpty());

        SettingsDialog none;
        QVERIFY(none._default_radio->isChecked());
        QCOMPARE(none.browser_group->id(none._custom_radio), 1);
        QCOMPARE(none.theme_group->id(none._custom_theme_radio), 2);
    }

    void theme_and_swatches_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("colors");

        const QString dark = QStringLiteral("background=#141726 surface=#1c2033 accent=#7c9bff "
                                            "text=#f0f2f8 text_secondary=#9ba0bd");
        QTest::newRow("nothing given") << QByteArray("{}") << "dark"
                                       << "dark" << dark;
        QTest::newRow("custom with empty colours")
            << QByteArray(jq("{'theme': 'custom', 'custom_colors': {}}")) << "custom"
            << "custom" << dark;
        QTest::newRow("unknown theme checks nothing") << QByteArray(jq("{'theme': 'neon'}")) << ""
                                                      << "custom" << dark;
        QTest::newRow("missing slot")
            << QByteArray(jq("{'theme': 'light', 'custom_colors': {'background': '#ABC', "
                             "'surface': 'bad', 'text': '#111111', 'text_secondary': '#222222'}}"))
            << "light"
            << "light"
            << "background=#ABC surface=bad accent=#5b8cff text=#111111 text_secondary=#222222";
    }

    void theme_and_swatches()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, checked);
        QFETCH(QString, theme);
        QFETCH(QString, colors);

        SettingsDialog dialog(nullptr, parse_object(settings.constData()));
        QCOMPARE(dialog._dark_radio->isChecked(), checked == QLatin1String("dark"));
        QCOMPARE(dialog._light_radio->isChecked(), checked == QLatin1String("light"));
        QCOMPARE(dialog._custom_theme_radio->isChecked(), checked == QLatin1String("custom"));
        const JsonObject out = dialog.get_settings();
        QCOMPARE(out.value(u"theme").as_string(), theme);
        QCOMPARE(colors_of(out), colors);
    }

    void unknown_keys_survive_in_place()
    {
        const JsonObject given = parse_object(
            jq("{'mine': 12345678901234567890123, 'theme': 'light', 'extra': [1, {'a': null}]}"));
        SettingsDialog dialog(nullptr, given);
        const JsonObject out = dialog.get_settings();
        QCOMPARE(keys_of(out),
                 (QStringList{QStringLiteral("mine"), QStringLiteral("theme"),
                              QStringLiteral("extra"), QStringLiteral("browser"),
                              QStringLiteral("browser_name"), QStringLiteral("custom_colors")}));
        QCOMPARE(out.value(u"mine").integer_text(), QStringLiteral("12345678901234567890123"));
        QCOMPARE(out.value(u"extra"), given.value(u"extra"));
        QCOMPARE(dialog.settings, given); // the dialog's copy stays as it was
    }

    void previews()
    {
        SettingsDialog dialog(nullptr, parse_object(jq("{'theme': 'dark'}")));
        QSignalSpy spy(&dialog, &SettingsDialog::settings_changed);
        QCOMPARE(spy.count(), 0); // building sends nothing

        dialog._light_radio->setChecked(true);
        QCOMPARE(spy.count(), 2);
        for (const auto &args : spy)
            QCOMPARE(args.at(0).value<JsonObject>().value(u"theme").as_string(),
                     QStringLiteral("light"));

        spy.clear();
        dialog.browser_path_edit->setText(QStringLiteral("/x"));
        dialog._custom_radio->setChecked(true);
        QCOMPARE(spy.count(), 0); // the browser controls send no preview
    }

    void swatch_pick_sends_even_the_same_colour()
    {
        SettingsDialog dialog(nullptr, parse_object(jq("{'theme': 'dark'}")));
        ColorSwatch *accent = dialog.swatches.at(QStringLiteral("accent"));
        QSignalSpy previews(&dialog, &SettingsDialog::settings_changed);
        QSignalSpy changed(accent, &ColorSwatch::color_changed);

        QString title;
        when_modal([&](QWidget *w) {
            auto picker = qobject_cast<QColorDialog *>(w);
            QVERIFY(picker);
            title = picker->windowTitle();
            picker->setCurrentColor(QColor(QStringLiteral("#7C9BFF")));
            picker->accept();
        });
        accent->click();
        QCOMPARE(title, QStringLiteral("Choose color"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("#7c9bff"));
        QCOMPARE(previews.count(), 1);
        QCOMPARE(dialog.get_settings().value(u"theme").as_string(), QStringLiteral("dark"));

        when_modal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        accent->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(accent->styleSheet(),
                 QStringLiteral("background-color: #7c9bff; border: 1px solid #55555a; "
                                "border-radius: 5px;"));
    }

    void wrapped_texts_are_not_cut()
    {
        SettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int tab = 0; tab < dialog.tabs->count(); ++tab) {
            dialog.tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            for (QLabel *label : dialog.tabs->widget(tab)->findChildren<QLabel *>()) {
                if (label->wordWrap())
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                             qPrintable(label->text()));
            }
        }
    }

    void about_tab()
    {
        SettingsDialog dialog;
        QCOMPARE(dialog.tabs->count(), 4);
        QCOMPARE(dialog.tabs->tabText(3), QStringLiteral("About"));
        QCOMPARE(dialog.tabs->currentIndex(), 0);
        auto title = dialog.findChild<QLabel *>(QStringLiteral("folderHeaderTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Orvane 1.0.0"));
        // No notices file sits next to the test program: the fallback shows.
        const QString shown = dialog.notices_view->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("GNU Lesser General Public License, version 3")));
        QVERIFY(shown.contains(QStringLiteral("\n\n")));
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
