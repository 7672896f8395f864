#include "core/text_limit.h"
#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "support/modal.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace orvane;
using testing_support::answer_next_box;
using testing_support::when_modal;

namespace {

Link stored_link()
{
    Link link;
    link.title = QStringLiteral("  Stored  ");
    link.url = QStringLiteral(" example.org ");
    link.description = QStringLiteral(" note ");
    return link;
}

const QString COLOR_LOOK =
    QStringLiteral("background-color: %1; border: 1px solid #55555a; border-radius: 6px;");
const QString NO_COLOR_LOOK =
    QStringLiteral("background-color: #ffffff; border: 2px solid #111111; border-radius: 6px;");

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void link_dialog_titles_and_prefill();
    void url_prefix_data();
    void url_prefix();
    void blank_fields_keep_dialog_open_data();
    void blank_fields_keep_dialog_open();
    void long_texts_refused();
    void description_trimmed_inner_breaks_kept_data();
    void description_trimmed_inner_breaks_kept();
    void color_kept_unless_picked_or_reset_data();
    void color_kept_unless_picked_or_reset();
    void category_dialog_titles_and_selection();
    void category_name_blank_and_trimmed_data();
    void category_name_blank_and_trimmed();
    void refused_address_said_under_field_data();
    void refused_address_said_under_field();
    void enter_saves_data();
    void enter_saves();
    void tab_walks_every_field_to_save();
};

void TestDialogs::link_dialog_titles_and_prefill()
{
    LinkDialog add;
    QCOMPARE(add.windowTitle(), QStringLiteral("Add Link"));
    QVERIFY(!add._editing);
    QVERIFY(add.title_edit->text().isEmpty());
    QCOMPARE(add.url_edit->placeholderText(), QStringLiteral("e.g. https://example.com"));

    LinkDialog edit(nullptr, stored_link());
    QCOMPARE(edit.windowTitle(), QStringLiteral("Edit Link"));
    QVERIFY(edit._editing);
    // Fields show the stored texts untrimmed; only the result is trimmed.
    QCOMPARE(edit.title_edit->text(), QStringLiteral("  Stored  "));
    QCOMPARE(edit.url_edit->text(), QStringLiteral(" example.org "));
    QCOMPARE(edit.desc_edit->toPlainText(), QStringLiteral(" note "));
    const LinkValues v = edit.get_values();
    QCOMPARE(v.title, QStringLiteral("Stored"));
    QCOMPARE(v.description, QStringLiteral("note"));
}

void TestDialogs::url_prefix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field_after");

    QTest::newRow("no scheme") << "example.com"
                               << "https://example.com"
                               << "https://example.com";
    QTest::newRow("blanks around http") << "  http://example.com  "
                                        << "http://example.com"
                                        << "  http://example.com  ";
    QTest::newRow("https kept") << "https://example.com/a b"
                                << "https://example.com/a b"
                                << "https://example.com/a b";
    QTest::newRow("upper-case scheme") << "HTTP://example.com/A"
                                       << "http://example.com/A"
                                       << "http://example.com/A";
    QTest::newRow("blank then no scheme") << " example.com\t"
                                          << "https://example.com"
                                          << "https://example.com";
}

void TestDialogs::url_prefix()
{
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, field_after);

    LinkDialog dlg;
    dlg.show();
    dlg.title_edit->setText(QStringLiteral("T"));
    dlg.url_edit->setText(typed);
    dlg.save_btn->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.get_values().url, value);
    QCOMPARE(dlg.url_edit->text(), field_after);
}

void TestDialogs::blank_fields_keep_dialog_open_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("box_title");
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<QString>("focus"); // the field at fault

    const QString no_title = QStringLiteral("Please enter a title for the link.");
    const QString no_url = QStringLiteral("Please enter a URL for the link.");
    QTest::newRow("blank title") << " \t "
                                 << "example.com"
                                 << "Missing title" << no_title << "title";
    QTest::newRow("both blank: title first") << ""
                                             << "   "
                                             << "Missing title" << no_title << "title";
    QTest::newRow("blank url") << "T"
                               << " \u3000 "
                               << "Missing URL" << no_url << "url";
    // As long as the fields hold: one past the limit.
    QTest::newRow("title too long")
        << QString(MAX_TEXT_LENGTH + 1, QLatin1Char('t')) << "example.com"
        << "Too long"
        << "The title is longer than 65,536 characters. Shorten it and save again."
        << "title";
    QTest::newRow("URL too long")
        << "T"
        << QStringLiteral("https://a.test/") + QString(MAX_TEXT_LENGTH - 14, QLatin1Char('x'))
        << "Too long"
        << "The URL is longer than 65,536 characters. Shorten it and save again."
        << "url";
}

