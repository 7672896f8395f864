#include "core/browser_profiles.h"

#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <limits>

namespace orvane {

namespace {

using System = BrowserPlaces::System;

enum class Base
{
    home,
    config,         // XDG config folder
    app_data,       // Windows, roaming
    local_app_data, // Windows, local
    app_support,    // macOS ~/Library/Application Support
};

struct Location
{
    System system;
    const char *browser;
    BrowserKind kind;
    Base base;
    const char *path; // under the base: the folder of profiles.ini, or the user data folder
};

constexpr BrowserKind FIREFOX = BrowserKind::firefox;
constexpr BrowserKind CHROMIUM = BrowserKind::chromium;

// In the order they are listed. Firefox ESR shares Firefox's folders.
const Location LOCATIONS[] = {
    {System::unix_like, "Firefox", FIREFOX, Base::home, ".mozilla/firefox"},
    {System::unix_like, "Firefox", FIREFOX, Base::config, "mozilla/firefox"},
    {System::unix_like, "Firefox (Flatpak)", FIREFOX, Base::home,
     ".var/app/org.mozilla.firefox/.mozilla/firefox"},
    {System::unix_like, "Firefox (Flatpak)", FIREFOX, Base::home,
     ".var/app/org.mozilla.firefox/config/mozilla/firefox"},
    {System::unix_like, "Firefox (Snap)", FIREFOX, Base::home,
     "snap/firefox/common/.mozilla/firefox"},
    {System::unix_like, "LibreWolf", FIREFOX, Base::home, ".librewolf"},
    {System::unix_like, "LibreWolf (Flatpak)", FIREFOX, Base::home,
     ".var/app/io.gitlab.librewolf-community/.librewolf"},
    {System::unix_like, "Waterfox", FIREFOX, Base::home, ".waterfox"},
    {System::unix_like, "Waterfox (Flatpak)", FIREFOX, Base::home,
     ".var/app/net.waterfox.waterfox/.waterfox"},
    {System::unix_like, "Chromium", CHROMIUM, Base::config, "chromium"},
    {System::unix_like, "Chromium (Flatpak)", CHROMIUM, Base::home,
     ".var/app/org.chromium.Chromium/config/chromium"},
    {System::unix_like, "Chromium (Snap)", CHROMIUM, Base::home, "snap/chromium/common/chromium"},
    {System::unix_like, "Chrome", CHROMIUM, Base::config, "google-chrome"},
    {System::unix_like, "Chrome Beta", CHROMIUM, Base::config, "google-chrome-beta"},
    {System::unix_like, "Chrome Dev", CHROMIUM, Base::config, "google-chrome-unstable"},
    {System::unix_like, "Chrome (Flatpak)", CHROMIUM, Base::home,
     ".var/app/com.google.Chrome/config/google-chrome"},
    {System::unix_like, "Brave", CHROMIUM, Base::config, "BraveSoftware/Brave-Browser"},
    {System::unix_like, "Brave (Flatpak)", CHROMIUM, Base::home,
     ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"},
    {System::unix_like, "Brave (Snap)", CHROMIUM, Base::home,
     "snap/brave/current/.config/BraveSoftware/Brave-Browser"},
    {System::unix_like, "Edge", CHROMIUM, Base::config, "microsoft-edge"},
    {System::unix_like, "Edge Beta", CHROMIUM, Base::config, "microsoft-edge-beta"},
    {System::unix_like, "Edge Dev", CHROMIUM, Base::config, "microsoft-edge-dev"},
    {System::unix_like, "Edge (Flatpak)", CHROMIUM, Base::home,
     ".var/app/com.microsoft.Edge/config/microsoft-edge"},
    {System::unix_like, "Vivaldi", CHROMIUM, Base::config, "vivaldi"},
    {System::unix_like, "Vivaldi (Flatpak)", CHROMIUM, Base::home,
     ".var/app/com.vivaldi.Vivaldi/config/vivaldi"},
    {System::unix_like, "Vivaldi (Snap)", CHROMIUM, Base::home,
     "snap/vivaldi/current/.config/vivaldi"},
    {System::unix_like, "Opera", CHROMIUM, Base::config, "opera"},
    {System::unix_like, "Opera (Flatpak)", CHROMIUM, Base::home,
     ".var/app/com.opera.Opera/config/opera"},
    {System::unix_like, "Opera (Snap)", CHROMIUM, Base::home, "snap/opera/current/.config/opera"},

    {System::windows, "Firefox", FIREFOX, Base::app_data, "Mozilla/Firefox"},
    {System::windows, "LibreWolf", FIREFOX, Base::app_data, "librewolf"},
    {System::windows, "Waterfox", FIREFOX, Base::app_data, "Waterfox"},
    {System::windows, "Chromium", CHROMIUM, Base::local_app_data, "Chromium/User Data"},
    {System::windows, "Chrome", CHROMIUM, Base::local_app_data, "Google/Chrome/User Data"},
    {System::windows, "Brave", CHROMIUM, Base::local_app_data,
     "BraveSoftware/Brave-Browser/User Data"},
    {System::windows, "Edge", CHROMIUM, Base::local_app_data, "Microsoft/Edge/User Data"},
    {System::windows, "Vivaldi", CHROMIUM, Base::local_app_data, "Vivaldi/User Data"},
    {System::windows, "Opera", CHROMIUM, Base::app_data, "Opera Software/Opera Stable"},

    {System::macos, "Firefox", FIREFOX, Base::app_support, "Firefox"},
    {System::macos, "LibreWolf", FIREFOX, Base::app_support, "librewolf"},
    {System::macos, "Waterfox", FIREFOX, Base::app_support, "Waterfox"},
    {System::macos, "Chromium", CHROMIUM, Base::app_support, "Chromium"},
    {System::macos, "Chrome", CHROMIUM, Base::app_support, "Google/Chrome"},
    {System::macos, "Brave", CHROMIUM, Base::app_support, "BraveSoftware/Brave-Browser"},
    {System::macos, "Edge", CHROMIUM, Base::app_support, "Microsoft Edge"},
    {System::macos, "Vivaldi", CHROMIUM, Base::app_support, "Vivaldi"},
    {System::macos, "Opera", CHROMIUM, Base::app_support, "com.operasoftware.Opera"},
};

QString base_folder(const BrowserPlaces &places, Base base)
{
    switch (base) {
    case Base::home:
        return places.home;
    case Base::config:
        return places.config_home;
    case Base::app_data:
        return places.app_data;
    case Base::local_app_data:
        return places.local_app_data;
    case Base::app_support:
        return places.home.isEmpty()
                   ? QString()
                   : QDir(places.home).filePath(QStringLiteral("Library/Application Support"));
    }
    return QString();
}

QByteArray read_small_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Bounded: these files are small, and a stray huge one is not worth reading.
    return f.read(64 * 1024 * 1024);
}

struct IniSection
{
    QString name;
    std::vector<std::pair<QString, QString>> entries;

