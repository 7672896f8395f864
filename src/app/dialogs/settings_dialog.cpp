#include "dialogs/settings_dialog.h"

#include "core/launch_request.h"
#include "core/resources.h"
#include "core/theme_manager.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

const char *const APP_VERSION = ORVANE_VERSION;
const char *const COLOR_SLOTS[5] = {"background", "surface", "accent", "text", "text_secondary"};

namespace {

QFrame *horizontal_line()
{
    auto line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

QLabel *wrapped_label(const QString &text)
{
    auto label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QLabel *field_label(const QString &text)
{
    auto label = new QLabel(text);
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

QString home_path()
{
    return QDir::homePath();
}

// Text of a swatch's start value; values are shown as stored, valid or not.
QString color_text(const JsonValue &value)
{
    if (value.is_string())
        return value.as_string();
    if (value.is_integer())
        return value.integer_text();
    if (value.is_float())
        return format_float(value.as_double());
    return QString();
}

} // namespace

ColorSwatch::ColorSwatch(const QString &color, const QString &what, QWidget *parent)
    : QPushButton(parent), _what(what)
{
    setFixedSize(36, 28);
    set_color(color);
    connect(this, &QPushButton::clicked, this, &ColorSwatch::_pick);
}

void ColorSwatch::set_color(const QString &color)
{
    _color = color;
    setAccessibleName(QStringLiteral("%1 colour, %2").arg(_what, color));
    setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #55555a; border-radius: 5px;")
            .arg(color));
}

void ColorSwatch::_pick()
{
    QColorDialog dialog(QColor(_color), this);
    dialog.setWindowTitle(QStringLiteral("Choose color"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor picked = dialog.selectedColor();
    if (!picked.isValid())
        return;
    const QString name = picked.name();
    set_color(name);
    Q_EMIT color_changed(name);
}

SettingsDialog::SettingsDialog(QWidget *parent, const JsonObject &settings_map)
    : QDialog(parent), settings(settings_map)
{
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(460);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    tabs = new QTabWidget;
    tabs->addTab(_build_browser_tab(), QStringLiteral("Browser"));
    tabs->addTab(_build_theme_tab(), QStringLiteral("Theme"));
    tabs->addTab(_build_backup_tab(), QStringLiteral("Backup"));
    tabs->addTab(_build_about_tab(), QStringLiteral("About"));
    layout->addWidget(tabs);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    auto close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("secondaryButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Wired only now, so building the dialog sends no preview.
    for (const auto &entry : swatches)
        connect(entry.second, &ColorSwatch::color_changed, this,
                &SettingsDialog::_emit_live_preview);
    for (QRadioButton *radio : {_dark_radio, _light_radio, _custom_theme_radio})
        connect(radio, &QRadioButton::toggled, this, &SettingsDialog::_emit_live_preview);

    // No default button: Enter in the path field must not open a file or colour dialog.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
}

QWidget *SettingsDialog::_build_browser_tab()
{
    auto page = new QWidget;
    auto layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addWidget(wrapped_label(QStringLiteral("Choose which browser links should open in.")));

    const JsonValue browser = settings.contains(u"browser") ? settings.value(u"browser")
                                                            : JsonValue(QStringLiteral("default"));
    const bool is_default = browser.is_string() && browser.as_string() == QLatin1String("default");

    _default_radio = new QRadioButton(QStringLiteral("System default browser"));
    _custom_radio = new QRadioButton(QStringLiteral("Custom:"));
    browser_group = new QButtonGroup(this);
    browser_group->setExclusive(true);
    browser_group->addButton(_default_radio, 0);
    browser_group->addButton(_custom_radio, 1);
    (is_default ? _default_radio : _custom_radio)->setChecked(true);
    layout->addWidget(_default_radio);

    auto row = new QHBoxLayout;
    row->addWidget(_custom_radio);
    browser_path_edit = new QLineEdit;
    browser_path_edit->setPlaceholderText(QStringLiteral("Path to browser executable..."));
    if (!is_default && browser.is_string())
        browser_path_edit->setText(browser.as_string());
    row->addWidget(browser_path_edit, 1);
    auto browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QStringLiteral("secondaryButton"));
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::_browse_browser);
    row->addWidget(browse);
    layout->addLayout(row);

    layout->addWidget(horizontal_line());
    layout->addWidget(field_label(QStringLiteral("Browser button")));
    auto button_row = new QHBoxLayout;
    bookmarklet_edit = new QLineEdit(bookmarklet_text());
    bookmarklet_edit->setReadOnly(true);
    bookmarklet_edit->setCursorPosition(0);
    button_row->addWidget(bookmarklet_edit, 1);
    copy_bookmarklet_btn = new QPushButton(QStringLiteral("Copy"));
    copy_bookmarklet_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(copy_bookmarklet_btn, &QPushButton::clicked, this,
            [] { QGuiApplication::clipboard()->setText(bookmarklet_text()); });
    button_row->addWidget(copy_bookmarklet_btn);
    layout->addLayout(button_row);
    layout->addWidget(wrapped_label(QStringLiteral(
        "Add a bookmark to your browser's bookmarks bar with this text as its address: pressing "
        "it on any page opens Orvane's Add Link dialog for that page.")));
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::_build_theme_tab()
{
    auto page = new QWidget;
    auto layout = new QVBoxLayout(page);
    layout->setSpacing(12);

    const JsonValue theme =
        settings.contains(u"theme") ? settings.value(u"theme") : JsonValue(QStringLiteral("dark"));
    const QString theme_name = theme.is_string() ? theme.as_string() : QString();

    _dark_radio = new QRadioButton(QStringLiteral("Dark (preset)"));
    _light_radio = new QRadioButton(QStringLiteral("Light (preset)"));
    _custom_theme_radio = new QRadioButton(QStringLiteral("Custom colors"));
    theme_group = new QButtonGroup(this);
    theme_group->setExclusive(true);
    theme_group->addButton(_dark_radio, 0);
    theme_group->addButton(_light_radio, 1);
    theme_group->addButton(_custom_theme_radio, 2);
    if (theme_name == QLatin1String("dark"))
        _dark_radio->setChecked(true);
    else if (theme_name == QLatin1String("light"))
        _light_radio->setChecked(true);
    else if (theme_name == QLatin1String("custom"))
        _custom_theme_radio->setChecked(true);
    layout->addWidget(_dark_radio);
    layout->addWidget(_light_radio);
    layout->addWidget(_custom_theme_radio);
    layout->addWidget(horizontal_line());

    const JsonValue custom = settings.value(u"custom_colors");
    const bool use_preset = !custom.is_object() || custom.as_object().empty();
    const Palette dark = PRESET_THEMES.value(QStringLiteral("dark"));

    static const char *const labels[5] = {"Background", "Panels / Folders", "Accent", "Text",
                                          "Secondary text"};
    auto grid = new QGridLayout;
    grid->setSpacing(10);
    for (int row = 0; row < 5; ++row) {
        const QString slot = QString::fromLatin1(COLOR_SLOTS[row]);
        QString start;
        if (use_preset) {
            start = dark.slot(slot);
        } else if (const JsonValue *v = custom.as_object().find(slot)) {
            start = color_text(*v);
        } else {
            start = QStringLiteral("#5b8cff");
        }
        auto swatch = new ColorSwatch(start, QString::fromLatin1(labels[row]));
        swatches[slot] = swatch;
        grid->addWidget(new QLabel(QString::fromLatin1(labels[row])), row, 0);
        grid->addWidget(swatch, row, 1);
    }
    layout->addLayout(grid);
    layout->addStretch();
    return page;
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tab widget asks for its pages' plain size hints; at the dialog's
    // width their wrapped texts need more rows, and would be cut.
    const QWidget *current = tabs->currentWidget();
    const int page_width = current->width();
    int needed = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget *page = tabs->widget(i);
        page->ensurePolished();
        needed = std::max(needed, page->hasHeightForWidth() ? page->heightForWidth(page_width)
                                                            : page->sizeHint().height());
    }
    if (needed > current->height())
        resize(width(), height() + needed - current->height());
}

QWidget *SettingsDialog::_build_backup_tab()
{
    auto page = new QWidget;
    auto layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    layout->addWidget(field_label(QStringLiteral("EXPORT")));
    layout->addWidget(wrapped_label(QStringLiteral(
        "Save your whole library (folders + links) to a JSON file. To export just one folder "
        "instead, right-click it on the desktop (or use its \"Options\" menu) and choose "
        "\"Export folder...\".")));
    auto export_btn = new QPushButton(QStringLiteral("Export Library..."));
    connect(export_btn, &QPushButton::clicked, this, &SettingsDialog::_ask_export);
    layout->addWidget(export_btn);
    layout->addWidget(horizontal_line());
    layout->addWidget(field_label(QStringLiteral("IMPORT")));
    layout->addWidget(wrapped_label(QStringLiteral(
        "Add folders and links from a JSON file into your current library \u2014 works with a "
        "full-library export or a single exported folder. Existing folders with the same name "
        "are reused, not duplicated; links that already exist are skipped.")));
    auto import_btn = new QPushButton(QStringLiteral("Import Folder / Libraries..."));
    import_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(import_btn, &QPushButton::clicked, this, &SettingsDialog::_ask_import);
    layout->addWidget(import_btn);
    layout->addWidget(horizontal_line());
    layout->addWidget(field_label(QStringLiteral("BROWSER BOOKMARKS")));
    layout->addWidget(wrapped_label(QStringLiteral(
        "Bring in the bookmarks of a browser on this computer (Firefox, Chrome, Edge, Brave, "
        "Vivaldi, Opera and their kin), or the bookmarks file that a browser or a bookmark "
        "service exports (an .html file), folders and all; links already there are skipped. "
        "Export writes your library as such a file for any browser to import.")));
    // One under the other, full width like the buttons above: side by side
    // their texts do not fit the dialog's width.
    auto import_browser_btn = new QPushButton(QStringLiteral("Import from a Browser..."));
    import_browser_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(import_browser_btn, &QPushButton::clicked, this,
            &SettingsDialog::browser_import_requested);
    layout->addWidget(import_browser_btn);
    auto import_bookmarks_btn = new QPushButton(QStringLiteral("Import Browser Bookmarks..."));
    import_bookmarks_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(import_bookmarks_btn, &QPushButton::clicked, this,
            &SettingsDialog::_ask_import_bookmarks);
    layout->addWidget(import_bookmarks_btn);
    auto export_bookmarks_btn = new QPushButton(QStringLiteral("Export Browser Bookmarks..."));
    export_bookmarks_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(export_bookmarks_btn, &QPushButton::clicked, this,
            &SettingsDialog::_ask_export_bookmarks);
    layout->addWidget(export_bookmarks_btn);
    layout->addWidget(horizontal_line());
    layout->addWidget(field_label(QStringLiteral("SNAPSHOTS")));
    layout->addWidget(wrapped_label(QStringLiteral(
        "Orvane keeps a copy of your library every day and before merges, imports and emptying "
        "the trash. Restore one to get back links lost at once.")));
    auto restore_btn = new QPushButton(QStringLiteral("Restore a Snapshot..."));
    restore_btn->setObjectName(QStringLiteral("secondaryButton"));
    connect(restore_btn, &QPushButton::clicked, this, &SettingsDialog::snapshot_restore_requested);
    layout->addWidget(restore_btn);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::_build_about_tab()
{
    auto page = new QWidget;
    auto layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    auto title = new QLabel(QStringLiteral("Orvane %1").arg(QString::fromLatin1(APP_VERSION)));
    title->setObjectName(QStringLiteral("folderHeaderTitle"));
    layout->addWidget(title);
    layout->addWidget(wrapped_label(
        QStringLiteral("A desktop-style manager for the links you actually keep.\nYour data "
                       "lives in a plain JSON file you can back up or edit.")));
    layout->addWidget(horizontal_line());
    layout->addWidget(field_label(QStringLiteral("THIRD-PARTY SOFTWARE")));

    notices_view = new QTextEdit;
    notices_view->setReadOnly(true);
    notices_view->setLineWrapMode(QTextEdit::WidgetWidth);
    const std::optional<QString> notices =
        read_bundled_text(QStringLiteral("THIRD-PARTY-NOTICES.txt"));
    if (notices && !notices->isEmpty()) {
        notices_view->setPlainText(*notices);
    } else {
        notices_view->setPlainText(QStringLiteral(
            "Orvane is built with Qt, used under the GNU Lesser General Public License, "
            "version 3.\n\nThe full third-party notices file was not found with the "
            "application."));
    }
    layout->addWidget(notices_view, 1);
    return page;
}

QString browser_file_filter(bool windows)
{
    // Programs elsewhere carry no extension to filter on.
    return windows ? QStringLiteral("Executables (*.exe);;All files (*.*)")
                   : QStringLiteral("All files (*)");
}

void SettingsDialog::_browse_browser()
{
#ifdef Q_OS_WIN
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select browser executable"), home_path(),
                                     browser_file_filter(windows));
    if (path.isEmpty())
        return;
    browser_path_edit->setText(path);
    _custom_radio->setChecked(true);
}

void SettingsDialog::_ask_export()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Library"),
        QDir(home_path()).filePath(QStringLiteral("orvane_export.json")),
        QStringLiteral("JSON (*.json)"));
    if (!path.isEmpty())
        Q_EMIT export_requested(path);
}

void SettingsDialog::_ask_import()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Folder / Library"), home_path(),
                                     QStringLiteral("JSON (*.json)"));
    if (!path.isEmpty())
        Q_EMIT import_requested(path);
}

