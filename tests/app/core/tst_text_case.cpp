/*
 * Checks two lowercasing entry points against one table of inputs whose expected results follow
 * Python's rules. `lower_full` returns a new string, and `lower_into` writes into a string the
 * caller owns. The rows cover Greek final sigma, mappings that make the text longer, and the edges
 * of the ASCII blocks. A second test only asks that both entry points agree on text that holds
 * lone surrogates.
 */
#include "core/text_case.h"

#include <QTest>

using namespace orvane;

class TestTextCase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lower_full_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Expected values as Python's str.lower() gives them.
        const auto row = [](const char *name, const char *text, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        row("ASCII", "Hello WORLD", "hello world");
        // The last Σ ends a word after a letter and so becomes ς, while the first is followed by a
        // letter and stays σ.
        row("word ending in sigma", "ΣΑΣ", "σας");
        row("sigma alone", "Σ", "σ");
        row("sigma starting a word", "ΣΑ", "σα");
        row("two words", "ΌΣΟΣ ΣΑΣ", "όσος σας");
        row("point then letter continues the word", "ΑΣ.com", "ασ.com");
        row("point at the end", "ΑΣ.", "ας.");
        row("apostrophe inside a word", "ΑΣ'Α", "ασ'α");
        // The combining mark after the sigma is passed over when looking ahead, so the sigma still
        // counts as final.
        row("combining accent after the sigma", "ΑΣ\u0301", "ας\u0301");
        row("modifier letter before the sigma", "a\u02b0Σ", "a\u02b0ς");
        row("after a digit", "1Σ", "1σ");
        // U+10400 is a surrogate pair that lowercases to U+10428 and counts as the letter before
        // the sigma.
        row("letter beyond the BMP", "\U00010400Σ", "\U00010428ς");
        // İ maps to two code units, i and U+0307, so the result is one unit longer than the input.
        row("full mapping of dotted capital I", "İstanbul", "i\u0307stanbul");
        // Plain ASCII goes eight units at a time: beyond it at each place.
        row("ASCII, one block and more", "ABCDEFGHIjklmnopQRS@[`{", "abcdefghijklmnopqrs@[`{");
        row("beyond ASCII at the end of a block", "ABCDEFGÉ", "abcdefgé");
        row("beyond ASCII after a block", "ABCDEFGHÉ", "abcdefghé");
        row("sigma after two blocks", "ABCDEFGHIJKLMNOPΣ", "abcdefghijklmnopς");
        row("letter beyond the BMP, no sigma", "Ab\U00010400", "ab\U00010428");
    }
    void lower_full()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orvane::lower_full(text), expected);
        // Prefilling with unrelated text shows that `lower_into` replaces the whole content rather
        // than appending to it.
        QString into = QStringLiteral("left over from an earlier text");
        lower_into(text, into);
        QCOMPARE(into, expected);
    }
    // Whatever QString::toLower makes of a broken text, both give the same.
    void lone_surrogates_as_lower_full()
    {
        for (const QString &text : {QStringLiteral("AB%1C").arg(QChar(0xD800)),
                                    QStringLiteral("ab%1c").arg(QChar(0xDC00)),
                                    QStringLiteral("ABCDEFGHÉ%1").arg(QChar(0xD800))}) {
            QString into;
            lower_into(text, into);
            QCOMPARE(into, orvane::lower_full(text));
        }
    }
};

QTEST_GUILESS_MAIN(TestTextCase)
#include "tst_text_case.moc"