void TestDialogs::blank_fields_keep_dialog_open()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, box_title);
    QFETCH(QString, box_text);
    QFETCH(QString, focus);

    LinkDialog dlg;
    dlg.show();
    dlg.title_edit->setText(title);
    dlg.url_edit->setText(url);

    int boxes = 0;
    QString seen_title, seen_text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool parent_ok = false;
    when_modal([&](QWidget *w) {
        auto box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            w->close();
            return;
        }
        ++boxes;
        seen_title = box->windowTitle();
        seen_text = box->text();
        icon = box->icon();
        parent_ok = box->parentWidget() == &dlg;
        box->button(QMessageBox::Ok)->click();
    });
    dlg.save_btn->click();

    QCOMPARE(boxes, 1);
    QCOMPARE(seen_title, box_title);
    QCOMPARE(seen_text, box_text);
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY(parent_ok);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The user's text is left as typed.
    QCOMPARE(dlg.title_edit->text(), title);
    QCOMPARE(dlg.url_edit->text(), url);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(dlg.focusWidget(), focus == QLatin1String("title")
                                    ? static_cast<QWidget *>(dlg.title_edit)
                                    : static_cast<QWidget *>(dlg.url_edit));
}

void TestDialogs::refused_address_said_under_field_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");

    const QString not_web =
        QStringLiteral("Only web addresses can be saved: they start with http:// or https://.");
    const QString damaged = QStringLiteral(
        "This is not a web address: it needs a host name, like example.com, and no spaces.");
    QTest::newRow("words") << "not a url at all" << damaged;
    QTest::newRow("javascript") << " javascript:alert(1)" << not_web;
    QTest::newRow("mailto") << "mailto:sam@example.com" << not_web;
    QTest::newRow("ftp") << "ftp://example.com" << not_web;
    QTest::newRow("no host") << "http:// " << damaged;
    QTest::newRow("NUL in the address")
        << QStringLiteral("https://a.test/") + QChar(0) + QStringLiteral("x") << damaged;
}

// No box: the reason stays beside the field while the user mends it.
void TestDialogs::refused_address_said_under_field()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);

    LinkDialog dlg;
    dlg.show();
    dlg.title_edit->setText(QStringLiteral("T"));
    dlg.url_edit->setText(url);
    bool boxed = false;
    when_modal(
        [&](QWidget *w) {
            boxed = true;
            w->close();
        },
        200);
    dlg.save_btn->click();
    QTest::qWait(250);

    QVERIFY(!boxed);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.url_error->isVisible());
    QCOMPARE(dlg.url_error->text(), reason);
    QCOMPARE(dlg.url_edit->text(), url);
    QCOMPARE(dlg.focusWidget(), dlg.url_edit);

    // Mending the address takes the reason away, and Save then keeps it.
    QTest::keyClicks(dlg.url_edit, QStringLiteral("x"));
    QVERIFY(!dlg.url_error->isVisible());
    dlg.url_edit->setText(QStringLiteral("debian.org"));
    dlg.save_btn->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.get_values().url, QStringLiteral("https://debian.org"));
}

// A paste far past the limit is cut short by the fields and refused at
// Save, the description's too.
void TestDialogs::long_texts_refused()
{
    LinkDialog dlg;
    dlg.show();
    dlg.title_edit->setText(QString(50 * MAX_TEXT_LENGTH, QLatin1Char('t')));
    QCOMPARE(dlg.title_edit->text().size(), MAX_TEXT_LENGTH + 1);
    dlg.title_edit->setText(QStringLiteral("T"));
    dlg.url_edit->setText(QStringLiteral("example.com"));
    dlg.desc_edit->setPlainText(QString(MAX_TEXT_LENGTH + 1, QLatin1Char('d')));
    QString seen_text;
    when_modal([&](QWidget *w) {
        auto box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        seen_text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    dlg.save_btn->click();
    QCOMPARE(seen_text, QStringLiteral("The description is longer than 65,536 characters. "
                                       "Shorten it and save again."));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));

    dlg.desc_edit->setPlainText(QString(MAX_TEXT_LENGTH, QLatin1Char('d')));
    dlg.save_btn->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.get_values().description.size(), MAX_TEXT_LENGTH);
}

void TestDialogs::description_trimmed_inner_breaks_kept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");

    QTest::newRow("blank") << " \n\t "
                           << "";
    QTest::newRow("inner breaks") << "\n  first line\n\nsecond  line \n"
                                  << "first line\n\nsecond  line";
}

