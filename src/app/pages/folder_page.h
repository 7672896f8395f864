#pragma once

// The folder page: one folder's links as tiles placed freely on a grid, in a
// scroll area, with a hint while the folder is empty.

#include "core/models.h"

#include <QWidget>

class QLabel;
class QScrollArea;

namespace orvane {

class DesktopCanvas;
class FaviconService;
class LinkHealthChecker;
class Storage;

class FolderPage : public QWidget
{
    Q_OBJECT
public:
    FolderPage(const Storage &storage, FaviconService *favicons, LinkHealthChecker *health,
               QWidget *parent = nullptr);

    DesktopCanvas *canvas() const { return canvas_; }
    // The folder shown (nothing: the Base Folder).
    const CategoryId &folder() const { return folder_; }

    void show_folder(const CategoryId &folder);
    // Refills from the store; with keep_place also the selected tile and
    // the scroll position.
    void refresh(bool keep_place = false);
    void adjust_hint();
    // Selects a link's tile and scrolls it into view.
    void show_link(const QString &link_id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Links without a stored cell flow through the columns that fit the
    // page's width, a vertical scroll bar's width kept free so that its
    // coming and going never changes the count.
    void fit_columns();

    const Storage &storage_;
    CategoryId folder_;
    DesktopCanvas *canvas_;
    QScrollArea *scroll_;
    QLabel *hint_;
};

} // namespace orvane
