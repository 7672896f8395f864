#include "support/modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace testing_support {

void when_modal(std::function<void(QWidget *)> fn, int timeout_ms)
{
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, fn, timeout_ms] {
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
            return;
        }
        if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void answer_next_box(int standard_button, QString *seen_title, QString *seen_text)
{
    when_modal([=](QWidget *w) {
        auto box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            if (auto d = qobject_cast<QDialog *>(w))
                d->reject();
            return;
        }
        if (seen_title)
            *seen_title = box->windowTitle();
        if (seen_text)
            *seen_text = box->text();
        if (auto b = box->button(QMessageBox::StandardButton(standard_button)))
            b->click();
        else
            box->reject();
    });
}

void close_next_modal_rejected()
{
    when_modal([](QWidget *w) {
        if (auto menu = qobject_cast<QMenu *>(w))
            menu->close();
        else if (auto d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    });
}

void choose_next_menu_entry(const QString &text, QStringList *seen_entries)
{
    when_modal([=](QWidget *w) {
        auto menu = qobject_cast<QMenu *>(w);
        if (!menu) {
            w->close();
            return;
        }
        QAction *hit = nullptr;
        for (QAction *a : menu->actions()) {
            if (seen_entries)
                seen_entries->append(a->isSeparator() ? QStringLiteral("---") : a->text());
            if (!hit && a->text() == text)
                hit = a;
        }
        if (hit) {
            // Through the keyboard, so exec() returns the chosen action.
            menu->setActiveAction(hit);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
}

} // namespace testing_support
