#include "core/quick_launch.h"

#include <QChar>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr double HALF_LIFE_DAYS = 30.0;
constexpr double MS_PER_DAY = 86400000.0;

// A character's class: a case-folded ASCII letter or digit its own, other
// ASCII shared by a few, everything else one.
inline int char_class(char16_t u)
{
    if (u >= 128) {
        const char16_t folded = QChar(u).toCaseFolded().unicode();
        if (folded >= 128)
            return 63;
        u = folded;
    }
    if (u >= 'A' && u <= 'Z')
        u = char16_t(u - 'A' + 'a');
    if (u >= 'a' && u <= 'z')
        return u - 'a';
    if (u >= '0' && u <= '9')
        return 26 + (u - '0');
    return 36 + u % 27;
}

quint64 mask_of(QStringView text)
{
    quint64 mask = 0;
    for (const QChar c : text)
        mask |= quint64(1) << char_class(c.unicode());
    return mask;
}

inline bool word_char(QChar c)
{
    return c.isLetterOrNumber();
}

// The classes of the characters that start a word of the title or the host.
quint64 start_mask_of(QStringView title, QStringView host)
{
    quint64 mask = 0;
    for (qsizetype i = 0; i < title.size(); ++i)
        if (i == 0 || !word_char(title[i - 1]))
            mask |= quint64(1) << char_class(title[i].unicode());
    for (qsizetype i = 0; i < host.size(); ++i)
        if (i == 0 || host[i - 1] == u'.' || host[i - 1] == u'-')
            mask |= quint64(1) << char_class(host[i].unicode());
    return mask;
}

// How `word` is found at a word's start in a title or host: 3 whole, 2 as
// the word's beginning, 0 not there. Only word starts are tried, which is
// what most keys of a query need.
int found_in(QStringView text, QStringView word, bool host)
{
    int best = 0;
    const qsizetype last = text.size() - word.size();
    for (qsizetype at = 0; at <= last; ++at) {
        const bool starts = at == 0 || (host ? (text[at - 1] == u'.' || text[at - 1] == u'-')
                                             : !word_char(text[at - 1]));
        if (!starts || text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype end = at + word.size();
        if (end == text.size() || !word_char(text[end]))
            return 3;
        best = 2;
    }
    return best;
}

// How each word is found in the title and host (see found_in).
void title_host_tiers(const Link &link, const std::vector<QStringView> &words,
                      std::vector<int> &tiers)
{
    const QStringView host = address_host(link.url);
    tiers.resize(words.size());
    for (std::size_t w = 0; w < words.size(); ++w)
        tiers[w] = std::max(found_in(link.title, words[w], false), found_in(host, words[w], true));
}

// The score those tiers allow at most: a word not at a word's start counts 1.
int bound_of(const std::vector<int> &tiers)
{
    int total = 0;
    for (const int t : tiers)
        total += t >= 2 ? t : 1;
    return total;
}

// The exact score; 0 when a word is missing everywhere.
int finish_score(const Link &link, const std::vector<QStringView> &words,
                 const std::vector<int> &tiers)
{
    int total = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        int t = tiers[w];
        if (t == 0 && (link.title.contains(words[w], Qt::CaseInsensitive) ||
                       link.url.contains(words[w], Qt::CaseInsensitive) ||
                       link.description.contains(words[w], Qt::CaseInsensitive)))
            t = 1;
        if (t == 0)
            return 0;
        total += t;
    }
    return total;
}

double use_of(const Link &link, qint64 now_ms)
{
    if (link.open_count <= 0)
        return 0.0;
    const double age_days = std::max<qint64>(0, now_ms - link.last_opened) / MS_PER_DAY;
    return double(link.open_count) * std::exp2(-age_days / HALF_LIFE_DAYS);
}

} // namespace

QStringView address_host(QStringView url)
{
    qsizetype start = url.indexOf(QLatin1String("//"));
    start = start < 0 ? 0 : start + 2;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u':' && url[end] != u'?' &&
           url[end] != u'#')
        ++end;
    return url.mid(start, end - start);
}

void QuickLaunch::reset()
{
    // Given back, not kept: the launcher is open for moments.
    std::vector<quint64>().swap(masks_);
    std::vector<quint64>().swap(start_masks_);
    std::vector<int>().swap(last_matches_);
    last_query_.clear();
    have_last_ = false;
}

