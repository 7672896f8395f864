// Feeds arbitrary bytes to the JSON reader and the library-file acceptance;
// whatever reads must write and read back to the same bytes. The library
// reader that skips the tree, its outline, and the writer that works in
// pieces, must agree with the tree and its acceptance.

#include "core/json.h"
#include "core/models.h"

#include <QBuffer>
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

// Write, read again, write again: the two writes must agree. (Values are not
// compared directly, since NaN never equals itself.)
QByteArray check_round_trip(const JsonValue &value)
{
    const QByteArray first = write_json(value, LineEnding::LF);
    QString error;
    const std::optional<JsonValue> again = parse_json(first, &error);
    if (!again)
        fault(qPrintable(QStringLiteral("written JSON does not read back: ") + error), first);
    if (write_json(*again, LineEnding::LF) != first)
        fault("second write differs from the first", first);
    const QByteArray crlf = write_json(*again, LineEnding::CRLF);
    if (QByteArray(first).replace('\n', "\r\n") != crlf)
        fault("CRLF form differs from the LF form", crlf);
    return first;
}

bool fresh_or_same(const QString &a, const QString &b)
{
    // Records without an id get a fresh one on every read.
    return a == b || (a.size() == 12 && b.size() == 12);
}

// The same folders, ids made up on reading aside (sizes already equal).
void check_folders(const std::vector<Category> &got, const std::vector<Category> &expected,
                   const char *reader, const QByteArray &bytes)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        Category a = got[i];
        if (!fresh_or_same(a.id, expected[i].id))
            fault(qPrintable(QString::fromLatin1(reader) +
                             QStringLiteral(" gives another folder id")),
                  bytes);
        a.id = expected[i].id;
        if (a != expected[i])
            fault(qPrintable(QString::fromLatin1(reader) + QStringLiteral(" gives another folder")),
                  bytes);
    }
}

// The straight-to-records reader, in pieces of a size taken from the input,
// must accept what the tree's acceptance does and give the same records.
void check_direct_reader(const QByteArray &bytes, const std::optional<Library> &expected)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    const qsizetype piece = bytes.isEmpty() ? 1 : 1 + qsizetype(quint8(bytes.back()) % 32);
    const std::optional<Library> got = read_library(source, bytes.size(), piece);
    if (got.has_value() != expected.has_value())
        fault(got ? "the direct reader accepts what the tree rejects"
                  : "the direct reader rejects what the tree accepts",
              bytes);
    if (!got) {
        source.seek(0);
        if (outline_library(source, bytes.size(), piece))
            fault("the outline accepts what the reader rejects", bytes);
        return;
    }
    if (got->links.size() != expected->links.size() ||
        got->categories.size() != expected->categories.size())
        fault("the direct reader gives other record counts", bytes);
    for (std::size_t i = 0; i < got->links.size(); ++i) {
        Link a = got->links[i];
        if (!fresh_or_same(a.id, expected->links[i].id))
            fault("the direct reader gives another link id", bytes);
        a.id = expected->links[i].id;
        if (a != expected->links[i])
            fault("the direct reader gives another link", bytes);
    }
    check_folders(got->categories, expected->categories, "the direct reader", bytes);

    // Its outline: the same folders, and the links counted per folder.
    source.seek(0);
    const std::optional<LibraryOutline> outline = outline_library(source, bytes.size(), piece);
    if (!outline)
        fault("the outline rejects what the reader accepts", bytes);
    if (outline->categories.size() != got->categories.size())
        fault("the outline gives other folders", bytes);
    check_folders(outline->categories, got->categories, "the outline", bytes);
    FolderTally tally;
    for (const Link &l : got->links)
        tally.add(l.category_id);
    if (outline->tally.counts() != tally.counts() || outline->tally.links() != tally.links())
        fault("the outline counts other links", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<JsonValue> value = parse_json(bytes, &error);
    if (!value) {
        if (!error.contains(QStringLiteral("line")) || !error.contains(QStringLiteral("column")))
            fault(qPrintable(QStringLiteral("error without a position: ") + error), bytes);
        check_direct_reader(bytes, std::nullopt);
        return 0;
    }
    check_round_trip(*value);
    check_direct_reader(bytes, accept_library(*value));

    // A library that is accepted must save and load back to the same file.
    if (const std::optional<Library> lib = accept_library(*value)) {
        const QByteArray saved =
            check_round_trip(library_to_json(lib->categories, lib->links, lib->extra));
        if (write_library_json(lib->categories, lib->links, LineEnding::LF, lib->extra) != saved)
            fault("the direct library writer differs from the tree's", saved);
        // Made in pieces by two threads, a piece size taken from the input.
        QByteArray joined;
        const std::size_t per_piece = 1 + std::size_t(quint8(bytes.front()) % 4);
        write_library_pieces(
            lib->categories, lib->links, LineEnding::LF, lib->extra, {},
            [&joined](const QByteArray &piece) {
                joined += piece;
                return true;
            },
            2, per_piece);
        if (joined != saved)
            fault("the library written in pieces differs", joined);
        const std::optional<JsonValue> reread = parse_json(saved);
        const std::optional<Library> again = reread ? accept_library(*reread) : std::nullopt;
        if (!again)
            fault("a saved library is not accepted", saved);
        if (write_json(library_to_json(again->categories, again->links, again->extra),
                       LineEnding::LF) != saved)
            fault("a saved library loads back differently", saved);
    }
    return 0;
}
