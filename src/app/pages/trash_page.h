#pragma once

// The Trash page: what was deleted, newest first, to restore or delete for
// good.

#include <QWidget>

namespace orvane {

class FaviconService;
class Trash;
class TrashView;

class TrashPage : public QWidget
{
    Q_OBJECT
public:
    TrashPage(const Trash &trash, FaviconService *favicons, QWidget *parent = nullptr);

    TrashView *view() const { return view_; }
    void refresh();

private:
    const Trash &trash_;
    FaviconService *favicons_;
    TrashView *view_;
};

} // namespace orvane
