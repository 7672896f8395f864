// The desktop page's refill and the search over all links.
#include "main_window.h"
#include "widgets/desktop_grid.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    std::map<CategoryId, int> counts;
    for (const Link &link : storage.links)
        ++counts[link.category_id];
    folder_grid->set_folders(folders, counts, DEFAULT_FOLDER_NAME);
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

void MainWindow::_sync_search_texts()
{
    const std::vector<Link> &links = storage.links;
    bool aligned = _search_texts.size() == links.size();
    for (size_t i = 0; aligned && i < links.size(); ++i)
        aligned = same_text(_search_texts[i].id, links[i].id);

    if (!aligned) {
        // Links were added, removed or reordered: carry the kept texts over
        // by id so that only new links are lower-cased.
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

    for (size_t i = 0; i < links.size(); ++i) {
        const Link &link = links[i];
        _SearchText &t = _search_texts[i];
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
    }

    if (!_search_order_valid) {
        auto key = [this](int i) -> QStringView {
            const _SearchText &t = _search_texts[size_t(i)];
            return t.title.isEmpty() ? QStringView(t.url_lc) : QStringView(t.title_lc);
        };
        _search_order.resize(links.size());
        for (size_t i = 0; i < links.size(); ++i)
            _search_order[i] = int(i);
        std::stable_sort(_search_order.begin(), _search_order.end(),
                         [&key](int a, int b) { return code_point_less(key(a), key(b)); });
        _search_order_valid = true;
    }
}

std::vector<int> MainWindow::_search_matches(const QString &query)
{
    _sync_search_texts();
    const QString needle = query.toLower();
    // Match in library order (cache-friendly), then read off the matches in
    // the kept order: a stable sort of the matches gives the same sequence.
    std::vector<char> hit(_search_texts.size());
    size_t found = 0;
    for (size_t i = 0; i < _search_texts.size(); ++i) {
        const _SearchText &t = _search_texts[i];
        const bool h = t.title_lc.contains(needle) || t.description_lc.contains(needle) ||
                       t.url_lc.contains(needle);
        hit[i] = h;
        found += h;
    }
    std::vector<int> result;
    result.reserve(found);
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
    std::vector<Link> results;
    results.reserve(matches.size());
    for (int i : matches)
        results.push_back(storage.links[size_t(i)]);
    search_grid->set_links(results,
                           [this](const CategoryId &id) { return _folder_display_name(id); });
}

QString MainWindow::_folder_display_name(const CategoryId &category_id)
{
    if (const Category *c = _find_category(category_id))
        return c->name;
    return DEFAULT_FOLDER_NAME;
}

} // namespace orvane
