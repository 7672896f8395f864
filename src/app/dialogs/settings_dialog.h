#pragma once

// The settings dialog: browser choice, theme with live preview, backup and
// about. Whatever state it closes in becomes the saved configuration.

#include "core/json.h"

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <map>

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTextEdit;

namespace orvane {

extern const char *const APP_VERSION; // "1.0.0"

// The colour slots of the custom theme, in their stored order.
extern const char *const COLOR_SLOTS[5];

// File filter of "Browse..." for a browser program on Windows or elsewhere.
QString browser_file_filter(bool windows);

class ColorSwatch : public QPushButton
{
    Q_OBJECT
public:
    // `what` names the colour for screen readers: "Background" reads as
    // "Background colour, #141726".
    explicit ColorSwatch(const QString &color, const QString &what = QString(),
                         QWidget *parent = nullptr);

    void set_color(const QString &color);
    const QString &color() const { return _color; }

Q_SIGNALS:
    void color_changed(const QString &color);

private:
    void _pick();

    QString _color;
    QString _what;
};

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr, const JsonObject &settings = {});

    JsonObject get_settings() const;

    JsonObject settings;
    QButtonGroup *browser_group = nullptr;
    QRadioButton *_default_radio = nullptr;
    QRadioButton *_custom_radio = nullptr;
    QLineEdit *browser_path_edit = nullptr;
    // The bookmarklet that hands the browser's page to orvane://add.
    QLineEdit *bookmarklet_edit = nullptr;
    QPushButton *copy_bookmarklet_btn = nullptr;
    QButtonGroup *theme_group = nullptr;
    QRadioButton *_dark_radio = nullptr;
    QRadioButton *_light_radio = nullptr;
    QRadioButton *_custom_theme_radio = nullptr;
    // Slot key -> swatch; iterate with COLOR_SLOTS for the stored order.
    std::map<QString, ColorSwatch *> swatches;
    QTabWidget *tabs = nullptr;
    QTextEdit *notices_view = nullptr;

Q_SIGNALS:
    void settings_changed(const orvane::JsonObject &settings);
    void export_requested(const QString &path);
    void import_requested(const QString &path);
    void bookmarks_import_requested(const QString &path);
    void browser_import_requested();
    void bookmarks_export_requested(const QString &path);
    void snapshot_restore_requested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_build_browser_tab();
    QWidget *_build_theme_tab();
    QWidget *_build_backup_tab();
    QWidget *_build_about_tab();
    void _browse_browser();
    void _ask_export();
    void _ask_import();
    void _ask_import_bookmarks();
    void _ask_export_bookmarks();
    void _emit_live_preview();
};

} // namespace orvane
