#pragma once

// The one form of the main window's message boxes and of link tooltips.
// Message boxes always show plain text.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class QAction;
class QKeySequence;

namespace orvane {

// Shows the key that does the same as a context-menu entry beside it.
void show_shortcut(QAction *action, const QKeySequence &keys);

QString escape(const QString &text);
// Rich text for setToolTip from escaped lines; a null line counts as empty.
QString tooltip(const QStringList &lines);

QMessageBox *_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                  const QString &text, QMessageBox::StandardButtons buttons);
void warn(QWidget *parent, const QString &title, const QString &text);
void info(QWidget *parent, const QString &title, const QString &text);
// True only when the user answered Yes; No is the default.
bool confirm(QWidget *parent, const QString &title, const QString &text);

enum class Undoable
{
    no, // Cancel is the default: Enter at once changes nothing
    yes // the action is the default: undo takes it back
};
// The question with its action named on the button ("Move to Trash") beside
// "Cancel"; true only for the action.
bool confirm(QWidget *parent, const QString &title, const QString &text, const QString &action,
             Undoable undoable);
extern const QString MOVE_TO_TRASH; // "Move to Trash"

} // namespace orvane