    QString value(const char *key) const
    {
        for (const auto &entry : entries) {
            if (entry.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return entry.second;
        }
        return QString();
    }
};

// Read by hand: QSettings would take the backslashes of Windows paths and the
// commas of profile names as escapes and lists.
std::vector<IniSection> parse_ini(const QByteArray &bytes)
{
    std::vector<IniSection> sections;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.push_back({line.mid(1, line.size() - 2).trimmed().toString(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || sections.empty())
            continue;
        sections.back().entries.emplace_back(line.left(eq).trimmed().toString(),
                                             line.mid(eq + 1).trimmed().toString());
    }
    return sections;
}

QString clean_path(const QString &path)
{
    return QDir::cleanPath(path);
}

// A Chromium profile folder name from Local State; never one that leaves the
// user data folder.
bool is_plain_folder_name(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// "Default" first, then "Profile 1", "Profile 2", "Profile 10" by number
// (Local State keeps them in text order), then any other.
int folder_rank(const QString &folder)
{
    if (folder == QLatin1String("Default"))
        return -1;
    bool numeric = false;
    const int n = folder.startsWith(QLatin1String("Profile ")) ? folder.mid(8).toInt(&numeric) : 0;
    return numeric && n >= 0 ? n : std::numeric_limits<int>::max();
}

} // namespace

BrowserPlaces BrowserPlaces::current()
{
    BrowserPlaces places;
#if defined(Q_OS_WIN)
    places.system = System::windows;
#elif defined(Q_OS_MACOS)
    places.system = System::macos;
#endif
    places.home = QDir::homePath();
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    places.config_home =
        QDir::isAbsolutePath(xdg) ? xdg : QDir(places.home).filePath(QStringLiteral(".config"));
    const QString roaming = qEnvironmentVariable("APPDATA");
    places.app_data = !roaming.isEmpty()
                          ? QDir::fromNativeSeparators(roaming)
                          : QDir(places.home).filePath(QStringLiteral("AppData/Roaming"));
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    places.local_app_data = !local.isEmpty()
                                ? QDir::fromNativeSeparators(local)
                                : QDir(places.home).filePath(QStringLiteral("AppData/Local"));
    return places;
}

std::vector<BrowserProfile> read_profiles_ini(const QString &ini_path, const QString &browser,
                                              bool windows_paths)
{
    std::vector<BrowserProfile> out;
    if (!QFileInfo(ini_path).isFile())
        return out;
    const QDir ini_dir = QFileInfo(ini_path).absoluteDir();
    const auto resolve = [&](QString path, bool relative) {
        if (windows_paths)
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return clean_path(relative && !QDir::isAbsolutePath(path) ? ini_dir.filePath(path) : path);
    };

    const std::vector<IniSection> sections = parse_ini(read_small_file(ini_path));
    // An install's default is the profile that copy of the browser opens;
    // Default=1 on a profile is the older way of saying so.
    QSet<QString> install_defaults;
    for (const IniSection &s : sections) {
        if (s.name.startsWith(QLatin1String("Install"), Qt::CaseInsensitive) &&
            !s.value("Default").isEmpty())
            install_defaults.insert(resolve(s.value("Default"), true));
    }

    std::vector<std::pair<int, BrowserProfile>> numbered;
    for (const IniSection &s : sections) {
        if (!s.name.startsWith(QLatin1String("Profile"), Qt::CaseInsensitive))
            continue;
        bool numeric = false;
        const int number = s.name.mid(7).toInt(&numeric);
        const QString path = s.value("Path");
        if (!numeric || path.isEmpty())
            continue;
        BrowserProfile profile;
        profile.browser = browser;
        profile.kind = BrowserKind::firefox;
        profile.directory = resolve(path, s.value("IsRelative") != QLatin1String("0"));
        profile.name = s.value("Name");
        if (profile.name.isEmpty())
            profile.name = QFileInfo(profile.directory).fileName();
        profile.is_default = install_defaults.isEmpty()
                                 ? s.value("Default") == QLatin1String("1")
                                 : install_defaults.contains(profile.directory);
        numbered.emplace_back(number, std::move(profile));
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &entry : numbered)
        out.push_back(std::move(entry.second));
    return out;
}

std::vector<BrowserProfile> read_chromium_profiles(const QString &user_data_dir,
                                                   const QString &browser)
{
    std::vector<BrowserProfile> out;
    const QDir dir(user_data_dir);
    if (!dir.exists())
        return out;
    const auto add = [&](const QString &folder, const QString &name, bool is_default) {
        BrowserProfile profile;
        profile.browser = browser;
        profile.kind = BrowserKind::chromium;
        profile.directory = clean_path(folder);
        profile.name = name.isEmpty() ? QFileInfo(folder).fileName() : name;
        profile.is_default = is_default;
        out.push_back(std::move(profile));
    };
    const QString bookmarks = QStringLiteral("Bookmarks");

    // Local State names the profiles and the one last used.
    const std::optional<JsonValue> state =
        parse_json(read_small_file(dir.filePath(QStringLiteral("Local State"))));
    const JsonValue profile_info =
        state && state->is_object() ? state->as_object().value(u"profile") : JsonValue();
    const JsonValue cache = profile_info.as_object().value(u"info_cache");
    if (cache.is_object() && !cache.as_object().empty()) {
        const JsonValue last = profile_info.as_object().value(u"last_used");
        const QString last_used = last.is_string() && !last.as_string().isEmpty()
                                      ? last.as_string()
                                      : QStringLiteral("Default");
        std::vector<const JsonObject::Member *> listed;
        for (const JsonObject::Member &member : cache.as_object()) {
            if (is_plain_folder_name(member.first))
                listed.push_back(&member);
        }
        std::stable_sort(listed.begin(), listed.end(), [](const auto *a, const auto *b) {
            return folder_rank(a->first) < folder_rank(b->first);
        });
        for (const JsonObject::Member *member : listed) {
            const JsonValue name = member->second.as_object().value(u"name");
            add(dir.filePath(member->first),
                name.is_string() ? name.as_string().trimmed() : QString(),
                member->first == last_used);
        }
        return out;
    }

    // Without a readable list: the profile folders that hold bookmarks, and
    // the user data folder itself where a browser keeps one profile there
    // (Opera).
    if (QFileInfo(dir.filePath(bookmarks)).isFile())
        add(dir.path(), QStringLiteral("Default"), true);
    QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return folder_rank(a) < folder_rank(b);
    });
    for (const QString &folder : folders) {
        if (folder != QLatin1String("Default") && !folder.startsWith(QLatin1String("Profile ")))
            continue;
        if (QFileInfo(dir.filePath(folder + QLatin1Char('/') + bookmarks)).isFile())
            add(dir.filePath(folder), folder, folder == QLatin1String("Default"));
    }
    return out;
}

std::vector<BrowserProfile> find_browser_profiles(const BrowserPlaces &places)
{
    std::vector<BrowserProfile> out;
    QSet<QString> seen_folders;
    QSet<QString> seen_profiles;
    for (const Location &location : LOCATIONS) {
        if (location.system != places.system)
            continue;
        const QString base = base_folder(places, location.base);
        if (base.isEmpty())
            continue;
        const QString folder = QDir(base).filePath(QString::fromLatin1(location.path));
        // The same folder reached twice (a link, $XDG_CONFIG_HOME pointing
        // at ~/.config) is listed once.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen_folders.contains(canonical))
            continue;
        seen_folders.insert(canonical);

        const QString browser = QString::fromLatin1(location.browser);
        std::vector<BrowserProfile> found =
            location.kind == BrowserKind::firefox
                ? read_profiles_ini(QDir(folder).filePath(QStringLiteral("profiles.ini")), browser,
                                    places.system == System::windows)
                : read_chromium_profiles(folder, browser);
        for (BrowserProfile &profile : found) {
            const QString key = QFileInfo(profile.directory).canonicalFilePath();
            if (!key.isEmpty() && seen_profiles.contains(key))
                continue;
            seen_profiles.insert(key);
            out.push_back(std::move(profile));
        }
    }
    return out;
}

} // namespace orvane
