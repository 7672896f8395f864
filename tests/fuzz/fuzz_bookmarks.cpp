// Feeds arbitrary bytes to the browser bookmark reader. Whatever it accepts
// must write as a bookmark file that reads back with the same web addresses
// and titles in each folder, leaving out only the other addresses.

#include "core/bookmark_file.h"
#include "core/web_address.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orvane;

namespace {

[[noreturn]] void fault(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s\n--- bytes ---\n%.*s\n", what, int(bytes.size()), bytes.constData());
    std::abort();
}

// Each link the writer keeps as "folder path | title | address", sorted:
// the writer puts the top level first and each folder's links together, and
// writes only web addresses, as web_address() gives them.
QStringList lines_of(const BookmarkFile &file, int *left_out = nullptr)
{
    QStringList out;
    for (const BookmarkLink &l : file.links) {
        const std::optional<QString> address = web_address(l.url);
        if (!address) {
            if (left_out)
                ++*left_out;
            continue;
        }
        const QString folder = l.folder >= 0 ? file.folder_path(l.folder) : QString();
        out << folder + QStringLiteral(" | ") + l.title + QStringLiteral(" | ") + *address;
    }
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    BookmarkFile file;
    if (!parse_bookmark_html(bytes, &file) || file.links.empty())
        return 0;

    // The records an import would make, folders by their paths.
    std::vector<Category> categories;
    for (std::size_t f = 0; f < file.folders.size(); ++f) {
        Category c;
        c.name = file.folder_path(int(f));
        categories.push_back(c);
    }
    std::vector<Link> links;
    for (const BookmarkLink &b : file.links) {
        Link l;
        l.title = b.title;
        l.url = b.url;
        l.description = b.description;
        if (b.folder >= 0)
            l.category_id = categories[std::size_t(b.folder)].id;
        links.push_back(l);
    }
    int skipped = 0;
    const QByteArray written = write_bookmark_html(categories, links, &skipped);
    BookmarkFile again;
    if (!parse_bookmark_html(written, &again))
        fault("a written bookmark file is not read back", written);
    int left_out = 0;
    if (lines_of(again) != lines_of(file, &left_out))
        fault("a written bookmark file reads back differently", written);
    if (skipped != left_out || int(again.links.size()) + skipped != int(file.links.size()))
        fault("a written bookmark file leaves out other links than addresses that are not web "
              "addresses",
              written);
    return 0;
}
