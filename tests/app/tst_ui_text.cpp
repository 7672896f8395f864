/*
 * Checks the text helpers and message boxes the UI uses. escape turns markup characters into
 * entities, tooltip joins lines into one preformatted HTML block, and warn, info and confirm show
 * a modal QMessageBox with plain text. look_then registers a callback through when_modal that
 * records what the box showed into a Seen and then answers it. The callback must be set up before
 * the call that opens the box, since that call blocks until the box is answered.
 */
#include "support/modal.h"
#include "ui_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace orvane;
using testing_support::when_modal;

namespace {

// Chooses which of the three box helpers a row calls.
enum class Kind
{
    Warn,
    Info,
    Confirm
};

// What the box looked like while it was up.
struct Seen
{
    bool shown = false;
    // Compared with the widget passed to the helper.
    QWidget *parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // Read from the label that draws the text, so the plain format is checked where the text is
    // shown, not only as a box property.
    QString label_text;
    Qt::TextFormat label_format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box has no default button.
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Any modal that is not a QMessageBox is closed without recording, so a wrong dialog leaves shown
// false instead of blocking the test.
void look_then(Seen *seen, std::function<void(QMessageBox *)> answer)
{
    when_modal([seen, answer](QWidget *w) {
        auto box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            w->close();
            return;
        }
        seen->shown = true;
        seen->parent = box->parentWidget();
        seen->icon = box->icon();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        // If no child has this name, the label fields keep their defaults and the label
        // comparisons fail.
        if (auto label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen->label_text = label->text();
            seen->label_format = label->textFormat();
        }
        seen->buttons = box->standardButtons();
        if (box->defaultButton())
            seen->default_button = box->standardButton(box->defaultButton());
        answer(box);
    });
}

} // namespace

// Lets Kind serve as a QTest column type.
Q_DECLARE_METATYPE(Kind)

class TestUiText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void escape_data();
    void escape();
    void tooltip_data();
    void tooltip();
    void boxes_show_plain_text_data();
    void boxes_show_plain_text();
    void confirm_answers_data();
    void confirm_answers();
    void confirm_names_its_action_data();
    void confirm_names_its_action();
};

// Only &, < and > are replaced; quotes stay, an existing entity is escaped again, and a null
// string gives an empty string.
void TestUiText::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << QString() << "";
    QTest::newRow("ampersand") << "Tom & Jerry"
                               << "Tom &amp; Jerry";
    QTest::newRow("entity escaped again") << "&amp;"
                                          << "&amp;amp;";
    QTest::newRow("markup, quotes kept") << "<b>\"it's\"</b>"
                                         << "&lt;b&gt;\"it's\"&lt;/b&gt;";
}

void TestUiText::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString escaped = orvane::escape(text);
    QCOMPARE(escaped, expected);
    // The result must not be null, even for null input.
    QVERIFY(!escaped.isNull());
}

// Lines are joined with <br> inside a div styled white-space:pre, so runs of spaces survive and
// markup is escaped. No lines gives an empty div, and a null line counts as an empty one.
void TestUiText::tooltip_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");

    const QString open = "<div style=\"white-space:pre\">";
    QTest::newRow("no lines") << QStringList() << open + "</div>";
    QTest::newRow("one line") << QStringList{"GitHub"} << open + "GitHub</div>";
    QTest::newRow("blank middle line")
        << QStringList{"Title", "", "example.com"} << open + "Title<br><br>example.com</div>";
    QTest::newRow("null line is empty") << QStringList{QString(), "x"} << open + "<br>x</div>";
    QTest::newRow("blanks and markup as typed")
        << QStringList{"a   b", "x < y & <i>z</i>"}
        << open + "a   b<br>x &lt; y &amp; &lt;i&gt;z&lt;/i&gt;</div>";
}

void TestUiText::tooltip()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    const QString tip = orvane::tooltip(lines);
    QCOMPARE(tip, expected);
    // Qt must detect the tip as rich text, or it would show the tags literally.
    QVERIFY(Qt::mightBeRichText(tip));
    // Rendered, each line reads back exactly as given.
    QTextDocument doc;
    doc.setHtml(tip);
    QStringList shown;
    for (const QString &line : lines)
        shown << line;
    // Skipped for no lines, because splitting an empty plain text yields one empty string rather
    // than an empty list.
    if (!lines.isEmpty())
        QCOMPARE(doc.toPlainText().split(QLatin1Char('\n')), shown);
}

