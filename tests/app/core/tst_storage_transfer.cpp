// Export and import of the library through the store.

#include "core/json.h"
#include "core/storage.h"
#include "core/text_limit.h"
#include "support/fixtures.h"
#include "support/records.h"
#include "support/test_paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace {

// Parses a fixture and returns it as an object; a fixture that is not valid JSON or not an object
// stops the whole run through qFatal with the parser's message, instead of failing just one row.
JsonObject parse_object(const char *text)
{
    QString error;
    const auto value = parse_json(QByteArray(text), &error);
    if (!value || !value->is_object())
        qFatal("bad fixture: %s", qPrintable(error));
    return value->as_object();
}

// Turns a link's folder id into a label for the expected strings. An empty id gives "Base", a
// known id gives that folder's name, and an id with no folder gives "?" and the id, so a link that
// points nowhere never looks like one in the Base Folder.
QString folder_name(const Storage &s, const CategoryId &id)
{
    if (!id)
        return QStringLiteral("Base");
    for (const Category &c : s.categories()) {
        if (c.id == *id)
            return c.name;
    }
    return QStringLiteral("?") + *id;
}

} // namespace

class TestStorageTransfer : public QObject
{
    Q_OBJECT

private:
    // One temporary directory is shared by every test function; make_store resets the files inside
    // it so tests do not see each other's saves.
    QTemporaryDir dir;

    // The old links.json is removed first because QFile::copy does not overwrite an existing file.
    // Removing settings.json keeps an earlier test's settings out of the new Storage.
    Storage make_store()
    {
        // Work holds two links, the Base Folder two (one without scheme), and
        // one link points at a folder that does not exist.
        QFile::remove(dir.filePath(QStringLiteral("links.json")));
        QFile::copy(test_data_path(QStringLiteral("transfer_library.json")),
                    dir.filePath(QStringLiteral("links.json")));
        QFile::remove(dir.filePath(QStringLiteral("settings.json")));
        return Storage(dir.path());
    }

private Q_SLOTS:
    // Expected orders continue after what the target folder already holds. Work and the Base
    // Folder each hold two links, so a link added to either gets #2, while the first link in a new
    // folder gets #0.
    void import_merge_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("summary");     // folders added / links added / skipped
        QTest::addColumn<QString>("new_folders"); // "name#order", library order
        QTest::addColumn<QString>("new_links");   // "url>folder#order", library order

