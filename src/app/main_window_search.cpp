// The desktop page's refill and the search over all links.
#include "main_window.h"
#include "text_case.h"
#include "widgets/desktop_grid.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringMatcher>
#include <QTimer>
#include <algorithm>
#include <map>

namespace orvane {

namespace {

// Same text, cheaply: an untouched link still shares its buffer with our copy.
bool same_text(const QString &kept, const QString &current)
{
    return kept.size() == current.size() &&
           (kept.constData() == current.constData() || kept == current);
}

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

} // namespace

void MainWindow::refresh_desktop()
{
    std::vector<Category> folders = storage.categories;
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category &a, const Category &b) { return a.order < b.order; });
    // One hashed pass over the links; the ordered map the grid takes gets
    // only one entry per folder.
    // Links of one folder mostly share one copy of its id: the copy's
    // address finds the count without reading or hashing the text.
    QHash<const QChar *, int> slot_by_copy;
    QHash<QString, int> slot_by_id;
    std::vector<std::pair<QString, int>> per_folder;
    int base = 0;
    for (const Link &link : storage.links) {
        if (!link.category_id) {
            ++base;
            continue;
        }
        const QString &id = *link.category_id;
        auto copy = slot_by_copy.find(id.constData());
        if (copy == slot_by_copy.end()) {
            auto slot = slot_by_id.find(id);
            if (slot == slot_by_id.end()) {
                slot = slot_by_id.insert(id, int(per_folder.size()));
                per_folder.emplace_back(id, 0);
            }
            copy = slot_by_copy.insert(id.constData(), *slot);
        }
        ++per_folder[size_t(*copy)].second;
    }
    std::map<CategoryId, int> counts;
    if (base)
        counts.emplace(std::nullopt, base);
    for (auto &[id, count] : per_folder)
        counts.emplace(std::move(id), count);
    // Refilling scrolls the grid back to the top; keep the user's place.
    const int scrolled = folder_grid->verticalScrollBar()->value();
    folder_grid->set_folders(folders, counts, DEFAULT_FOLDER_NAME);
    folder_grid->set_trash_entry(int(trash.items.size()));
    folder_grid->verticalScrollBar()->setValue(scrolled);
    _desktop_hint->setVisible(storage.links.empty());
    _place_desktop_hint();
}

void MainWindow::on_search_text_changed(const QString &text)
{
    if (!text.trimmed().isEmpty()) {
        if (!_search_active) {
            _search_active = true;
            _pre_search_page = stack->currentIndex();
            _pre_search_category = current_category_id;
            _set_search_chrome();
        }
        _search_timer->start();
        return;
    }
    _search_timer->stop();
    if (!_search_active)
        return;
    _search_active = false;
    if (_pre_search_page == PAGE_FOLDER)
        open_folder(_pre_search_category);
    else if (_pre_search_page == PAGE_TRASH)
        show_trash();
    else
        show_desktop();
}

void MainWindow::_on_search_debounced()
{
    if (_search_active)
        _run_search(search_box->text().trimmed());
}

void MainWindow::_set_search_chrome()
{
    stack->setCurrentIndex(PAGE_SEARCH);
    back_btn->hide();
    title_label->setText(QStringLiteral("🔍  Search results"));
    title_label->setObjectName(QStringLiteral("folderHeaderTitle"));
    new_category_btn->hide();
    add_link_btn->hide();
    folder_menu_btn->hide();
    _restyle_title();
}

