#pragma once

// How long a title, description or address may be, wherever one comes in
// (the link dialog, a drop, an import, a merge of another machine's file).
// A text far longer than anyone types makes tiles, tooltips and searches
// crawl and can hide a whole folder; no real page needs more.

#include <QString>

namespace orvane {

constexpr qsizetype MAX_TEXT_LENGTH = 65536; // in UTF-16 units, as QString counts

// Cuts `text` to MAX_TEXT_LENGTH without splitting a character made of two
// units; true when something was cut.
bool cut_to_limit(QString &text);

// "65,536", as messages show the limit.
QString max_text_length_shown();
// "1 title or description was longer than 65,536 characters and was cut."
QString texts_cut_note(int count);
// "1 link was left out: its address is longer than 65,536 characters."
QString addresses_too_long_note(int count);

} // namespace orvane