void TestDialogs::description_trimmed_inner_breaks_kept()
{
    QFETCH(QString, typed);
    QFETCH(QString, value);

    LinkDialog dlg;
    dlg.show();
    dlg.title_edit->setText(QStringLiteral("T"));
    dlg.url_edit->setText(QStringLiteral("https://x.test"));
    dlg.desc_edit->setPlainText(typed);
    dlg.save_btn->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const QString got = dlg.get_values().description;
    QCOMPARE(got, value);
    QVERIFY(!got.isNull());
}

void TestDialogs::color_kept_unless_picked_or_reset_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("has_stored");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("action"); // "", "reset", "pick", "pick-cancel"
    QTest::addColumn<QString>("picker_start");
    QTest::addColumn<bool>("has_result");
    QTest::addColumn<QString>("result");

    QTest::newRow("red kept") << true << true << "red"
                              << "" << QString() << true << "red";
    QTest::newRow("empty kept, not null") << true << true << ""
                                          << "" << QString() << true << "";
    QTest::newRow("red reset") << true << true << "red"
                               << "reset" << QString() << false << QString();
    QTest::newRow("empty reset") << true << true << ""
                                 << "reset" << QString() << false << QString();
    QTest::newRow("null stays null")
        << true << false << QString() << "" << QString() << false << QString();
    QTest::newRow("new link") << false << false << QString() << "" << QString() << false
                              << QString();
    QTest::newRow("pick from red") << true << true << "red"
                                   << "pick"
                                   << "#ff0000" << true << "#0a0bcd";
    QTest::newRow("pick from empty") << true << true << ""
                                     << "pick"
                                     << "#ffffff" << true << "#0a0bcd";
    QTest::newRow("pick from unknown name") << true << true << "no such colour"
                                            << "pick"
                                            << "#ffffff" << true << "#0a0bcd";
    QTest::newRow("picker cancelled") << true << true << "#ABC"
                                      << "pick-cancel"
                                      << "#aabbcc" << true << "#ABC";
}

void TestDialogs::color_kept_unless_picked_or_reset()
{
    QFETCH(bool, editing);
    QFETCH(bool, has_stored);
    QFETCH(QString, stored);
    QFETCH(QString, action);
    QFETCH(QString, picker_start);
    QFETCH(bool, has_result);
    QFETCH(QString, result);

    Link link = stored_link();
    link.color = has_stored ? std::optional<QString>(stored) : std::nullopt;
    LinkDialog dlg(nullptr, editing ? std::optional<Link>(link) : std::nullopt);
    dlg.show();

    auto check_look = [&](const std::optional<QString> &color) {
        if (color && !color->isEmpty()) {
            QCOMPARE(dlg.color_btn->styleSheet(), COLOR_LOOK.arg(*color));
            QCOMPARE(dlg.color_hint->text(), QStringLiteral("Selected color: ") + *color);
        } else {
            QCOMPARE(dlg.color_btn->styleSheet(), NO_COLOR_LOOK);
            QCOMPARE(dlg.color_hint->text(), QStringLiteral("No color: white with black border"));
        }
    };
    check_look(link.color && editing ? link.color : std::nullopt);

    if (action == QLatin1String("reset")) {
        dlg.reset_btn->click();
    } else if (action.startsWith(QLatin1String("pick"))) {
        QString title, start;
        bool picker_seen = false;
        const bool accept = action == QLatin1String("pick");
        when_modal([&](QWidget *w) {
            auto picker = qobject_cast<QColorDialog *>(w);
            if (!picker) {
                w->close();
                return;
            }
            picker_seen = true;
            title = picker->windowTitle();
            start = picker->currentColor().name();
            if (accept) {
                // Entered in upper case; the result is still lower-case hex.
                picker->setCurrentColor(QColor(QStringLiteral("#0A0BCD")));
                picker->accept();
            } else {
                picker->reject();
            }
        });
        dlg.color_btn->click();
        QVERIFY(picker_seen);
        QCOMPARE(title, QStringLiteral("Choose a color"));
        QCOMPARE(start, picker_start);
    }

    dlg.title_edit->setText(QStringLiteral("T"));
    dlg.url_edit->setText(QStringLiteral("https://x.test"));
    dlg.save_btn->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const std::optional<QString> got = dlg.get_values().color;
    QCOMPARE(got.has_value(), has_result);
    if (has_result) {
        QCOMPARE(*got, result);
        QVERIFY(!got->isNull());
    }
    check_look(got);
}

