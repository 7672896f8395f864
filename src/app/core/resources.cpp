#include "core/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifndef ORVANE_DATA_DIR_FROM_PROGRAM
#define ORVANE_DATA_DIR_FROM_PROGRAM "../share/orvane"
#endif

namespace orvane {

QString resource_path_from(const QString &program_dir, const QString &relative_path)
{
    const QDir dir(program_dir);
    const QString beside = dir.filePath(relative_path);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral(ORVANE_DATA_DIR_FROM_PROGRAM "/") + relative_path));
    // Neither there: name the place beside the program, as in the build tree.
    return QFileInfo::exists(installed) ? installed : beside;
}

QString resource_path(const QString &relative_path)
{
    return resource_path_from(QCoreApplication::applicationDirPath(), relative_path);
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