namespace {

// Between the texts in the haystack: a noncharacter, so a query never spans two.
constexpr char16_t SEPARATOR = 0xFFFF;

QStringView title_of(const QString &hay, const MainWindow::_SearchSpan &s)
{
    return QStringView(hay).mid(s.start, s.title_len);
}

QStringView url_of(const QString &hay, const MainWindow::_SearchSpan &s)
{
    return QStringView(hay).mid(s.start + s.title_len + s.description_len + 2, s.url_len);
}

// The sort key: the lower-cased title, or the URL of an untitled link.
QStringView key_of(const QString &hay, const MainWindow::_SearchSpan &s)
{
    return s.title_len ? title_of(hay, s) : url_of(hay, s);
}

// Appends text lower-cased and a separator; returns the lower-cased length.
// Most texts are plain ASCII, whose lower case needs no tables and no copy
// of its own.
qsizetype append_lower(QString &hay, const QString &text)
{
    const auto *u = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    if (!std::all_of(u, u + n, [](char16_t c) { return c < 0x80; })) {
        const QString lower = lower_full(text);
        hay += lower;
        hay += QChar(SEPARATOR);
        return lower.size();
    }
    const qsizetype at = hay.size();
    hay.resize(at + n + 1);
    char16_t *o = reinterpret_cast<char16_t *>(hay.data()) + at;
    for (qsizetype i = 0; i < n; ++i)
        o[i] = u[i] >= u'A' && u[i] <= u'Z' ? char16_t(u[i] + 32) : u[i];
    o[n] = SEPARATOR;
    return n;
}

void append_lowered(QString &hay, MainWindow::_SearchSpan &span, const Link &link)
{
    span.start = hay.size();
    span.title_len = append_lower(hay, link.title);
    span.description_len = append_lower(hay, link.description);
    span.url_len = append_lower(hay, link.url);
}

qsizetype span_length(const MainWindow::_SearchSpan &s)
{
    return s.title_len + s.description_len + s.url_len + 3;
}

bool same_texts(const MainWindow::_SearchText &t, const Link &link)
{
    return same_text(t.title, link.title) && same_text(t.description, link.description) &&
           same_text(t.url, link.url);
}

} // namespace

void MainWindow::_realign_search_texts()
{
    // Links were added, removed, reordered or changed in length: build the
    // haystack again, copying the lower-cased texts of unchanged links from
    // the old one so that only new and changed links are lower-cased.
    const std::vector<Link> &links = storage.links;
    const bool same_ids =
        _search_texts.size() == links.size() &&
        std::equal(links.begin(), links.end(), _search_texts.begin(),
                   [](const Link &l, const _SearchText &t) { return same_text(t.id, l.id); });
    QHash<QString, int> previous;
    if (!same_ids) {
        previous.reserve(qsizetype(_search_texts.size()));
        for (size_t i = 0; i < _search_texts.size(); ++i)
            previous.insert(_search_texts[i].id, int(i)); // a repeated id keeps its last
    }
    bool order_kept = same_ids && _search_order_valid;

    std::vector<_SearchText> texts(links.size());
    std::vector<_SearchSpan> spans(links.size());
    // Room for every text (lower case rarely changes a length) and the separators.
    qsizetype room = 64;
    for (const Link &link : links)
        room += link.title.size() + link.description.size() + link.url.size() + 3;
    QString hay;
    hay.reserve(std::max(room, _search_haystack.size()));
    for (size_t i = 0; i < links.size(); ++i) {
        const Link &link = links[i];
        int old = -1;
        if (same_ids) {
            old = int(i);
        } else if (auto it = previous.find(link.id); it != previous.end()) {
            old = *it;
            previous.erase(it);
        }
        if (old >= 0 && same_texts(_search_texts[size_t(old)], link)) {
            const _SearchSpan &was = _search_spans[size_t(old)];
            spans[i] = was;
            spans[i].start = hay.size();
            hay += QStringView(_search_haystack).mid(was.start, span_length(was));
        } else {
            append_lowered(hay, spans[i], link);
            if (order_kept &&
                key_of(hay, spans[i]) != key_of(_search_haystack, _search_spans[size_t(old)]))
                order_kept = false;
        }
        texts[i] = {link.id, link.title, link.description, link.url};
    }
    _search_texts = std::move(texts);
    _search_spans = std::move(spans);
    _search_haystack = std::move(hay);
    _search_order_valid = order_kept;
}

