// The quick launcher, and links offered from outside the program.
#include "core/duplicates.h"
#include "core/icon_generator.h"
#include "core/launch_request.h"
#include "core/network.h"
#include "core/text_case.h"
#include "core/text_limit.h"
#include "core/web_address.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "single_instance.h"
#include "ui_text.h"
#include "widgets/quick_launcher.h"
#include "widgets/toolbar.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QUrl>

namespace orvane {

namespace {

constexpr int ROW_ICON = 48;

} // namespace

void MainWindow::open_launcher()
{
    if (QApplication::activeModalWidget())
        return;
    // The library may have changed since the last time.
    launch_ranking_.reset();
    launcher_->open();
}

void MainWindow::fill_launcher(const QString &text)
{
    const std::vector<Link> &links = storage_.links();
    const std::vector<int> best = launch_ranking_.best(links, text, QuickLauncher::MAX_ROWS,
                                                       commands_->now().toMSecsSinceEpoch());
    QHash<QString, QString> folder_names;
    for (const Category &folder : storage_.categories())
        folder_names.insert(folder.id, folder.name);
    std::vector<LauncherRow> rows;
    rows.reserve(best.size());
    for (const int index : best) {
        const Link &link = links[std::size_t(index)];
        LauncherRow row;
        row.link_id = link.id;
        row.title = link.title.isEmpty() ? link.url : link.title;
        row.address = link.url;
        row.folder = link.category_id ? folder_names.value(*link.category_id, DEFAULT_FOLDER_NAME)
                                      : DEFAULT_FOLDER_NAME;
        const QPixmap favicon = favicon_service_
                                    ? favicon_service_->get_cached_pixmap(extract_domain(link.url))
                                    : QPixmap();
        row.icon = compose_link_tile(link.title, link.description, link.color, favicon,
                                     std::nullopt, ROW_ICON);
        rows.push_back(std::move(row));
    }
    launcher_->set_rows(rows);
}

void MainWindow::offer_link(const AddRequest &request)
{
    _bring_to_front(this);
    AddressRefusal refusal = AddressRefusal::damaged;
    const std::optional<QString> address = web_address(request.url, &refusal, BareAddress::refuse);
    if (!address) {
        // Enough of it to recognise; the rest could fill the screen.
        const QString shown = request.url.left(200);
        warn(this, QStringLiteral("Not a Web Address"),
             refusal == AddressRefusal::too_long
                 ? QStringLiteral("The address given to Orvane is too long to keep.")
                 : QStringLiteral("Orvane only keeps web addresses (http or https), so it did not "
                                  "take this one:\n\n%1")
                       .arg(shown));
        return;
    }

    // The folder named, else the one showing, else the Base Folder.
    CategoryId folder = page_ == Page::Folder ? current_folder() : std::nullopt;
    const QString wanted = request.folder.trimmed();
    bool named_missing = false;
    if (!wanted.isEmpty()) {
        named_missing = true;
        if (folder_name_key(wanted) == folder_name_key(DEFAULT_FOLDER_NAME)) {
            folder = std::nullopt;
            named_missing = false;
        }
        for (const Category &c : storage_.categories()) {
            if (named_missing && folder_name_key(c.name) == folder_name_key(wanted)) {
                folder = c.id;
                named_missing = false;
            }
        }
    }

    LinkDialog dialog(this);
    dialog.url_edit->setText(*address);
    QString title = request.title.simplified();
    cut_to_limit(title);
    dialog.title_edit->setText(title.isEmpty() ? QUrl(*address).host() : title);
    dialog.set_folder_choice(storage_.categories(), DEFAULT_FOLDER_NAME, folder);
    QStringList notes;
    if (const Link *known = link_with_address(storage_.links(), *address)) {
        const Category *in = find_category(storage_.categories(), known->category_id);
        notes << QStringLiteral("This address is already in %1 as '%2'.")
                     .arg(in ? in->name : DEFAULT_FOLDER_NAME, known->title);
    }
    if (named_missing)
        notes << QStringLiteral("There is no folder named '%1'.").arg(wanted);
    dialog.set_notice(notes.join(QLatin1Char(' ')));
    if (dialog.exec() != QDialog::Accepted)
        return;
    commands_->add_link(dialog.chosen_folder(), dialog.get_values());
}

} // namespace orvane
