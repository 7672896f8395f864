#pragma once

// The search page: the links whose title, description or URL hold the
// query, in title order. A keystroke's search waits for the typing to pause.

#include "core/link_search.h"

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace orvane {

class FaviconService;
class LinkGridWidget;
class LinkHealthChecker;
class Storage;

class SearchPage : public QWidget
{
    Q_OBJECT
public:
    SearchPage(const Storage &storage, FaviconService *favicons, LinkHealthChecker *health,
               QWidget *parent = nullptr);

    LinkGridWidget *grid() const { return grid_; }
    // The pause after a keystroke before its search runs.
    QTimer *debounce() const { return debounce_; }
    // "No links match '…'." while a search found nothing.
    QLabel *empty_hint() const { return hint_; }

    // Searches for `query` once the typing pauses.
    void search_soon(const QString &query);
    // Runs the search waiting, or the last one again, at once; with
    // keep_selection the selected results stay selected.
    void search_now(bool keep_selection = false);
    // Ends the search: nothing waits, and nothing is searched for.
    void cancel();

private:
    const Storage &storage_;
    LinkGridWidget *grid_;
    QTimer *debounce_;
    QLabel *hint_;
    LinkSearch search_;
    QString query_;
};

} // namespace orvane
