#pragma once

// Drives modal dialogs, message boxes and menus from a test: the callback runs
// on the next modal widget or popup that shows up, from inside its own event
// loop, so the production code path stays exactly as users run it.

#include <QString>
#include <functional>

class QWidget;
class QMessageBox;

namespace testing_support {

// Calls fn(widget) once on the next active modal widget (or popup menu) that
// is not `ignore`; gives up silently after timeout_ms.
void when_modal(std::function<void(QWidget *)> fn, int timeout_ms = 5000);

// Common answers.
void answer_next_box(int standard_button, QString *seen_title = nullptr,
                     QString *seen_text = nullptr);
void close_next_modal_rejected();
void choose_next_menu_entry(const QString &text, QStringList *seen_entries = nullptr);

} // namespace testing_support
