#pragma once

// The browser profiles on this computer: where each browser of the Firefox
// and Chromium families keeps them (native, Flatpak and Snap installs on
// Linux; the documented folders on Windows and macOS), and their names as the
// browsers show them (profiles.ini, Local State).

#include <QString>
#include <vector>

namespace orvane {

// The folders the browsers' own folders are found under.
struct BrowserPlaces
{
    enum class System
    {
        unix_like,
        windows,
        macos
    };
    System system = System::unix_like;
    QString home;
    QString config_home;    // $XDG_CONFIG_HOME, else ~/.config
    QString app_data;       // Windows %APPDATA%
    QString local_app_data; // Windows %LOCALAPPDATA%

    // This computer's, from the environment.
    static BrowserPlaces current();
};

// How a browser keeps its bookmarks.
enum class BrowserKind
{
    firefox,  // places.sqlite in the profile folder
    chromium, // the JSON file Bookmarks in the profile folder
};

struct BrowserProfile
{
    QString browser;   // "Firefox", "Chromium (Snap)", "Brave (Flatpak)"
    QString name;      // the profile's name as the browser shows it
    QString directory; // the profile's folder
    BrowserKind kind = BrowserKind::firefox;
    bool is_default = false; // the profile the browser opens with
};

// Every profile that a browser's own list names (or, without a readable
// list, every Chromium profile folder), browsers in a fixed order and each
// browser's profiles in its list's order. A profile whose folder is gone is
// listed all the same, so that the reader can say so.
std::vector<BrowserProfile> find_browser_profiles(const BrowserPlaces &places);

// The profiles of one Firefox-family profiles.ini (folders relative to it or
// absolute), labelled `browser`.
std::vector<BrowserProfile> read_profiles_ini(const QString &ini_path, const QString &browser,
                                              bool windows_paths = false);

// The profiles of one Chromium-family user data folder, named from its Local
// State file, labelled `browser`.
std::vector<BrowserProfile> read_chromium_profiles(const QString &user_data_dir,
                                                   const QString &browser);

} // namespace orvane
