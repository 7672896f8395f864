// Link commands: add, edit, delete, open and move.
#include "core/duplicates.h"
#include "core/network.h"
#include "core/web_address.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <QWidgetAction>
#include <algorithm>
#include <map>

namespace orvane {

namespace {

// Menu texts treat '&' as a mnemonic marker; folder names must show as typed.
QString menu_text(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void MainWindow::on_add_link(const CategoryId &category_id)
{
    LinkDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const LinkValues values = dialog.get_values();
    if (!add_duplicate_anyway({values.url}))
        return;
    commands_->add_link(category_id, values);
}

bool MainWindow::add_duplicate_anyway(const QStringList &urls)
{
    const Link *first = nullptr;
    int known = 0;
    if (urls.size() == 1) {
        first = link_with_address(storage_.links(), urls.front());
        known = first ? 1 : 0;
    } else {
        QSet<QString> keys;
        for (const Link &link : storage_.links())
            keys.insert(address_key(link.url));
        for (const QString &url : urls)
            known += keys.contains(address_key(url));
    }
    if (known == 0)
        return true;
    QString text;
    if (first) {
        const Category *folder = find_category(storage_.categories(), first->category_id);
        text = QStringLiteral("Already in %1 as '%2'. Add it anyway?")
                   .arg(folder ? folder->name : DEFAULT_FOLDER_NAME, first->title);
    } else {
        text = known == urls.size()
                   ? QStringLiteral("All %1 links are already in the library. Add them anyway?")
                         .arg(known)
                   : QStringLiteral("%1 of the %2 links are already in the library. Add them "
                                    "anyway?")
                         .arg(known)
                         .arg(urls.size());
    }
    return confirm(this, QStringLiteral("Already in the Library"), text);
}

void MainWindow::on_edit_link(const QString &link_id)
{
    const Link *link = find_link(storage_.links(), link_id);
    if (!link)
        return;
    LinkDialog dialog(this, *link);
    if (dialog.exec() != QDialog::Accepted)
        return;
    commands_->edit_link(link_id, dialog.get_values());
}

void MainWindow::on_delete_link(const QString &link_id)
{
    const Link *link = find_link(storage_.links(), link_id);
    if (!link)
        return;
    const QString name = link->title;
    if (!confirm(this, QStringLiteral("Delete Link"),
                 QStringLiteral("Move '%1' to the Trash?").arg(name), MOVE_TO_TRASH, Undoable::yes))
        return;
    commands_->delete_link(link_id);
}

void MainWindow::on_open_link(const QString &link_id)
{
    on_open_links({link_id});
}

void MainWindow::on_open_links(const QStringList &link_ids)
{
    constexpr int ASK_ABOVE = 20;
    std::vector<QString> urls;
    std::vector<QString> opened;
    bool refused = false;
    for (const Link *link : find_links(storage_.links(), link_ids)) {
        if (link->url.trimmed().isEmpty())
            continue;
        // Only an http(s) address is handed to a browser or the system.
        if (const std::optional<QString> address = web_address(link->url)) {
            urls.push_back(*address);
            opened.push_back(link->id);
        } else {
            refused = true;
        }
    }
    if (refused) {
        warn(this, QStringLiteral("Invalid URL"),
             link_ids.size() == 1
                 ? QStringLiteral("This link's URL is not a web address (http or https). Edit the "
                                  "link to correct it.")
                 : QStringLiteral("Some of these links are not web addresses (http or https) and "
                                  "were not opened. Edit them to correct them."));
    }
    if (urls.size() > ASK_ABOVE && !confirm(this, QStringLiteral("Open Links"),
                                            QStringLiteral("Open %1 links?").arg(urls.size())))
        return;

    const JsonValue *setting = storage_.settings.find(u"browser");
    const bool system_default =
        !setting || (setting->is_string() && setting->as_string() == QLatin1String("default"));
    // A setting that is not text names no file.
    const QFileInfo program(setting && setting->is_string() ? setting->as_string() : QString());
    bool fell_back = false;
    if (!system_default &&
        (program.filePath().isEmpty() || !program.exists() || !program.isFile())) {
        warn(this, QStringLiteral("Browser not found"),
             QStringLiteral("The configured browser no longer exists. Falling back to the system "
                            "default. Check the path in Settings."));
        fell_back = true;
    }
    for (const QString &url : urls) {
        if (system_default || fell_back) {
            QDesktopServices::openUrl(QUrl(url));
            continue;
        }
        // One argument and no shell, so nothing in the URL is ever interpreted.
        // The absolute path starts the very file checked above, never a PATH match.
        if (!QProcess::startDetached(program.absoluteFilePath(), {url})) {
            warn(this, QStringLiteral("Browser not found"),
                 QStringLiteral("Could not launch the configured browser. Falling back to the "
                                "system default. Check the path in Settings."));
            fell_back = true;
            QDesktopServices::openUrl(QUrl(url));
        }
    }
    // What the quick launcher ranks by.
    if (!opened.empty())
        commands_->note_opened(opened);
}

void MainWindow::on_open_folder_links(const CategoryId &category_id)
{
    QStringList ids;
    for (const Link &link : storage_.get_links_for_category(category_id))
        ids << link.id;
    on_open_links(ids);
}

void MainWindow::on_delete_links(const QStringList &link_ids)
{
    if (link_ids.size() == 1) {
        on_delete_link(link_ids.front());
        return;
    }
    if (link_ids.isEmpty() ||
        !confirm(this, QStringLiteral("Delete Links"),
                 QStringLiteral("Move %1 links to the Trash?").arg(link_ids.size()), MOVE_TO_TRASH,
                 Undoable::yes))
        return;
    commands_->delete_links(std::vector<QString>(link_ids.begin(), link_ids.end()));
}

void MainWindow::on_copy_addresses(const QStringList &link_ids)
{
    QList<QUrl> urls;
    QStringList lines;
    for (const Link *link : find_links(storage_.links(), link_ids)) {
        if (!link->url.isEmpty()) {
            urls << QUrl(link->url);
            lines << link->url;
        }
    }
    if (lines.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

void MainWindow::on_check_links(const QStringList &link_ids)
{
    for (const Link *link : find_links(storage_.links(), link_ids))
        health_checker_->check_again(link->id, link->url);
}

void MainWindow::on_move_link(const QString &link_id)
{
    on_move_links({link_id});
}

void MainWindow::on_move_links(const QStringList &link_ids)
{
    const std::vector<const Link *> moving = find_links(storage_.links(), link_ids);
    if (moving.empty())
        return;
    // Copied: the menu's own loop may see the library change.
    const QString link_id = moving.front()->id;
    // The links' folder is left out of the list when they share one.
    const CategoryId source = moving.front()->category_id;
    bool shared = true;
    for (const Link *other : moving)
        if (other->category_id != source)
            shared = false;

    std::vector<const Category *> folders;
    for (const Category &category : storage_.categories()) {
        if (!shared || !source || category.id != *source)
            folders.push_back(&category);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });

    QMenu menu(this);
    // A label, not a section: the menu's style sheet drops a section's text.
    auto heading_label = new QLabel(
        link_ids.size() == 1 ? QStringLiteral("Move to folder")
                             : QStringLiteral("Move %1 links to folder").arg(link_ids.size()),
        &menu);
    heading_label->setObjectName(QStringLiteral("fieldLabel"));
    heading_label->setContentsMargins(22, 6, 22, 4);
    auto heading = new QWidgetAction(&menu);
    heading->setText(heading_label->text());
    heading->setDefaultWidget(heading_label);
    heading->setEnabled(false);
    menu.addAction(heading);
    std::map<QAction *, CategoryId> targets;
    const QString folder_icon = QStringLiteral("\U0001F4C1 ");
    if (!shared || source)
        targets[menu.addAction(folder_icon + menu_text(DEFAULT_FOLDER_NAME))] = std::nullopt;
    for (const Category *category : folders)
        targets[menu.addAction(folder_icon + menu_text(category->name))] = category->id;

    if (targets.empty()) {
        info(this, QStringLiteral("No other folders"),
             QStringLiteral("Create another folder first."));
        return;
    }

    QAction *chosen = menu.exec(move_menu_anchor(link_id));
    const auto it = targets.find(chosen);
    if (it == targets.end())
        return;
    commands_->move_links(std::vector<QString>(link_ids.begin(), link_ids.end()), it->second);
}

} // namespace orvane
