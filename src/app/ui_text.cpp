#include "ui_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QPointer>

namespace orvane {

void show_shortcut(QAction *action, const QKeySequence &keys)
{
    action->setShortcut(keys);
    // Some desktops hide shortcuts in context menus by default.
    action->setShortcutVisibleInContextMenu(true);
}

QString escape(const QString &text)
{
    QString out = text.isNull() ? QString(QLatin1String("")) : text;
    // The ampersand goes first so the entities added below stay intact.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString tooltip(const QStringList &lines)
{
    QStringList escaped;
    escaped.reserve(lines.size());
    for (const QString &line : lines)
        escaped.append(escape(line));
    // pre keeps runs of blanks and stops Qt from wrapping a line.
    return QLatin1String("<div style=\"white-space:pre\">") + escaped.join(QLatin1String("<br>")) +
           QLatin1String("</div>");
}

QMessageBox *_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                  const QString &text, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setStandardButtons(buttons);
    return box;
}

namespace {

// Runs the box modally and returns the button that ended it. The box may be
// destroyed with its parent while its loop runs, hence the guard.
QMessageBox::StandardButton run(QMessageBox *box)
{
    QPointer<QMessageBox> guard(box);
    box->exec();
    if (!guard)
        return QMessageBox::NoButton;
    const QMessageBox::StandardButton answer = guard->standardButton(guard->clickedButton());
    delete guard.data();
    return answer;
}

} // namespace

void warn(QWidget *parent, const QString &title, const QString &text)
{
    run(_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok));
}

void info(QWidget *parent, const QString &title, const QString &text)
{
    run(_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok));
}

bool confirm(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox *box =
        _box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return run(box) == QMessageBox::Yes;
}

const QString MOVE_TO_TRASH = QStringLiteral("Move to Trash");

bool confirm(QWidget *parent, const QString &title, const QString &text, const QString &action,
             Undoable undoable)
{
    QMessageBox *box =
        _box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(action);
    box->button(QMessageBox::No)->setText(QStringLiteral("Cancel"));
    box->setDefaultButton(undoable == Undoable::yes ? QMessageBox::Yes : QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return run(box) == QMessageBox::Yes;
}

} // namespace orvane
