#pragma once

// The quick launcher: a small palette over the window with a text box and
// the best matches under it. It holds display data only; its owner ranks
// the links for each text and fills the rows.

#include <QFrame>
#include <QIcon>
#include <QString>
#include <vector>

class QLineEdit;
class QListWidget;

namespace orvane {

struct LauncherRow
{
    QString link_id;
    QString title;
    QString address;
    QString folder;
    QIcon icon;
};

class QuickLauncher : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MAX_ROWS = 12;

    explicit QuickLauncher(QWidget *parent);

    // Shows the palette over its parent with an empty text box.
    void open();
    void set_rows(const std::vector<LauncherRow> &rows);

    QLineEdit *text_box() const { return text_box_; }
    QListWidget *list() const { return list_; }
    // The link Enter would act on: the selected row, else the top one.
    QString chosen_id() const;

Q_SIGNALS:
    void text_changed(const QString &text);
    // Enter: open in the browser. Alt+Enter: show on its folder page.
    void open_requested(const QString &link_id);
    void show_requested(const QString &link_id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void act(bool show);

    QLineEdit *text_box_;
    QListWidget *list_;
};

} // namespace orvane
