// Preloaded into the real program (LD_PRELOAD) by scripts/check-install.sh:
// checks that the fonts found draw every emoji of the window's titles and
// search box, presses the toolbar's Settings button, writes the About tab's
// text to $ORVANE_ABOUT_PROBE_OUT and quits. It reaches the program through
// its widgets only, so the program itself carries nothing for it.

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QGlyphRun>
#include <QMainWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr int GIVE_UP_MS = 20000;

// The text view on the tab titled "About" of a shown dialog, if any.
QTextEdit *about_text(QWidget *top)
{
    if (!qobject_cast<QDialog *>(top) || !top->isVisible())
        return nullptr;
    for (QTabWidget *tabs : top->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QLatin1String("About"))
                return tabs->widget(i)->findChild<QTextEdit *>();
        }
    }
    return nullptr;
}

void finish(int code, const char *why)
{
    std::fprintf(stderr, "about probe: %s\n", why);
    QCoreApplication::exit(code);
}

// The emoji of the title row, the search box and the page titles that no
// font found draws (glyph 0, the empty box), in the window's font with the
// fallbacks the program would use.
QString missing_glyphs(const QFont &font)
{
    QString missing;
    for (const char32_t emoji : {U'\U0001F517', U'\U0001F50D', U'\U0001F4C1', U'\U0001F5D1'}) {
        QTextLayout layout(QString::fromUcs4(&emoji, 1), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun &run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                drawn = drawn || glyph != 0;
        if (!drawn)
            missing += QStringLiteral(" U+%1").arg(quint32(emoji), 0, 16).toUpper();
    }
    return missing;
}

void start()
{
    const QByteArray out = qgetenv("ORVANE_ABOUT_PROBE_OUT");
    if (out.isEmpty())
        return;
    auto poll = new QTimer(QCoreApplication::instance());
    auto deadline = std::make_shared<QDeadlineTimer>(GIVE_UP_MS);
    auto pressed = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [=] {
        if (deadline->hasExpired())
            return finish(3, "no About tab in time");
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (QTextEdit *text = about_text(top)) {
                QFile file(QString::fromLocal8Bit(out));
                if (!file.open(QIODevice::WriteOnly) ||
                    file.write(text->toPlainText().toUtf8()) < 0)
                    return finish(4, "cannot write the output file");
                file.close();
                poll->stop();
                return finish(0, "About text written");
            }
            if (qobject_cast<QMessageBox *>(top) && top->isVisible())
                return finish(5, "a message box is open");
        }
        if (*pressed)
            return;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || qobject_cast<QDialog *>(top))
                continue;
            if (qobject_cast<QMainWindow *>(top)) {
                if (const QString missing = missing_glyphs(top->font()); !missing.isEmpty()) {
                    poll->stop();
                    return finish(6, qPrintable(QStringLiteral("no font draws") + missing));
                }
            }
            for (QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
                if (b->text() == QLatin1String("Settings") && b->isVisible()) {
                    *pressed = true;
                    // Queued: the dialog runs its own loop, in which this
                    // timer must keep firing.
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                    return;
                }
            }
        }
    });
    poll->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