void QuickLaunch::index(const std::vector<Link> &links)
{
    masks_.resize(links.size());
    start_masks_.resize(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        masks_[i] = mask_of(links[i].title) | mask_of(links[i].url) | mask_of(links[i].description);
        start_masks_[i] = start_mask_of(links[i].title, address_host(links[i].url));
    }
}

std::vector<int> QuickLaunch::best(const std::vector<Link> &links, const QString &query, int limit,
                                   qint64 now_ms)
{
    if (masks_.size() != links.size()) {
        reset();
        index(links);
    }
    const QString simple = query.simplified();
    const QStringList parts = simple.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::vector<QStringView> words(parts.begin(), parts.end());
    const std::size_t keep = std::size_t(std::max(0, limit));

    // The links holding every character of the query. A key that only adds
    // to the last query can only narrow them.
    const quint64 need = mask_of(simple) & ~(quint64(1) << char_class(u' '));
    const bool narrow =
        have_last_ && !words.empty() && !last_query_.isEmpty() && simple.startsWith(last_query_);
    std::vector<int> candidates;
    const auto consider = [&](int i) {
        if ((masks_[std::size_t(i)] & need) == need &&
            (!words.empty() || links[std::size_t(i)].open_count > 0))
            candidates.push_back(i);
    };
    if (narrow) {
        for (const int i : last_matches_)
            consider(i);
    } else {
        for (int i = 0; i < int(links.size()); ++i)
            consider(i);
    }
    last_query_ = simple;
    last_matches_ = candidates;
    have_last_ = true;

    struct Scored
    {
        int index;
        int score;
        double use;
        qint64 last;
    };
    const auto better = [](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.use != b.use)
            return a.use > b.use;
        if (a.last != b.last)
            return a.last > b.last;
        return a.index < b.index;
    };
    // The best so far, the worst of them on top.
    std::vector<Scored> top;
    const auto offer = [&](const Scored &s) {
        if (top.size() < keep) {
            top.push_back(s);
            std::push_heap(top.begin(), top.end(), better);
        } else if (keep > 0 && better(s, top.front())) {
            std::pop_heap(top.begin(), top.end(), better);
            top.back() = s;
            std::push_heap(top.begin(), top.end(), better);
        }
    };
    const auto full = [&] { return keep == 0 || top.size() == keep; };

    if (words.empty()) {
        for (const int i : candidates) {
            const Link &link = links[std::size_t(i)];
            offer({i, 1, use_of(link, now_ms), link.last_opened});
        }
    } else {
        // What each link could score at most, from the characters that start
        // its words: the links go from the highest bound down, and stop once
        // no bound left can reach the best ones.
        const int max_bound = 3 * int(words.size());
        std::vector<quint64> firsts(words.size());
        for (std::size_t w = 0; w < words.size(); ++w)
            firsts[w] = quint64(1) << char_class(words[w].front().unicode());
        std::vector<std::vector<int>> by_bound(std::size_t(max_bound) + 1);
        for (const int i : candidates) {
            int bound = 0;
            for (const quint64 first : firsts)
                bound += (start_masks_[std::size_t(i)] & first) ? 3 : 1;
            by_bound[std::size_t(bound)].push_back(i);
        }
        std::vector<int> tiers;
        for (int bound = max_bound; bound >= 1; --bound) {
            if (full() && (keep == 0 || top.front().score > bound))
                break;
            for (const int i : by_bound[std::size_t(bound)]) {
                const Link &link = links[std::size_t(i)];
                const bool used = link.open_count > 0 || link.last_opened > 0;
                // Links never opened come in library order: once the best
                // are full at this bound, a later one can only tie and lose.
                if (!used && full()) {
                    const Scored &worst = top.front();
                    if (worst.score > bound ||
                        (worst.score == bound &&
                         (worst.use > 0.0 || worst.last > 0 || worst.index < i)))
                        continue;
                }
                title_host_tiers(link, words, tiers);
                if (full() && bound_of(tiers) < top.front().score)
                    continue;
                const int score = finish_score(link, words, tiers);
                if (score > 0)
                    offer({i, score, use_of(link, now_ms), link.last_opened});
            }
        }
    }
    std::sort(top.begin(), top.end(), better);
    std::vector<int> out;
    out.reserve(top.size());
    for (const Scored &s : top)
        out.push_back(s.index);
    return out;
}

} // namespace orvane
