// Titles of links dragged from a browser, in each form browsers send them.

#include "core/dropped_links.h"

#include <QMimeData>
#include <QTest>

using namespace orvane;

namespace {

QByteArray utf16(const QString &text, bool bom = false)
{
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bom ? QByteArray("\xff\xfe", 2) + bytes : bytes;
}

using Formats = QList<QPair<QString, QByteArray>>;

} // namespace

class TestDroppedLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titles_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<QStringList>("links"); // "title <url>"

        const QByteArray uris("https://a.example/page\r\n");
        QTest::newRow("moz-url title")
            << Formats{{"text/x-moz-url", utf16("https://a.example/page\nA page")},
                       {"text/uri-list", uris}}
            << QStringList{"A page <https://a.example/page>"};
        // X11 hands text/x-moz-url on as a bare URI list; the title comes
        // from the forms beside it.
        QTest::newRow("_NETSCAPE_URL beside a URI list")
            << Formats{{"text/uri-list", uris},
                       {"_NETSCAPE_URL", QByteArray("https://a.example/page\nNetscape title")}}
            << QStringList{"Netscape title <https://a.example/page>"};
        QTest::newRow("_NETSCAPE_URL alone")
            << Formats{{"_NETSCAPE_URL", QByteArray("https://n.example/\nOnly title")}}
            << QStringList{"Only title <https://n.example/>"};
        QTest::newRow("link text of text/html, UTF-16")
            << Formats{{"text/uri-list", uris},
                       {"text/html",
                        utf16("<meta charset='utf-8'><a href=\"https://a.example/page\">"
                              "<img src=x> Caf&eacute;\n <b>menu</b></a>")}}
            << QStringList{"Café menu <https://a.example/page>"};
        QTest::newRow("link text of text/html, with a byte-order mark")
            << Formats{{"text/uri-list", uris},
                       {"text/html", utf16("<a href='https://a.example/page'>Marked</a>", true)}}
            << QStringList{"Marked <https://a.example/page>"};
        QTest::newRow("text/html matched by address")
            << Formats{{"text/uri-list", "https://b.example/\r\nhttps://a.example/page\r\n"},
                       {"text/html", "<a href='https://a.example/page'>A</a>"
                                     "<a href='https://B.example'>B</a>"}}
            << QStringList{"B <https://b.example/>", "A <https://a.example/page>"};
        QTest::newRow("_NETSCAPE_URL before text/html")
            << Formats{{"text/uri-list", uris},
                       {"text/html", "<a href='https://a.example/page'>From HTML</a>"},
                       {"_NETSCAPE_URL", "https://a.example/page\nFrom Netscape"}}
            << QStringList{"From Netscape <https://a.example/page>"};
        QTest::newRow("empty link text: the address")
            << Formats{{"text/uri-list", uris},
                       {"text/html", "<a href='https://a.example/page'> </a>"}}
            << QStringList{"https://a.example/page <https://a.example/page>"};
        QTest::newRow("another link's text is not taken")
            << Formats{{"text/uri-list", uris}, {"text/html", "<a href='https://z.example/'>Z</a>"}}
            << QStringList{"https://a.example/page <https://a.example/page>"};
        QTest::newRow("plain text address with an HTML title")
            << Formats{{"text/plain", "https://p.example/"},
                       {"text/html", "<a href=https://p.example/>Plain</a>"}}
            << QStringList{"Plain <https://p.example/>"};
    }
    void titles()
    {
        QFETCH(Formats, formats);
        QFETCH(QStringList, links);
        QMimeData mime;
        for (const auto &[format, bytes] : formats)
            mime.setData(format, bytes);
        QStringList got;
        for (const DroppedLink &l : read_drop(&mime).links)
            got << l.title + " <" + l.url + ">";
        QCOMPARE(got, links);
    }
};

QTEST_GUILESS_MAIN(TestDroppedLinks)
#include "tst_dropped_links.moc"
