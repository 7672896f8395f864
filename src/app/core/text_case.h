#pragma once

// Lower-casing for comparisons, with the full Unicode mapping.

#include <QString>

namespace orvane {

// The full Unicode lower-case mapping of text, as Python's str.lower() gives
// it. QString::toLower maps each character on its own and so misses the one
// rule that depends on neighbours: a capital sigma that ends a word becomes
// the final sigma U+03C2, elsewhere U+03C3 ("ΣΑΣ" gives "σας"). QLocale's
// lower-casing has the rule only when Qt is built with ICU, and then follows
// the locale's own rules (Turkish dotless i), which a comparison must not.
QString lower_full(const QString &text);

// What makes two folder names the same name: trimmed, then lower_full.
QString folder_name_key(const QString &name);

// The same into out, whose buffer is reused: for lower-casing many texts one
// after the other without keeping them.
void lower_into(QStringView text, QString &out);

// The form a search compares: lower_full, then the compatibility
// decomposition (NFKD) with the marks of cased letters taken off ("Café"
// gives "cafe", "ﬁ" gives "fi"), and the final sigma as any other sigma.
// Scripts without case keep their marks: there they are letters of their
// own (Devanagari vowel signs, kana voicing). Reuses out's buffer.
void search_fold_into(QStringView text, QString &out);
QString search_fold(const QString &text);

} // namespace orvane
