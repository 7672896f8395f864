// Link commands: add, edit, delete, open and move.
#include "core/web_address.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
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
    commands_->add_link(category_id, dialog.get_values());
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
                 QStringLiteral("Move '%1' to the Trash?").arg(name)))
        return;
    commands_->delete_link(link_id);
}

void MainWindow::on_open_link(const QString &link_id)
{
    const Link *link = find_link(storage_.links(), link_id);
    if (!link || link->url.trimmed().isEmpty())
        return;
    // Only an http(s) address is handed to a browser or the system.
    const std::optional<QString> address = web_address(link->url);
    if (!address) {
        warn(this, QStringLiteral("Invalid URL"),
             QStringLiteral("This link's URL is not a web address (http or https). Edit the link "
                            "to correct it."));
        return;
    }
    const QString url = *address;
    const QUrl url_for_system(url);

    const JsonValue *setting = storage_.settings.find(u"browser");
    if (!setting || (setting->is_string() && setting->as_string() == QLatin1String("default"))) {
        QDesktopServices::openUrl(url_for_system);
        return;
    }

    // A setting that is not text names no file.
    const QFileInfo program(setting->is_string() ? setting->as_string() : QString());
    if (program.filePath().isEmpty() || !program.exists() || !program.isFile()) {
        warn(this, QStringLiteral("Browser not found"),
             QStringLiteral("The configured browser no longer exists. Falling back to the system "
                            "default. Check the path in Settings."));
        QDesktopServices::openUrl(url_for_system);
        return;
    }

    // One argument and no shell, so nothing in the URL is ever interpreted.
    // The absolute path starts the very file checked above, never a PATH match.
    if (!QProcess::startDetached(program.absoluteFilePath(), {url})) {
        warn(this, QStringLiteral("Browser not found"),
             QStringLiteral("Could not launch the configured browser. Falling back to the system "
                            "default. Check the path in Settings."));
        QDesktopServices::openUrl(url_for_system);
    }
}

void MainWindow::on_move_link(const QString &link_id)
{
    const Link *link = find_link(storage_.links(), link_id);
    if (!link)
        return;
    const CategoryId source = link->category_id;

    std::vector<const Category *> folders;
    for (const Category &category : storage_.categories()) {
        if (!source || category.id != *source)
            folders.push_back(&category);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });

    QMenu menu(this);
    // A label, not a section: the menu's style sheet drops a section's text.
    auto heading_label = new QLabel(QStringLiteral("Move to folder"), &menu);
    heading_label->setObjectName(QStringLiteral("fieldLabel"));
    heading_label->setContentsMargins(22, 6, 22, 4);
    auto heading = new QWidgetAction(&menu);
    heading->setText(heading_label->text());
    heading->setDefaultWidget(heading_label);
    heading->setEnabled(false);
    menu.addAction(heading);
    std::map<QAction *, CategoryId> targets;
    const QString folder_icon = QStringLiteral("\U0001F4C1 ");
    if (source)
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
    commands_->move_link(link_id, it->second);
}

} // namespace orvane
