#include "core/text_case.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    if (!text.contains(QChar(char16_t(CAPITAL_SIGMA))))
        return text.toLower();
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
        out += QChar(char16_t(ends_word(chars, i) ? FINAL_SIGMA : SMALL_SIGMA));
        start = i + 1;
    }
    out += QString::fromUcs4(chars.data() + start, qsizetype(chars.size()) - start).toLower();
    return out;
}

namespace {

// Plain ASCII lower-cased eight units at a time; false, with nothing
// promised of out, at the first unit beyond ASCII.
bool lower_ascii(const char16_t *u, qsizetype n, char16_t *o)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i before_a = _mm_set1_epi16(u'A' - 1);
    const __m128i after_z = _mm_set1_epi16(u'Z' + 1);
    const __m128i to_lower = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF)
            return false;
        // Within ASCII the signed compares are plain ones.
        const __m128i capital =
            _mm_and_si128(_mm_cmpgt_epi16(v, before_a), _mm_cmplt_epi16(v, after_z));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i),
                         _mm_add_epi16(v, _mm_and_si128(capital, to_lower)));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = u[i];
        if (c >= 0x80)
            return false;
        o[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return true;
}

} // namespace

void lower_into(QStringView text, QString &out)
{
    const auto *u = text.utf16();
    const qsizetype n = text.size();
    out.resize(n);
    if (lower_ascii(u, n, reinterpret_cast<char16_t *>(out.data())))
        return;
    // Capital I with dot above lower-cases to two characters, and a capital
    // sigma by its neighbours: those texts take the full way.
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] == 0x0130 || u[i] == 0x03A3) {
            out = lower_full(text.toString());
            return;
        }
    }
    // Every other character lower-cases on its own to one of the same
    // length, as QString::toLower maps it.
    out.resize(n);
    auto *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            o[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, u[i + 1]));
            o[i] = QChar::highSurrogate(lower);
            o[i + 1] = QChar::lowSurrogate(lower);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A broken pair: as QString::toLower has it.
            out = lower_full(text.toString());
            return;
        } else {
            o[i] = char16_t(QChar::toLower(char32_t(c)));
        }
    }
}

namespace {

// Whether the lower-cased text holds anything the fold changes: a character
// with a decomposition, a mark, or a final sigma.
bool needs_folding(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.utf16()[i];
        if (c < 0xA0)
            continue;
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.utf16()[i + 1]))
            code = QChar::surrogateToUcs4(c, text.utf16()[++i]);
        if (code == FINAL_SIGMA || QChar::decompositionTag(code) != QChar::NoDecomposition)
            return true;
        switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool is_mark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

void search_fold_into(QStringView text, QString &out)
{
    lower_into(text, out);
    if (!needs_folding(out))
        return;
    const std::u32string chars = out.normalized(QString::NormalizationForm_KD).toStdU32String();
    std::u32string kept;
    kept.reserve(chars.size());
    // Marks go when the letter they sit on is cased, however many are stacked.
    bool on_cased = false;
    for (const char32_t c : chars) {
        if (is_mark(c)) {
            if (!on_cased)
                kept.push_back(c);
            continue;
        }
        on_cased = is_cased(c);
        kept.push_back(c == FINAL_SIGMA ? SMALL_SIGMA : c);
    }
    out = QString::fromStdU32String(kept);
}

QString search_fold(const QString &text)
{
    QString out;
    search_fold_into(text, out);
    return out;
}

QString folder_name_key(const QString &name)
{
    return lower_full(name.trimmed());
}

} // namespace orvane
