#include "library_generator.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <vector>

namespace orvane::bench {

namespace {

// splitmix64: tiny, and the same sequence on every platform and library
// (std:: distributions are not).
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [lo, hi].
    int between(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <typename T, std::size_t N> const T &pick(const std::array<T, N> &a)
    {
        return a[next() % N];
    }

private:
    std::uint64_t state_;
};

const std::array<const char *, 96> WORDS = {
    "how",       "to",          "build",       "a",        "simple",     "guide",    "the",
    "best",      "home",        "bread",       "recipe",   "with",       "for",      "beginners",
    "complete",  "tutorial",    "python",      "rust",     "design",     "system",   "review",
    "news",      "weather",     "forecast",    "travel",   "budget",     "tips",     "and",
    "tricks",    "learn",       "photography", "camera",   "lens",       "garden",   "spring",
    "planting",  "calendar",    "kitchen",     "knife",    "sharpening", "running",  "shoes",
    "marathon",  "training",    "plan",        "weeks",    "open",       "source",   "project",
    "release",   "notes",       "version",     "update",   "security",   "advisory", "docs",
    "reference", "api",         "manual",      "free",     "online",     "course",   "university",
    "lecture",   "video",       "podcast",     "episode",  "interview",  "history",  "of",
    "modern",    "art",         "museum",      "tickets",  "opening",    "hours",    "map",
    "city",      "bike",        "routes",      "mountain", "hiking",     "trail",    "family",
    "friendly",  "restaurants", "near",        "me",       "in",         "2024",     "why",
    "your",      "code",        "is",          "slow",     "fast"};

// Non-ASCII words from several scripts, one of them outside the BMP.
const std::array<const char *, 16> FOREIGN = {
    "Café",    "Zürich",        "naïve",    "São Paulo", "Kraków",   "Ελληνικά",
    "Русский", "日本語の記事",  "中文新闻", "한국어",    "Ångström", "señor",
    "Straße",  "Île-de-France", "🚀 launch", "Français"};

const std::array<const char *, 40> SITES = {"github.com",
                                            "stackoverflow.com",
                                            "en.wikipedia.org",
                                            "youtube.com",
                                            "nytimes.com",
                                            "theguardian.com",
                                            "bbc.co.uk",
                                            "medium.com",
                                            "reddit.com",
                                            "docs.python.org",
                                            "developer.mozilla.org",
                                            "news.ycombinator.com",
                                            "seriouseats.com",
                                            "allrecipes.com",
                                            "lonelyplanet.com",
                                            "booking.com",
                                            "amazon.com",
                                            "ebay.de",
                                            "arxiv.org",
                                            "nature.com",
                                            "doc.rust-lang.org",
                                            "cppreference.com",
                                            "qt.io",
                                            "kde.org",
                                            "spiegel.de",
                                            "lemonde.fr",
                                            "elpais.com",
                                            "nhk.or.jp",
                                            "strava.com",
                                            "komoot.com",
                                            "openstreetmap.org",
                                            "archive.org",
                                            "coursera.org",
                                            "khanacademy.org",
                                            "ted.com",
                                            "spotify.com",
                                            "imdb.com",
                                            "goodreads.com",
                                            "etsy.com",
                                            "figma.com"};

const std::array<const char *, 24> SITE_NAMES = {
    "GitHub",       "Stack Overflow", "Wikipedia", "YouTube",      "The New York Times",
    "The Guardian", "BBC News",       "Medium",    "Serious Eats", "Lonely Planet",
    "MDN Web Docs", "Hacker News",    "arXiv",     "Nature",       "Qt Documentation",
    "DER SPIEGEL",  "Le Monde",       "EL PAÍS",   "Strava",       "Komoot",
    "Coursera",     "TED Talks",      "IMDb",      "Goodreads"};

const std::array<const char *, 30> TOPICS = {
    "Work",    "Recipes",   "Travel", "Reading",    "News",    "Music",   "Photography", "Garden",
    "Running", "Finance",   "Taxes",  "Health",     "Kids",    "School",  "Rust",        "C++",
    "Python",  "Design",    "Home",   "Car",        "Bikes",   "Movies",  "Shopping",    "Café",
    "Ideas",   "Reference", "Tools",  "Japan 日本", "Archive", "Projects"};

const std::array<const char *, 8> COLORS = {"#7c9bff", "#ff6b6b", "#51cf66", "#fcc419",
                                            "#845ef7", "#20c997", "#ff922b", "#f06595"};

QString word(Rng &rng)
{
    if (rng.chance(4))
        return QString::fromUtf8(rng.pick(FOREIGN));
    return QString::fromLatin1(rng.pick(WORDS));
}

QString words(Rng &rng, int lo, int hi, QChar sep = QLatin1Char(' '))
{
    QString out;
    const int n = rng.between(lo, hi);
    for (int i = 0; i < n; ++i) {
        if (i)
            out += sep;
        out += word(rng);
    }
    return out;
}

QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

QString hex_id(Rng &rng)
{
    return QString::number(rng.next() & 0xffffffffffffULL, 16).rightJustified(12, QLatin1Char('0'));
}

QString title(Rng &rng)
{
    const QString text = capitalised(words(rng, 3, 9));
    switch (rng.between(0, 3)) {
    case 0:
        return text + QStringLiteral(" - ") + QString::fromUtf8(rng.pick(SITE_NAMES));
    case 1:
        return QString::fromUtf8(rng.pick(SITE_NAMES)) + QStringLiteral(" | ") + text;
    case 2:
        return QStringLiteral("GitHub - %1/%2: %3")
            .arg(QString::fromLatin1(rng.pick(WORDS)), words(rng, 1, 2, QLatin1Char('-')), text);
    default:
        return text;
    }
}

QString url(Rng &rng)
{
    QString out = rng.chance(90) ? QStringLiteral("https://") : QStringLiteral("http://");
    if (rng.chance(30))
        out += QStringLiteral("www.");
    out += QString::fromLatin1(rng.pick(SITES));
    const int segments = rng.between(1, 4);
    for (int i = 0; i < segments; ++i) {
        out += QLatin1Char('/');
        const int n = rng.between(1, 4);
        for (int k = 0; k < n; ++k) {
            if (k)
                out += QLatin1Char('-');
            out += QString::fromLatin1(rng.pick(WORDS));
        }
    }
    if (rng.chance(25))
        out += QStringLiteral("?id=%1&utm_source=%2&utm_medium=%3")
                   .arg(rng.next() % 10000000)
                   .arg(QString::fromLatin1(rng.pick(WORDS)), QString::fromLatin1(rng.pick(WORDS)));
    else if (rng.chance(10))
        out += QStringLiteral("#section-%1").arg(rng.between(1, 40));
    return out;
}

QString description(Rng &rng)
{
    if (rng.chance(45))
        return QString();
    QString out;
    const int sentences = rng.between(1, 3);
    for (int i = 0; i < sentences; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += capitalised(words(rng, 5, 16));
        out += rng.chance(20) ? QStringLiteral(", \"worth it\".") : QStringLiteral(".");
    }
    return out;
}

} // namespace

LibraryShape realistic_shape(int links, std::uint64_t seed)
{
    LibraryShape s;
    s.links = links;
    s.folders = std::max(1, links / 500);
    s.big_folder = std::min(800, links / 2);
    s.base_folder = std::min(40, links / 10);
    s.seed = seed;
    return s;
}

Library generate_library(const LibraryShape &shape)
{
    Rng rng(shape.seed);
    Library lib;
    lib.categories.reserve(std::size_t(shape.folders));
    for (int i = 0; i < shape.folders; ++i) {
        Category c;
        c.id = hex_id(rng);
        QString name = QString::fromUtf8(TOPICS[std::size_t(i) % TOPICS.size()]);
        if (i >= int(TOPICS.size()))
            name += QLatin1Char(' ') + capitalised(QString::fromLatin1(rng.pick(WORDS))) +
                    QLatin1Char(' ') + QString::number(i / int(TOPICS.size()) + 1);
        c.name = name;
        c.order = i;
        c.collapsed = rng.chance(10);
        lib.categories.push_back(std::move(c));
    }

    // Which folder each link goes to: the big folder and the Base Folder get
    // their counts; the rest go to the other folders unevenly (weights 1..9).
    const int folders = shape.folders;
    const int big = folders > 0 ? std::min(shape.big_folder, shape.links) : 0;
    const int base = std::min(shape.base_folder, shape.links - big);
    const int rest = shape.links - big - base;
    std::vector<int> counts(std::size_t(folders) + 1, 0); // [folders] is the Base Folder
    if (folders > 0)
        counts[0] = big;
    counts[std::size_t(folders)] = base;
    if (folders > 1) {
        std::vector<int> weights(std::size_t(folders), 0);
        int total = 0;
        for (int f = 1; f < folders; ++f)
            total += weights[std::size_t(f)] = rng.between(1, 9);
        int given = 0;
        for (int f = 1; f < folders; ++f) {
            counts[std::size_t(f)] = int(qint64(rest) * weights[std::size_t(f)] / total);
            given += counts[std::size_t(f)];
        }
        for (int f = 1; given < rest; f = f % (folders - 1) + 1, ++given)
            ++counts[std::size_t(f)];
    } else {
        counts[folders > 0 ? 0 : std::size_t(folders)] += rest;
    }

    lib.links.reserve(std::size_t(shape.links));
    for (int f = 0; f <= folders; ++f) {
        const CategoryId folder =
            f < folders ? CategoryId(lib.categories[std::size_t(f)].id) : CategoryId();
        for (int i = 0; i < counts[std::size_t(f)]; ++i) {
            Link l;
            l.id = hex_id(rng);
            l.title = title(rng);
            l.url = url(rng);
            l.description = description(rng);
            l.category_id = folder;
            l.order = i;
            if (rng.chance(10))
                l.color = QString::fromLatin1(rng.pick(COLORS));
            if (rng.chance(70)) {
                l.x = GridCoord::from_int(i % 8);
                l.y = GridCoord::from_int(i / 8);
            }
            lib.links.push_back(std::move(l));
        }
    }
    // Links are kept in the order they were added, not grouped by folder.
    for (std::size_t i = lib.links.size(); i > 1; --i)
        std::swap(lib.links[i - 1], lib.links[rng.next() % i]);
    return lib;
}

bool write_library_file(const QString &path, const LibraryShape &shape, QString *error)
{
    const Library lib = generate_library(shape);
    const QByteArray bytes = write_library_json(lib.categories, lib.links);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace orvane::bench
