/*
 * Tests how shipped files are located and read. resource_path and resource_path_from resolve a
 * name against the program's folder, and the latter falls back to share/orvane under the parent of
 * the given bin folder. read_bundled_text turns a file's bytes into text, or gives no value. Each
 * reading test writes its own fixture into a temporary folder made inside the program's folder and
 * reads it back by a relative name. The last test opens the real icon and notices files the build
 * places beside the program.
 */
#include "core/resources.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

class TestResources : public QObject
{
    Q_OBJECT

    // Shipped files are looked up beside the running program, so fixtures go
    // into a scratch folder there and are named relative to it.
    QTemporaryDir scratch{QCoreApplication::applicationDirPath() + "/resources-XXXXXX"};

    // Gives the scratch folder's own name plus name, e.g. "resources-XXXXXX/text.txt" with the X's
    // filled in. That name resolves beside the program because scratch sits directly in
    // applicationDirPath.
    QString relative(const QString &name) const
    {
        return QDir(scratch.path()).dirName() + "/" + name;
    }

    // The QtTest macros here return from this helper only; a failure is still recorded against the
    // running test.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(scratch.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    // Runs once before every other slot, so a scratch folder that could not be made fails here
    // first.
    void initTestCase() { QVERIFY(scratch.isValid()); }

    // Compared as absolute paths, so resource_path may hand back either form.
    void path_is_beside_the_program()
    {
        QCOMPARE(QFileInfo(resource_path("x/notes.txt")).absoluteFilePath(),
                 QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("x/notes.txt"));
    }

    // A prefix laid out as installed: <prefix>/bin for the program and
    // <prefix>/share/orvane for its files, either or both holding the file.
    void lookup_order_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("beside the program") << true << false << "bin/notes.txt";
        QTest::newRow("installed") << false << true << "share/orvane/notes.txt";
        QTest::newRow("beside wins") << true << true << "bin/notes.txt";
        // When the file is in neither place, the path beside the program is still returned.
        QTest::newRow("nowhere") << false << false << "bin/notes.txt";
    }
    void lookup_order()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QDir root(prefix.path());
        QVERIFY(root.mkpath("bin") && root.mkpath("share/orvane"));
        // Opening for writing creates an empty file; only whether each file exists matters here.
        for (const auto &[wanted, name] :
             {std::pair{beside, "bin/notes.txt"}, std::pair{installed, "share/orvane/notes.txt"}}) {
            QFile file(root.filePath(name));
            if (wanted)
                QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(
            QFileInfo(resource_path_from(root.filePath("bin"), "notes.txt")).absoluteFilePath(),
            root.absoluteFilePath(expected));
    }

    // The rows expect UTF-8 decoding with CRLF and lone CR both turned into LF. A leading BOM is
    // kept as U+FEFF, and each invalid or cut-off byte sequence is replaced by one U+FFFD.
    void reads_text_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("Qt \xc3\xa9t\xc3\xa9\n")
                               << QStringLiteral("Qt été\n");
        QTest::newRow("empty") << QByteArray() << QString("");
        QTest::newRow("line ends") << QByteArray("a\r\nb\rc\n\r\nd\r") << QString("a\nb\nc\n\nd\n");
        QTest::newRow("bom kept") << QByteArray("\xef\xbb\xbfhi") << QStringLiteral("\ufeffhi");
        // Split into two literals because "\xffb" would be read as a single hex escape.
        QTest::newRow("bad bytes") << QByteArray("a\xff"
                                                 "b\xc3")
                                   << QStringLiteral("a\ufffdb\ufffd");
        QTest::newRow("cr before bad byte") << QByteArray("x\r\xfe") << QStringLiteral("x\n\ufffd");
    }
    void reads_text()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        write("text.txt", bytes);
        const std::optional<QString> text = read_bundled_text(relative("text.txt"));
        QVERIFY(text.has_value());
        QCOMPARE(*text, expected);
    }

    // Both a missing name and a directory give no value rather than an empty string.
    void unreadable_gives_nothing()
    {
        QVERIFY(!read_bundled_text(relative("missing.txt")).has_value());
        QVERIFY(QDir(scratch.path()).mkdir("a-directory"));
        QVERIFY(!read_bundled_text(relative("a-directory")).has_value());
    }

    // The build puts the shipped files beside the program.
    void shipped_files_beside_program()
    {
        const QDir dir = QFileInfo(program_path()).dir();

        QImageReader reader(dir.filePath("Orvane.ico"));
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        // The icon must hold at least three images, among them a 16- and a 256-pixel-wide one, and
        // every image is decoded, not only the first.
        QVERIFY(reader.imageCount() >= 3);
        QList<int> widths;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            widths << image.width();
        }
        QVERIFY(widths.contains(16));
        QVERIFY(widths.contains(256));

        // The notices file is read as UTF-8 and checked only for two marker strings.
        QFile notices(dir.filePath("THIRD-PARTY-NOTICES.txt"));
        QVERIFY(notices.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(notices.readAll());
        QVERIFY(text.contains("GNU LESSER GENERAL PUBLIC LICENSE"));
        QVERIFY(text.contains("zlib"));
    }
};

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