void SettingsDialog::_ask_import_bookmarks()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Browser Bookmarks"), home_path(),
                                     QStringLiteral("Bookmark files (*.html *.htm)"));
    if (!path.isEmpty())
        Q_EMIT bookmarks_import_requested(path);
}

void SettingsDialog::_ask_export_bookmarks()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Browser Bookmarks"),
        QDir(home_path()).filePath(QStringLiteral("orvane_bookmarks.html")),
        QStringLiteral("Bookmark files (*.html *.htm)"));
    if (!path.isEmpty())
        Q_EMIT bookmarks_export_requested(path);
}

void SettingsDialog::_emit_live_preview()
{
    Q_EMIT settings_changed(get_settings());
}

JsonObject SettingsDialog::get_settings() const
{
    JsonObject out = settings;
    const QString path = browser_path_edit->text().trimmed();
    if (_custom_radio->isChecked() && !path.isEmpty()) {
        out.insert(QStringLiteral("browser"), path);
        const int cut =
            std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        out.insert(QStringLiteral("browser_name"), path.mid(cut + 1));
    } else {
        out.insert(QStringLiteral("browser"), QStringLiteral("default"));
        out.insert(QStringLiteral("browser_name"), QStringLiteral("System Default"));
    }

    QString theme = QStringLiteral("custom");
    if (_dark_radio->isChecked())
        theme = QStringLiteral("dark");
    else if (_light_radio->isChecked())
        theme = QStringLiteral("light");
    out.insert(QStringLiteral("theme"), theme);

    JsonObject colors;
    for (const char *slot : COLOR_SLOTS) {
        const QString key = QString::fromLatin1(slot);
        colors.insert(key, swatches.at(key)->color());
    }
    out.insert(QStringLiteral("custom_colors"), std::move(colors));
    return out;
}

} // namespace orvane