void TestUiText::boxes_show_plain_text_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");

    QTest::newRow("warn") << Kind::Warn << int(QMessageBox::Warning) << int(QMessageBox::Ok);
    QTest::newRow("info") << Kind::Info << int(QMessageBox::Information) << int(QMessageBox::Ok);
    QTest::newRow("confirm") << Kind::Confirm << int(QMessageBox::Question)
                             << int(QMessageBox::Yes | QMessageBox::No);
}

// Title and text carry markup, an entity, a newline and a backslash, and the box must show each of
// them as given.
void TestUiText::boxes_show_plain_text()
{
    QFETCH(Kind, kind);
    QFETCH(int, icon);
    QFETCH(int, buttons);

    QWidget parent;
    const QString title = "<b>Work & Play</b>";
    const QString text = "Delete \"<i>News</i>\" &amp; all?\n<br>C:\\path";
    Seen seen;
    // Clicks OK where there is one and otherwise No, so confirm is expected to return false.
    look_then(&seen, [](QMessageBox *box) {
        box->button(box->standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok
                                                                     : QMessageBox::No)
            ->click();
    });
    if (kind == Kind::Warn)
        warn(&parent, title, text);
    else if (kind == Kind::Info)
        info(&parent, title, text);
    else
        QVERIFY(!confirm(&parent, title, text));

    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, &parent);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(int(seen.buttons), buttons);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.label_text, text);
    QCOMPARE(seen.label_format, Qt::PlainText);
    if (kind == Kind::Confirm)
        QCOMPARE(seen.default_button, QMessageBox::No);
    // The box is gone once the call returns.
    QVERIFY(parent.findChildren<QMessageBox *>().isEmpty());
}

// Only Yes gives true. Escape, closing the window and Enter pressed at once give false, the last
// because No is the default button.
void TestUiText::confirm_answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("expected");

    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("close window") << "close" << false;
    QTest::newRow("enter at once") << "enter" << false;
}

void TestUiText::confirm_answers()
{
    QFETCH(QString, action);
    QFETCH(bool, expected);

    QWidget parent;
    Seen seen;
    look_then(&seen, [action](QMessageBox *box) {
        if (action == "yes")
            box->button(QMessageBox::Yes)->click();
        else if (action == "no")
            box->button(QMessageBox::No)->click();
        else if (action == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == "close")
            box->close();
        else
            QTest::keyClick(box, Qt::Key_Return);
    });
    const bool answer = confirm(&parent, "Delete Link", "Delete \"News\"?");
    QVERIFY(seen.shown);
    QCOMPARE(answer, expected);
}

void TestUiText::confirm_names_its_action_data()
{
    QTest::addColumn<bool>("undoable");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");

    // Enter at once takes the default: the action only where undo can take it back.
    QTest::newRow("undoable, Enter") << true << "enter" << true;
    QTest::newRow("undoable, Escape") << true << "escape" << false;
    QTest::newRow("final, Enter") << false << "enter" << false;
    // Clicks the action button, which is still reached as QMessageBox::Yes.
    QTest::newRow("final, the action") << false << "action" << true;
}

// When confirm gets an action name, the box shows that action and Cancel instead of Yes and No.
void TestUiText::confirm_names_its_action()
{
    QFETCH(bool, undoable);
    QFETCH(QString, key);
    QFETCH(bool, expected);

    QWidget parent;
    Seen seen;
    QStringList texts;
    look_then(&seen, [&](QMessageBox *box) {
        for (QAbstractButton *b : box->buttons())
            texts << b->text();
        if (key == "enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (key == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::Yes)->click();
    });
    const bool answer = confirm(&parent, "Delete Link", "Move 'News' to the Trash?", MOVE_TO_TRASH,
                                undoable ? Undoable::yes : Undoable::no);
    QCOMPARE(answer, expected);
    // Sorted because the order of the buttons depends on the platform.
    texts.sort();
    QCOMPARE(texts, (QStringList{"Cancel", "Move to Trash"}));
}

QTEST_MAIN(TestUiText)
#include "tst_ui_text.moc"
