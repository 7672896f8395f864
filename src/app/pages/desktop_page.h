#pragma once

// The desktop page: every folder and the Trash as icons, with a hint below
// them while the library holds no link. It shows what the store holds and
// reports gestures through its grid's signals.

#include "core/models.h"

#include <QWidget>
#include <vector>

class QLabel;

namespace orvane {

class FolderGridWidget;
class Storage;
class Trash;

class DesktopPage : public QWidget
{
    Q_OBJECT
public:
    DesktopPage(const Storage &storage, const Trash &trash, QWidget *parent = nullptr);

    FolderGridWidget *grid() const { return grid_; }
    // The folders as last shown, for telling whether they changed since.
    const std::vector<Category> &shown_folders() const { return shown_; }

    // Refills from the store, keeping the user's scroll position; with
    // keep_selection also the selected folders.
    void refresh(bool keep_selection = false);
    // Lines the hint up below the folders (after a restyle, say).
    void place_hint();

private:
    const Storage &storage_;
    const Trash &trash_;
    FolderGridWidget *grid_;
    QLabel *hint_;
    std::vector<Category> shown_;
};

} // namespace orvane
