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

// How `word` is found in a title or host: 3 whole at a word's start, 2 at a
// word's start, 1 elsewhere, 0 not at all.
int found_in(QStringView text, QStringView word, bool host)
{
    int best = 0;
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const bool starts = at == 0 || (host ? (text[at - 1] == u'.' || text[at - 1] == u'-')
                                             : !word_char(text[at - 1]));
        if (!starts) {
            best = std::max(best, 1);
            continue;
        }
        const qsizetype end = at + word.size();
        if (end == text.size() || !word_char(text[end]))
            return 3;
        best = 2;
    }
    return best;
}

// A link's score for the words; 0 when one is missing.
int score(const Link &link, const std::vector<QStringView> &words)
{
    const QStringView host = address_host(link.url);
    int total = 0;
    for (const QStringView word : words) {
        int s = std::max(found_in(link.title, word, false), found_in(host, word, true));
        if (s < 2 && (s == 1 || link.url.contains(word, Qt::CaseInsensitive) ||
                      link.description.contains(word, Qt::CaseInsensitive)))
            s = 1;
        if (s == 0)
            return 0;
        total += s;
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
    masks_.clear();
    last_matches_.clear();
    last_query_.clear();
    have_last_ = false;
}

void QuickLaunch::index(const std::vector<Link> &links)
{
    masks_.resize(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        masks_[i] = mask_of(links[i].title) | mask_of(links[i].url) | mask_of(links[i].description);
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
    std::vector<QStringView> words(parts.begin(), parts.end());

    struct Scored
    {
        int index;
        int score;
        double use;
    };
    std::vector<Scored> found;
    const auto consider = [&](int i, quint64 need) {
        if ((masks_[std::size_t(i)] & need) != need)
            return;
        const Link &link = links[std::size_t(i)];
        const int s = words.empty() ? (link.open_count > 0 ? 1 : 0) : score(link, words);
        if (s > 0)
            found.push_back({i, s, use_of(link, now_ms)});
    };
    const quint64 need = mask_of(simple) & ~(quint64(1) << char_class(u' '));
    // A key that only adds to the last query can only narrow what it found.
    if (have_last_ && !words.empty() && simple.startsWith(last_query_) && !last_query_.isEmpty()) {
        for (const int i : last_matches_)
            consider(i, need);
    } else {
        for (int i = 0; i < int(links.size()); ++i)
            consider(i, need);
    }
    last_query_ = simple;
    last_matches_.resize(found.size());
    for (std::size_t k = 0; k < found.size(); ++k)
        last_matches_[k] = found[k].index;
    have_last_ = true;

    const auto better = [&links](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.use != b.use)
            return a.use > b.use;
        const qint64 la = links[std::size_t(a.index)].last_opened;
        const qint64 lb = links[std::size_t(b.index)].last_opened;
        if (la != lb)
            return la > lb;
        return a.index < b.index;
    };
    const auto shown =
        found.begin() +
        std::ptrdiff_t(std::min<std::size_t>(std::size_t(std::max(0, limit)), found.size()));
    std::partial_sort(found.begin(), shown, found.end(), better);
    std::vector<int> out;
    for (auto it = found.begin(); it != shown; ++it)
        out.push_back(it->index);
    return out;
}

} // namespace orvane