bool MainWindow::_refresh_search_texts()
{
    const std::vector<Link> &links = storage.links;
    if (_search_texts.size() != links.size())
        return false;
    for (size_t i = 0; i < links.size(); ++i) {
        const Link &link = links[i];
        _SearchText &t = _search_texts[i];
        if (!same_text(t.id, link.id))
            return false;
        if (same_texts(t, link))
            continue;
        // An edited link: written over its old place when the lengths allow.
        _SearchSpan &span = _search_spans[i];
        const QString title = lower_full(link.title);
        const QString description = lower_full(link.description);
        const QString url = lower_full(link.url);
        if (title.size() != span.title_len || description.size() != span.description_len ||
            url.size() != span.url_len)
            return false;
        const QString key = span.title_len ? title : url;
        if (key != key_of(_search_haystack, span))
            _search_order_valid = false;
        QChar *at = _search_haystack.data() + span.start;
        std::copy(title.begin(), title.end(), at);
        at += title.size() + 1;
        std::copy(description.begin(), description.end(), at);
        at += description.size() + 1;
        std::copy(url.begin(), url.end(), at);
        t = {link.id, link.title, link.description, link.url};
    }
    return true;
}

void MainWindow::_order_search_texts()
{
    // Keys side by side with their first four characters packed in code
    // point order: most comparisons end there without touching the texts.
    struct Keyed
    {
        quint64 prefix;
        QStringView key;
        int index;
    };
    const size_t n = _search_spans.size();
    std::vector<Keyed> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        const QStringView key = key_of(_search_haystack, _search_spans[i]);
        quint64 prefix = 0;
        for (qsizetype c = 0; c < 4; ++c)
            prefix = (prefix << 16) | (c < key.size() ? code_point_rank(key.utf16()[c]) : 0);
        keyed[i] = {prefix, key, int(i)};
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return code_point_less(a.key, b.key);
    });
    _search_order.resize(n);
    _search_rank.resize(n);
    for (size_t r = 0; r < n; ++r) {
        _search_order[r] = keyed[r].index;
        _search_rank[size_t(keyed[r].index)] = int(r);
    }
    _search_order_valid = true;
}

std::vector<int> MainWindow::_search_matches(const QString &query)
{
    const QString needle = lower_full(query);
    if (!_refresh_search_texts())
        _realign_search_texts();
    const size_t n = _search_spans.size();

    // One scan of the whole haystack; a hit names the link whose span holds
    // it, and the scan goes on from that link's end.
    std::vector<int> hits;
    if (needle.contains(QChar(SEPARATOR))) {
        // Such a query could span two texts in the haystack: test each text alone.
        for (size_t i = 0; i < n; ++i) {
            const _SearchSpan &span = _search_spans[i];
            const QStringView description =
                QStringView(_search_haystack)
                    .mid(span.start + span.title_len + 1, span.description_len);
            if (title_of(_search_haystack, span).contains(needle) || description.contains(needle) ||
                url_of(_search_haystack, span).contains(needle))
                hits.push_back(int(i));
        }
    } else {
        const QStringMatcher matcher(needle);
        size_t link = 0;
        qsizetype from = 0;
        while (link < n) {
            const qsizetype at = matcher.indexIn(_search_haystack, from);
            if (at < 0)
                break;
            while (link + 1 < n && _search_spans[link + 1].start <= at)
                ++link;
            hits.push_back(int(link));
            from = _search_spans[link].start + span_length(_search_spans[link]);
            ++link;
        }
    }
    if (!_search_order_valid)
        _order_search_texts();

    // A stable sort of the hits is their order in the sorted library: few
    // hits are sorted by rank, many are read off the full order.
    if (hits.size() < n / 16) {
        std::sort(hits.begin(), hits.end(), [this](int a, int b) {
            return _search_rank[size_t(a)] < _search_rank[size_t(b)];
        });
        return hits;
    }
    std::vector<char> hit(n, 0);
    for (int i : hits)
        hit[size_t(i)] = 1;
    std::vector<int> result;
    result.reserve(hits.size());
    for (int i : _search_order) {
        if (hit[size_t(i)])
            result.push_back(i);
    }
    return result;
}

void MainWindow::_run_search(const QString &query)
{
    _set_search_chrome();
    const std::vector<int> matches = _search_matches(query);
    search_grid->set_links(storage.links, matches,
                           [this](const CategoryId &id) { return _folder_display_name(id); });
}

QString MainWindow::_folder_display_name(const CategoryId &category_id)
{
    if (const Category *c = _find_category(category_id))
        return c->name;
    return DEFAULT_FOLDER_NAME;
}

} // namespace orvane