void TestDialogs::category_dialog_titles_and_selection()
{
    CategoryDialog rename(nullptr, QStringLiteral("Work"));
    QCOMPARE(rename.windowTitle(), QStringLiteral("Rename Folder"));
    QCOMPARE(rename.name_edit->text(), QStringLiteral("Work"));
    QCOMPARE(rename.name_edit->selectedText(), QStringLiteral("Work"));

    // An empty current name is still a rename.
    CategoryDialog rename_empty(nullptr, QString(""));
    QCOMPARE(rename_empty.windowTitle(), QStringLiteral("Rename Folder"));
    QVERIFY(rename_empty.name_edit->text().isEmpty());

    CategoryDialog fresh;
    QCOMPARE(fresh.windowTitle(), QStringLiteral("New Folder"));
    QVERIFY(fresh.name_edit->text().isEmpty());
    QCOMPARE(fresh.name_edit->placeholderText(), QStringLiteral("e.g. Example"));
}

void TestDialogs::category_name_blank_and_trimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");

    QTest::newRow("blanks only") << " \t " << false << QString();
    QTest::newRow("empty") << "" << false << QString();
    QTest::newRow("trimmed") << "  My  Folder " << true << "My  Folder";
}

void TestDialogs::category_name_blank_and_trimmed()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, name);

    CategoryDialog dlg;
    dlg.show();
    dlg.name_edit->setText(typed);
    QString seen_title, seen_text;
    if (!accepted)
        answer_next_box(QMessageBox::Ok, &seen_title, &seen_text);
    dlg.save_btn->click();

    if (accepted) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.get_name(), name);
    } else {
        QCOMPARE(seen_title, QStringLiteral("Missing name"));
        QCOMPARE(seen_text, QStringLiteral("Please enter a name for the folder."));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
}

void TestDialogs::tab_walks_every_field_to_save()
{
    LinkDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.title_edit->setFocus();

    // Tab from the title reaches Save, through the description, typing nothing.
    const QList<QWidget *> chain{dialog.url_edit,  dialog.desc_edit,  dialog.color_btn,
                                 dialog.reset_btn, dialog.cancel_btn, dialog.save_btn};
    for (QWidget *next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QVERIFY(dialog.desc_edit->toPlainText().isEmpty());

    // Back-tab leaves the description the other way.
    dialog.desc_edit->setFocus();
    QTest::keyClick(dialog.desc_edit, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), dialog.url_edit);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"

void TestDialogs::enter_saves_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("saved");

    QTest::newRow("folder name") << "name" << 0 << true;
    QTest::newRow("link title") << "title" << 0 << true;
    QTest::newRow("link URL") << "url" << 0 << true;
    QTest::newRow("description: a new line") << "description" << 0 << false;
    QTest::newRow("description: Ctrl+Enter") << "description" << int(Qt::ControlModifier) << true;
}

void TestDialogs::enter_saves()
{
    QFETCH(QString, field);
    QFETCH(int, modifiers);
    QFETCH(bool, saved);

    if (field == QLatin1String("name")) {
        CategoryDialog folder;
        folder.show();
        QVERIFY(QTest::qWaitForWindowActive(&folder));
        QTest::keyClicks(folder.name_edit, QStringLiteral("Work"));
        QTest::keyClick(folder.name_edit, Qt::Key_Return);
        QCOMPARE(folder.result(), int(QDialog::Accepted));
        QCOMPARE(folder.get_name(), QStringLiteral("Work"));
        return;
    }
    LinkDialog link;
    link.show();
    QVERIFY(QTest::qWaitForWindowActive(&link));
    link.title_edit->setText(QStringLiteral("Debian"));
    link.url_edit->setText(QStringLiteral("debian.org"));
    link.desc_edit->setPlainText(QStringLiteral("note"));
    QWidget *target = field == QLatin1String("title") ? static_cast<QWidget *>(link.title_edit)
                      : field == QLatin1String("url") ? static_cast<QWidget *>(link.url_edit)
                                                      : static_cast<QWidget *>(link.desc_edit);
    target->setFocus();
    link.desc_edit->moveCursor(QTextCursor::End);
    QTest::keyClick(target, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(link.result() == QDialog::Accepted, saved);
    QCOMPARE(link.isVisible(), !saved);
    if (saved)
        QCOMPARE(link.get_values().url, QStringLiteral("https://debian.org"));
    else
        QCOMPARE(link.desc_edit->toPlainText(), QStringLiteral("note\n"));
}
