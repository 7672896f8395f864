/*
 * Lower-cases a QString while applying the context rule for Greek capital sigma. Text without
 * capital sigma goes straight to QString::toLower. Otherwise the text is converted to UTF-32, and
 * the runs between sigmas are lower-cased one at a time. Each sigma becomes final or small
 * depending on ends_word. That check looks past case-ignorable characters on both sides and tests
 * the neighbours with is_cased.
 */
#include "text_case.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace orvane {

namespace {

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

// Other_Lowercase and Other_Uppercase outside the letter categories Lu, Ll
// and Lt: with those they make up the Cased property.
constexpr std::pair<char32_t, char32_t> OTHER_CASED[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},
    {0x02E0, 0x02E4},   {0x0345, 0x0345},   {0x037A, 0x037A},   {0x10FC, 0x10FC},
    {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},   {0x2071, 0x2071},
    {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},   {0x24B6, 0x24E9},
    {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F8, 0xA7F9},
    {0xAB5C, 0xAB5F},   {0x10780, 0x10780}, {0x10783, 0x10785}, {0x10787, 0x107B0},
    {0x107B2, 0x107BA}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}};

bool is_cased(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
        return true;
    default:
        break;
    }
    // OTHER_CASED is sorted by start and its ranges do not overlap, so the range before the first
    // one starting above c is the only one that can hold c. For example, 0x02B5 finds {0x02C0,
    // 0x02C1}, steps back to {0x02B0, 0x02B8}, and passes since 0x02B5 <= 0x02B8.
    const auto it = std::upper_bound(std::begin(OTHER_CASED), std::end(OTHER_CASED), c,
                                     [](char32_t v, const auto &range) { return v < range.first; });
    return it != std::begin(OTHER_CASED) && c <= std::prev(it)->second;
}

// Case_Ignorable: marks, format characters, modifiers, and the word-inner
// punctuation of the word-break rules (apostrophes, points, colons).
bool is_case_ignorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// A cased letter before the sigma, and none after it, case-ignorables skipped.
bool ends_word(const std::u32string &text, qsizetype at)
{
    // For "ΑΣ" with at = 1, before lands on the cased Α and after reaches the end, so the result
    // is true. A lone "Σ" has no cased letter before it and gives false.
    qsizetype before = at - 1;
    while (before >= 0 && is_case_ignorable(text[std::size_t(before)]))
        --before;
    if (before < 0 || !is_cased(text[std::size_t(before)]))
        return false;
    qsizetype after = at + 1;
    const qsizetype size = qsizetype(text.size());
    while (after < size && is_case_ignorable(text[std::size_t(after)]))
        ++after;
    return after == size || !is_cased(text[std::size_t(after)]);
}

} // namespace

QString lower_full(const QString &text)
{
    // Capital sigma lies in the BMP, so a single UTF-16 unit is enough to find it.
    if (!text.contains(QChar(char16_t(CAPITAL_SIGMA))))
        return text.toLower();
    // Indices here count code points, so a surrogate pair is one character when ends_word looks at
    // neighbours.
    const std::u32string chars = text.toStdU32String();
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < qsizetype(chars.size()); ++i) {
        if (chars[std::size_t(i)] != CAPITAL_SIGMA)
            continue;
        // Every other mapping stands alone, so the runs between sigmas are
        // lower-cased as they are.
        out += QString::fromUcs4(chars.data() + start, i - start).toLower();
        // The replacement is always one BMP unit, just like the capital it replaces.
        out += QChar(char16_t(ends_word(chars, i) ? FINAL_SIGMA : SMALL_SIGMA));
        start = i + 1;
    }
    // The tail after the last sigma; it is empty when the text ends in a sigma.
    out += QString::fromUcs4(chars.data() + start, qsizetype(chars.size()) - start).toLower();
    return out;
}

} // namespace orvane
