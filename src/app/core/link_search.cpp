#include "core/link_search.h"

#include "core/text_case.h"
#include "core/text_hash.h"

#include <QStringMatcher>
#include <algorithm>

namespace orvane {

namespace {

// UTF-16 code units reordered so that comparing them compares code points:
// surrogates (characters above U+FFFF) go above the rest of the BMP.
inline char16_t code_point_rank(char16_t u)
{
    if (u < 0xD800)
        return u;
    return u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
}

bool code_point_less(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const auto [ma, mb] = std::mismatch(pa, pa + n, pb);
    if (ma == pa + n)
        return a.size() < b.size();
    return code_point_rank(*ma) < code_point_rank(*mb);
}

const QString &sort_text(const Link &link)
{
    return link.title.isEmpty() ? link.url : link.title;
}

} // namespace

void LinkSearch::order(const std::vector<Link> &links)
{
    // Keys side by side with their first four characters packed in code
    // point order: most comparisons end there without touching the texts.
    struct Keyed
    {
        quint64 prefix;
        int index;
    };
    const std::size_t n = links.size();
    // The lower-cased keys in one block rather than a text each: the block
    // goes back to the system once sorted, where many small texts would
    // stay with the allocator.
    std::vector<char16_t> text;
    std::vector<std::pair<std::size_t, qsizetype>> spans(n);
    std::vector<Keyed> keyed(n);
    key_hashes_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        key_hashes_[i] = text_hash(sort_text(links[i]));
        lower_into(sort_text(links[i]), scratch_);
        spans[i] = {text.size(), scratch_.size()};
        text.insert(text.end(), scratch_.utf16(), scratch_.utf16() + scratch_.size());
        quint64 prefix = 0;
        for (qsizetype c = 0; c < 4; ++c)
            prefix =
                (prefix << 16) | (c < scratch_.size() ? code_point_rank(scratch_.utf16()[c]) : 0);
        keyed[i] = {prefix, int(i)};
    }
    const auto key = [&](int index) {
        const auto &[at, size] = spans[std::size_t(index)];
        return QStringView(text.data() + at, size);
    };
    std::stable_sort(keyed.begin(), keyed.end(), [&key](const Keyed &a, const Keyed &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return code_point_less(key(a.index), key(b.index));
    });
    order_.resize(n);
    rank_.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        order_[r] = keyed[r].index;
        rank_[std::size_t(keyed[r].index)] = int(r);
    }
}

std::vector<int> LinkSearch::matches(const std::vector<Link> &links, const QString &query)
{
    const QString needle = search_fold(query);
    const QStringMatcher matcher(needle);
    const auto found = [&](const QString &text) {
        search_fold_into(text, scratch_);
        return matcher.indexIn(scratch_) >= 0;
    };
    // Each link's sort key is checked against the kept order while its
    // title is at hand anyway.
    bool order_holds = order_.size() == links.size();
    std::vector<int> hits;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link &l = links[i];
        if (order_holds && key_hashes_[i] != text_hash(sort_text(l)))
            order_holds = false;
        if (found(l.title) || found(l.description) || found(l.url))
            hits.push_back(int(i));
    }
    if (!order_holds)
        order(links);

    // A stable sort of the hits is their order in the sorted library: few
    // hits are sorted by rank, many are read off the full order.
    const std::size_t n = links.size();
    if (hits.size() < n / 16) {
        std::sort(hits.begin(), hits.end(),
                  [this](int a, int b) { return rank_[std::size_t(a)] < rank_[std::size_t(b)]; });
        return hits;
    }
    std::vector<char> hit(n, 0);
    for (int i : hits)
        hit[std::size_t(i)] = 1;
    std::vector<int> result;
    result.reserve(hits.size());
    for (int i : order_) {
        if (hit[std::size_t(i)])
            result.push_back(i);
    }
    return result;
}

} // namespace orvane
