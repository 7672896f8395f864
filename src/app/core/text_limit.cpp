/*
 * Caps titles, descriptions and addresses at MAX_TEXT_LENGTH UTF-16 units and builds the English
 * messages that report how many were cut or left out. cut_to_limit changes the text in place, and
 * the two note builders take their count from the caller and show the limit through
 * max_text_length_shown.
 */
#include "core/text_limit.h"

#include <QLocale>

namespace orvane {

bool cut_to_limit(QString &text)
{
    if (text.size() <= MAX_TEXT_LENGTH)
        return false;
    qsizetype keep = MAX_TEXT_LENGTH;
    // When the cut would fall between the two units of a surrogate pair (a high surrogate at index
    // 65535, a low one at 65536), the whole pair is dropped, so the result has 65535 units. The
    // check reads index keep safely, because the size is already known to be above the limit.
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
    // Frees the capacity the long text held, since the cut text may be kept for the rest of the
    // run.
    text.squeeze();
    return true;
}

QString max_text_length_shown()
{
    // The program speaks English; "65,536" reads better than "65536".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(MAX_TEXT_LENGTH));
}

QString texts_cut_note(int count)
{
    return count == 1 ? QStringLiteral("1 title or description was longer than %1 characters and "
                                       "was cut.")
                            .arg(max_text_length_shown())
                      : QStringLiteral("%1 titles or descriptions were longer than %2 characters "
                                       "and were cut.")
                            .arg(count)
                            .arg(max_text_length_shown());
}

QString addresses_too_long_note(int count)
{
    return count == 1 ? QStringLiteral("1 link was left out: its address is longer than %1 "
                                       "characters.")
                            .arg(max_text_length_shown())
                      : QStringLiteral("%1 links were left out: their addresses are longer than "
                                       "%2 characters.")
                            .arg(count)
                            .arg(max_text_length_shown());
}

} // namespace orvane
