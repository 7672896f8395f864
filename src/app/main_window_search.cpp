// The desktop page's refill and the search over all links.
#include "main_window.h"
#include "widgets/desktop_grid.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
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
    QHash<QString, int> per_folder;
    per_folder.reserve(qsizetype(storage.categories.size()) + 1);
    int base = 0;
    for (const Link &link : storage.links) {
        if (link.category_id)
            ++per_folder[*link.category_id];
        else
            ++base;
    }
    std::map<CategoryId, int> counts;
    if (base)
        counts.emplace(std::nullopt, base);
    for (auto it = per_folder.cbegin(); it != per_folder.cend(); ++it)
        counts.emplace(it.key(), it.value());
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

void MainWindow::_realign_search_texts()
{
    // Links were added, removed or reordered: carry the kept texts over by
    // id so that only new links are lower-cased.
    const std::vector<Link> &links = storage.links;
    QHash<QString, int> previous;
    previous.reserve(qsizetype(_search_texts.size()));
    for (size_t i = 0; i < _search_texts.size(); ++i)
        previous.insert(_search_texts[i].id, int(i)); // a repeated id keeps its last
    std::vector<_SearchText> fresh(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        auto it = previous.find(links[i].id);
        if (it != previous.end()) {
            fresh[i] = std::move(_search_texts[size_t(*it)]);
            previous.erase(it);
        }
        fresh[i].id = links[i].id;
    }
    _search_texts = std::move(fresh);
    _search_order_valid = false;
}

bool MainWindow::_refresh_search_text(size_t i)
{
    const Link &link = storage.links[i];
    _SearchText &t = _search_texts[i];
    if (!same_text(t.id, link.id))
        return false;
    if (!same_text(t.title, link.title)) {
        QString lc = link.title.toLower();
        if (lc != t.title_lc)
            _search_order_valid = false;
        t.title = link.title;
        t.title_lc = std::move(lc);
    }
    if (!same_text(t.url, link.url)) {
        QString lc = link.url.toLower();
        // The URL is the sort key of an untitled link.
        if (t.title.isEmpty() && lc != t.url_lc)
            _search_order_valid = false;
        t.url = link.url;
        t.url_lc = std::move(lc);
    }
    if (!same_text(t.description, link.description)) {
        t.description = link.description;
        t.description_lc = link.description.toLower();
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
    const size_t n = _search_texts.size();
    std::vector<Keyed> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        const _SearchText &t = _search_texts[i];
        const QStringView key = t.title.isEmpty() ? QStringView(t.url_lc) : QStringView(t.title_lc);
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
    const std::vector<Link> &links = storage.links;
    const QString needle = query.toLower();
    const size_t n = links.size();
    if (_search_texts.size() != n)
        _realign_search_texts();

    // One pass in library order: bring each link's texts up to date, then
    // match. A link out of place means the list changed shape: realign, redo.
    std::vector<int> hits;
    for (size_t i = 0; i < n; ++i) {
        if (!_refresh_search_text(i)) {
            _realign_search_texts();
            hits.clear();
            i = size_t(-1);
            continue;
        }
        const _SearchText &t = _search_texts[i];
        if (t.title_lc.contains(needle) || t.description_lc.contains(needle) ||
            t.url_lc.contains(needle))
            hits.push_back(int(i));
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
