#pragma once

// The window's top bar: Back, the page's title, the search field, and the
// buttons of the page showing. It holds no state of its own beyond what it
// shows; the window sets it for each page.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class Toolbar : public QWidget
{
    Q_OBJECT
public:
    explicit Toolbar(QWidget *parent = nullptr);

    QPushButton *back_button() const { return back_; }
    QLabel *title() const { return title_; }
    QLineEdit *search_field() const { return search_; }
    QPushButton *new_folder_button() const { return new_folder_; }
    QPushButton *add_link_button() const { return add_link_; }
    QPushButton *options_button() const { return options_; }
    QPushButton *settings_button() const { return settings_; }

    // The title and its style: "appTitle" on the desktop, "folderHeaderTitle"
    // elsewhere.
    void set_title(const QString &text, bool app_title);

private:
    QPushButton *back_;
    QLabel *title_;
    QLineEdit *search_;
    QPushButton *new_folder_;
    QPushButton *add_link_;
    QPushButton *options_;
    QPushButton *settings_;
};

} // namespace orvane
