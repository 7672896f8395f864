// Export and import of the library: export files share the library file's
// layout; importing merges folders by name and skips links whose URL is no
// web address or one the target folder already holds.

#include "core/storage.h"
#include "core/text_case.h"
#include "core/text_limit.h"
#include "core/web_address.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace orvane {

namespace {

// The elements of an import's categories/links that are objects; anything
// else (missing, empty, wrong kind) counts as an empty list.
std::vector<const JsonObject *> object_elements(const JsonObject &data, QStringView key)
{
    std::vector<const JsonObject *> out;
    const JsonValue *raw = data.find(key);
    if (!raw || !raw->is_array())
        return out;
    for (const JsonValue &element : raw->as_array()) {
        if (element.is_object())
            out.push_back(&element.as_object());
    }
    return out;
}

QString string_or_empty(const JsonValue *raw)
{
    return raw && raw->is_string() ? raw->as_string() : QString();
}

// A key under which JSON values that compare equal meet: 1, 1.0 and true
// share one; a string never meets a number. Arrays and objects get none.
std::optional<QString> raw_id_key(const JsonValue *raw)
{
    if (!raw || raw->is_null())
        return QStringLiteral("null");
    if (raw->is_string())
        return QStringLiteral("s:") + raw->as_string();
    if (raw->is_bool())
        return QStringLiteral("n:") + (raw->as_bool() ? QStringLiteral("1") : QStringLiteral("0"));
    if (raw->is_integer()) {
        if (const auto v = raw->as_int64())
            return QStringLiteral("n:") + QString::number(*v);
        return QStringLiteral("n:") + raw->integer_text();
    }
    if (raw->is_float()) {
        const double d = raw->as_double();
        if (std::isnan(d))
            return std::nullopt;                        // NaN equals nothing, not even itself
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::trunc(d) == d && d > -limit && d < limit)
            return QStringLiteral("n:") + QString::number(qint64(d));
        if (std::isfinite(d) && std::trunc(d) == d) {
            // Beyond 64 bits a whole float meets the integer of its exact
            // value (1e20 and 100000000000000000000); printf gives every digit.
            char digits[400];
            std::snprintf(digits, sizeof digits, "%.0f", d);
            return QStringLiteral("n:") + QString::fromLatin1(digits);
        }
        return QStringLiteral("f:") + format_float(d);
    }
    return std::nullopt;
}

// std::map wants an ordering; a null id sorts before every folder id.
using TargetMap = std::map<CategoryId, int>;

} // namespace

JsonObject Storage::export_data() const
{
    return library_to_json(categories(), links(), library_extra_);
}

JsonObject Storage::export_folder(const CategoryId &category_id) const
{
    std::vector<Category> chosen;
    if (category_id) {
        for (const Category &c : categories()) {
            if (c.id == *category_id) {
                chosen.push_back(c);
                break;
            }
        }
    }
    return library_to_json(chosen, get_links_for_category(category_id));
}

ImportSummary import_library(LibraryRecords records, const JsonObject &data)
{
    std::vector<Category> &categories = records.categories;
    std::vector<Link> &links = records.links;
    ImportSummary summary;
    const auto imported_categories = object_elements(data, u"categories");
    const auto imported_links = object_elements(data, u"links");

    QHash<QString, QString> name_index; // trimmed lower-cased name -> folder id
    for (const Category &c : categories)
        name_index.insert(folder_name_key(c.name), c.id);

    QHash<QString, CategoryId> mapping; // raw id key -> target
    mapping.insert(QStringLiteral("null"), std::nullopt);

    const auto limited = [&summary](QString text) {
        if (cut_to_limit(text))
            ++summary.texts_cut;
        return text;
    };

    for (const JsonObject *object : imported_categories) {
        QString name = limited(string_or_empty(object->find(u"name")).trimmed());
        if (name.isEmpty())
            name = QStringLiteral("Imported");
        const QString key = folder_name_key(name);
        const auto raw_key = raw_id_key(object->find(u"id"));
        const auto found = name_index.constFind(key);
        QString target;
        if (found != name_index.constEnd()) {
            target = found.value();
        } else {
            Category created;
            created.name = name;
            created.order = qint64(categories.size());
            target = created.id;
            categories.push_back(std::move(created));
            name_index.insert(key, target);
            ++summary.categories_added;
        }
        if (raw_key)
            mapping.insert(*raw_key, target);
    }

    std::map<CategoryId, QSet<QString>> urls_by_folder;
    for (const Link &l : links)
        urls_by_folder[l.category_id].insert(lower_full(l.url.trimmed()));

    TargetMap next_order;
    for (const CategoryId &target : mapping)
        next_order.emplace(target, 0);
    for (const Link &l : links) {
        const auto it = next_order.find(l.category_id);
        if (it != next_order.end())
            ++it->second;
    }

    for (const JsonObject *object : imported_links) {
        CategoryId target;
        if (const auto raw_key = raw_id_key(object->find(u"category_id"))) {
            const auto it = mapping.constFind(*raw_key);
            if (it != mapping.constEnd())
                target = it.value();
        }
        AddressRefusal refusal = AddressRefusal::damaged;
        const std::optional<QString> address =
            web_address(string_or_empty(object->find(u"url")), &refusal);
        if (!address) {
            ++(refusal == AddressRefusal::too_long ? summary.links_too_long
                                                   : summary.links_skipped);
            continue;
        }
        const QString &url = *address;
        QSet<QString> &known = urls_by_folder[target];
        const QString key = lower_full(url);
        if (known.contains(key)) {
            ++summary.links_skipped;
            continue;
        }
        known.insert(key);

        Link created;
        created.title = limited(_text(object->find(u"title")));
        created.description = limited(_text(object->find(u"description")));
        created.url = url;
        if (const JsonValue *color = object->find(u"color"); color && color->is_string())
            created.color = color->as_string();
        created.category_id = target;
        created.order = next_order[target]++;
        links.push_back(std::move(created));
        ++summary.links_added;
    }
    return summary;
}

bool write_json_file(const QString &path, const JsonValue &value, QString *error)
{
    // The file is in place either way; a folder that could not be synced
    // is no reason to call the export failed.
    return Storage::_atomic_write_json(path, value, error);
}

} // namespace orvane