        // The name is trimmed and matched without regard to case, so "  work " reuses the existing
        // Work folder and no folder is added.
        QTest::newRow("blanks around a name reuse the folder")
            << QByteArray(jq("{'categories': [{'id': 'x', 'name': '  work '}], 'links': [{'url': "
                             "'https://new.com', 'category_id': 'x'}]}"))
            << "0/1/0"
            << ""
            << "https://new.com>Work#2";
        // A folder literally named "Base Folder" is not taken for the Base Folder itself; it
        // becomes a new folder and its link starts at order 0 there.
        QTest::newRow("Base Folder as a name is a new folder")
            << QByteArray(jq("{'categories': [{'id': 'x', 'name': 'Base Folder'}], 'links': "
                             "[{'url': 'https://n.com', 'category_id': 'x'}]}"))
            << "1/1/0"
            << "Base Folder#2"
            << "https://n.com>Base Folder#0";
        // Neither category has a usable id or name, and the expected result is a single folder
        // called "Imported". Both links, with category_id missing or null, are expected to land in
        // it.
        QTest::newRow("folders without id or name")
            << QByteArray(jq("{'categories': [{'name': ''}, {'id': null}], 'links': [{'url': "
                             "'https://n1.com'}, {'url': 'https://n2.com', 'category_id': null}]}"))
            << "1/2/0"
            << "Imported#2"
            << "https://n1.com>Imported#0;https://n2.com>Imported#1";
        // An array id cannot match, so the folder is still created but its link falls back to the
        // Base Folder after the two existing links.
        QTest::newRow("array ids match nothing")
            << QByteArray(jq("{'categories': [{'id': [1], 'name': 'Arr'}], 'links': [{'url': "
                             "'https://n.com', 'category_id': [1]}]}"))
            << "1/1/0"
            << "Arr#2"
            << "https://n.com>Base#2";
        QTest::newRow("dangling category id goes to the Base Folder")
            << QByteArray(jq("{'links': [{'url': 'https://n.com', 'category_id': 'nope'}]}"))
            << "0/1/0"
            << ""
            << "https://n.com>Base#2";
        // The id-less Fresh folder takes the null id, and the unknown id "nope" is expected in the
        // Base Folder with order 0, not 2, as the row name states.
        QTest::newRow("unmapped ids number from zero when null is taken")
            << QByteArray(jq("{'categories': [{'name': 'Fresh'}], 'links': [{'url': "
                             "'https://n.com', 'category_id': 'nope'}]}"))
            << "1/1/0"
            << "Fresh#2"
            << "https://n.com>Base#0";
        QTest::newRow("scheme is put in front, or written in lower case")
            << QByteArray(jq("{'links': [{'url': 'n.com'}, {'url': 'HTTPS://B.COM'}]}")) << "0/2/0"
            << ""
            << "https://n.com>Base#2;https://B.COM>Base#3";
        QTest::newRow("URL with its scheme in capitals already in the folder")
            << QByteArray(jq("{'links': [{'url': 'HTTPS://A.COM'}]}")) << "0/0/1"
            << ""
            << "";
        QTest::newRow("addresses that are not web addresses count as skipped")
            << QByteArray(jq("{'links': [{'url': 'javascript:alert(1)'}, {'url': 'file:///x'}, "
                             "{'url': 'https://'}, {'url': ' http://ok.com '}]}"))
            << "0/1/3"
            << ""
            << "http://ok.com>Base#2";
        // After trimming and case folding, the second URL equals the first, so it is skipped and
        // the first spelling is kept.
        QTest::newRow("duplicate URLs in one file")
            << QByteArray(
                   jq("{'links': [{'url': 'https://dup.com'}, {'url': ' https://DUP.com '}]}"))
            << "0/1/1"
            << ""
            << "https://dup.com>Base#2";
        QTest::newRow("URL already in the folder, other case")
            << QByteArray(jq("{'links': [{'url': 'https://A.com'}]}")) << "0/0/1"
            << ""
            << "";
        QTest::newRow("stored URL without scheme does not match")
            << QByteArray(jq("{'links': [{'url': 'example.org'}]}")) << "0/1/0"
            << ""
            << "https://example.org>Base#2";
        // A missing URL, an all-blank URL and a number in place of a string are each counted as
        // skipped.
        QTest::newRow("links without URL count as skipped")
            << QByteArray(jq("{'links': [{'title': 'x'}, {'url': '   '}, {'url': 5}]}")) << "0/0/3"
            << ""
            << "";
        // The expectation is that 1.0 and true both match the folder whose id is 1.
        QTest::newRow("numbers and booleans compare as values")
            << QByteArray(jq(
                   "{'categories': [{'id': 1, 'name': 'Num'}], 'links': [{'url': 'https://n.com', "
                   "'category_id': 1.0}, {'url': 'https://m.com', 'category_id': true}]}"))
            << "1/2/0"
            << "Num#2"
            << "https://n.com>Num#0;https://m.com>Num#1";
        // 1e20 matches 100000000000000000000, but 100000000000000000001 must not match. As doubles
        // both round to 1e20, so ids must be compared at full precision.
        QTest::newRow("numbers past 64 bits compare as values")
            << QByteArray(jq("{'categories': [{'id': 100000000000000000000, 'name': 'Big'}], "
                             "'links': [{'url': 'https://b.com', 'category_id': 1e20}, "
                             "{'url': 'https://c.com', 'category_id': 100000000000000000001}]}"))
            << "1/2/0"
            << "Big#2"
            << "https://b.com>Big#0;https://c.com>Base#2";
        // Folding case maps ΣΑΣ onto σας, final sigma included, so only one folder is added and it
        // keeps the first spelling.
        QTest::newRow("final sigma in a folder name")
            << QByteArray(jq("{'categories': [{'name': '\u03c3\u03b1\u03c2'}, "
                             "{'name': '\u03a3\u0391\u03a3'}]}"))
            << "1/0/0" << QString::fromUtf8("σας#2") << "";
        // The string "1" and the number 1 are never equal, so the link falls back to the Base
        // Folder.
        QTest::newRow("a string never equals a number")
            << QByteArray(jq("{'categories': [{'id': '1', 'name': 'S'}], 'links': [{'url': "
                             "'https://n.com', 'category_id': 1}]}"))
            << "1/1/0"
            << "S#2"
            << "https://n.com>Base#2";
        // A categories value that is a string and a links value that is an object are read as
        // empty lists; nothing is added or skipped, yet the store is still saved.
        QTest::newRow("wrong kinds count as empty")
            << QByteArray(jq("{'categories': 'x', 'links': {'a': 1}}")) << "0/0/0"
            << ""
            << "";
        // Elements that are not objects are ignored without being counted as skipped, and a
        // numeric title does not stop the link from being added.
        QTest::newRow("elements that are not objects are skipped")
            << QByteArray(jq("{'links': [1, 'x', null, {'url': 'https://n.com', 'title': 7}]}"))
            << "0/1/0"
            << ""
            << "https://n.com>Base#2";
    }

    // Each row starts from the fixture library and imports the row's input. Everything past the
    // old folder and link counts is then compared, so imports must append to the end of the lists.
    void import_merge()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, summary);
        QFETCH(QString, new_folders);
        QFETCH(QString, new_links);

        Storage store = make_store();
        const std::size_t old_folders = store.categories().size();
        const std::size_t old_links = store.links().size();
        // Capturing the first link's id shows that the import leaves existing ids alone; this
        // needs the fixture library to hold at least one link.
        const QString old_ids = store.links().front().id;

        bool saved = false;
        const ImportSummary got = store_import(store, parse_object(input.constData()), &saved);
        // Saving is required for every row, including rows that add nothing.
        QVERIFY(saved);
        QCOMPARE(QStringLiteral("%1/%2/%3")
                     .arg(got.categories_added)
                     .arg(got.links_added)
                     .arg(got.links_skipped),
                 summary);

        QStringList folders;
        for (std::size_t i = old_folders; i < store.categories().size(); ++i) {
            const Category &c = store.categories()[i];
            folders << QStringLiteral("%1#%2").arg(c.name).arg(c.order);
            // Folder ids are generated fresh on import and are always 12 characters long.
            QCOMPARE(c.id.size(), 12);
        }
        QCOMPARE(folders.join(QLatin1Char(';')), new_folders);

        QStringList links;
        for (std::size_t i = old_links; i < store.links().size(); ++i) {
            const Link &l = store.links()[i];
            links << QStringLiteral("%1>%2#%3")
                         .arg(l.url, folder_name(store, l.category_id))
                         .arg(l.order);
            QVERIFY(!l.x && !l.y);
        }
        QCOMPARE(links.join(QLatin1Char(';')), new_links);
        QCOMPARE(store.links().front().id, old_ids);

        // What was merged is what the file now holds.
        Storage reloaded(dir.path());
        QCOMPARE(reloaded.links().size(), store.links().size());
        QCOMPARE(reloaded.categories().size(), store.categories().size());
    }

    // Names, titles and notes past the text limit are cut, links whose
    // address is past it left out; both counted apart from the duplicates.
    void long_texts()
    {
        Storage store = make_store();
        // The text is three characters past the limit, so each cut text should come back exactly
        // MAX_TEXT_LENGTH long.
        const QString long_text(MAX_TEXT_LENGTH + 3, QLatin1Char('x'));
        JsonObject folder;
        folder.insert(QStringLiteral("id"), QStringLiteral("f"));
        folder.insert(QStringLiteral("name"), long_text);
        JsonObject cut;
        cut.insert(QStringLiteral("url"), QStringLiteral("https://cut.example/"));
        cut.insert(QStringLiteral("title"), long_text);
        cut.insert(QStringLiteral("description"), long_text);
        cut.insert(QStringLiteral("category_id"), QStringLiteral("f"));
        JsonObject too_long;
        too_long.insert(QStringLiteral("url"), QStringLiteral("https://long.example/") + long_text);
        JsonObject data;
        data.insert(QStringLiteral("categories"), JsonArray{JsonValue(folder)});
        data.insert(QStringLiteral("links"), JsonArray{JsonValue(cut), JsonValue(too_long)});

        bool saved = false;
        const ImportSummary got = store_import(store, data, &saved);
        QVERIFY(saved);
        QCOMPARE(got.links_added, 1);
        QCOMPARE(got.links_skipped, 0);
        QCOMPARE(got.links_too_long, 1);
        // Three texts are cut: the folder name, the link title and the link description. The
        // over-long URL counts only under links_too_long.
        QCOMPARE(got.texts_cut, 3);
        const QString kept(MAX_TEXT_LENGTH, QLatin1Char('x'));
        QCOMPARE(store.categories().back().name, kept);
        QCOMPARE(store.links().back().title, kept);
        QCOMPARE(store.links().back().description, kept);
        // The cut link is expected to sit in the imported folder "f", whose name was cut as well.
        QCOMPARE(folder_name(store, store.links().back().category_id), kept);
    }

    void imported_fields_are_taken_but_ids_are_new()
    {
        Storage store = make_store();
        // The saved flag is left out here; store_import also accepts a call without it.
        const ImportSummary got = store_import(
            store,
            parse_object(jq(
                "{'links': [{'id': 'l1', 'url': 'https://t.com', 'title': 5, 'description': ' d ', "
                "'color': '#ff0000', 'order': 9, 'x': 3, 'y': 4}]}")));
        QCOMPARE(got.links_added, 1);
        const Link &l = store.links().back();
        // The imported id "l1" is discarded and a new id is made.
        QVERIFY(l.id != QLatin1String("l1"));
        // A numeric title is stored as its text, the description keeps its blanks untrimmed, and
        // the given order 9 is replaced by 2, the next order in the Base Folder.
        QCOMPARE(l.title, QStringLiteral("5"));
        QCOMPARE(l.description, QStringLiteral(" d "));
        QCOMPARE(l.color, std::optional<QString>(QStringLiteral("#ff0000")));
        QCOMPARE(l.order, qint64(2));
    }

    void own_export_adds_nothing()
    {
        Storage store = make_store();
        // Only links in real folders or the Base Folder, all with a scheme.
        store.change([&](LibraryRecords r) { r.links.erase(r.links.begin() + 3, r.links.end()); });
        const JsonObject exported = store.export_data();
        // Re-importing the store's own export matches the existing folders by name and finds every
        // link already present.
        const ImportSummary got = store_import(store, exported);
        QCOMPARE(got.categories_added, 0);
        QCOMPARE(got.links_added, 0);
        // All three remaining links come back as duplicates.
        QCOMPARE(got.links_skipped, 3);
    }

    void dangling_link_comes_back_into_the_base_folder()
    {
        Storage store = make_store();
        const ImportSummary got = store_import(store, store.export_data());
        // example.org gains a scheme and the dangling link is indexed under its
        // old folder id, so both come back into the Base Folder.
        QCOMPARE(got.links_added, 2);
        QCOMPARE(store.links().back().url, QStringLiteral("https://dangling.com"));
        // An empty category_id marks the Base Folder.
        QVERIFY(!store.links().back().category_id);
    }

    void export_folder_data()
    {
        QTest::addColumn<CategoryId>("folder");
        QTest::addColumn<int>("categories");
        QTest::addColumn<QString>("urls");
        QTest::newRow("real folder")
            << CategoryId(QStringLiteral("w1")) << 1 << "https://b.com;https://c.com";
        // The Base Folder's export keeps example.org as stored, so no scheme is added on export.
        QTest::newRow("base folder") << CategoryId() << 0 << "https://a.com;example.org";
        // An id with no folder exports no category but does include the links that still carry
        // that id.
        QTest::newRow("missing folder")
            << CategoryId(QStringLiteral("zzz")) << 0 << "https://dangling.com";
    }

    void export_folder()
    {
        QFETCH(CategoryId, folder);
        QFETCH(int, categories);
        QFETCH(QString, urls);
        Storage store = make_store();
        const JsonObject out = store.export_folder(folder);
        // The export's members are checked by position, so categories must come before links.
        QCOMPARE(out.members().at(0).first, QStringLiteral("categories"));
        QCOMPARE(out.members().at(1).first, QStringLiteral("links"));
        QCOMPARE(int(out.value(u"categories").as_array().size()), categories);
        QStringList got;
        const JsonValue exported_links = out.value(u"links");
        for (const JsonValue &l : exported_links.as_array())
            got << l.as_object().value(u"url").as_string();
        QCOMPARE(got.join(QLatin1Char(';')), urls);
    }

    void base_folder_export_imports_back_into_the_base_folder()
    {
        Storage store = make_store();
        store.change([&](LibraryRecords r) {
            r.links.erase(r.links.begin() + 3);
        }); // keep only URLs with a scheme
        // std::nullopt selects the Base Folder, and its export carries no categories.
        const JsonObject out = store.export_folder(std::nullopt);
        QVERIFY(out.value(u"categories").as_array().empty());
        store.change([&](LibraryRecords r) {
            r.links.erase(r.links.begin());
        }); // https://a.com, the Base Folder's one link
        const ImportSummary got = store_import(store, out);
        QCOMPARE(got.links_added, 1);
        QCOMPARE(got.links_skipped, 0);
        QCOMPARE(store.links().back().url, QStringLiteral("https://a.com"));
        QVERIFY(!store.links().back().category_id);
    }
};

// The tests run without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStorageTransfer)
#include "tst_storage_transfer.moc"
