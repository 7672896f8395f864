#include "resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace orvane {

QString resource_path(const QString &relative_path)
{
    // Shipped files sit beside the executable, in the build tree and when installed.
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative_path);
}

std::optional<QString> read_bundled_text(const QString &relative_path)
{
    QFile file(resource_path(relative_path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    // ConvertInitialBom keeps a leading BOM as U+FEFF instead of dropping it;
    // bad sequences come out as U+FFFD.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    QString text = decode(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace orvane
