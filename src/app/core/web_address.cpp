#include "core/web_address.h"

#include "core/text_limit.h"

#include <algorithm>

namespace orvane {

namespace {

bool ascii_digits(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
}

// The authority after "scheme://": a host, maybe user info before it and a
// port after it, and no blanks anywhere in it.
bool has_host(QStringView after_slashes)
{
    qsizetype end = 0;
    while (end < after_slashes.size()) {
        const QChar c = after_slashes[end];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        if (c.isSpace())
            return false;
        ++end;
    }
    QStringView host = after_slashes.left(end);
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
    if (host.startsWith(QLatin1Char('['))) {
        // An IPv6 literal: its colons are not a port.
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 2)
            return false;
        const QStringView after = host.mid(close + 1);
        return after.isEmpty() ||
               (after.startsWith(QLatin1Char(':')) && ascii_digits(after.mid(1)));
    }
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        if (!ascii_digits(host.mid(colon + 1)))
            return false;
        host = host.left(colon);
    }
    return !host.isEmpty();
}

// Where the scheme's colon is, or -1 when the text names no scheme.
qsizetype scheme_colon(const QString &url)
{
    if (!url.at(0).isLetter() || url.at(0).unicode() >= 128)
        return -1;
    for (qsizetype i = 1; i < url.size(); ++i) {
        const char16_t u = url.at(i).unicode();
        if (u == ':')
            return i;
        const bool scheme_char = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                 (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
        if (!scheme_char)
            return -1;
    }
    return -1;
}

// "host:8080/path" is a host and port, not a scheme.
bool starts_with_port(QStringView rest)
{
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].unicode() >= '0' && rest[digits].unicode() <= '9')
        ++digits;
    return digits > 0 && (digits == rest.size() || rest[digits] == QLatin1Char('/') ||
                          rest[digits] == QLatin1Char('?') || rest[digits] == QLatin1Char('#'));
}

std::optional<QString> refused(AddressRefusal *refusal, AddressRefusal why)
{
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

} // namespace

std::optional<QString> web_address(const QString &text, AddressRefusal *refusal, BareAddress bare)
{
    // Measured before trimming copies it: a huge text costs no more than this.
    if (text.size() > MAX_TEXT_LENGTH && QStringView(text).trimmed().size() > MAX_TEXT_LENGTH)
        return refused(refusal, AddressRefusal::too_long);
    const QString url = text.trimmed();
    if (url.isEmpty())
        return refused(refusal, AddressRefusal::damaged);
    // C0 controls, DEL and C1 controls: never typed, and a NUL ends the
    // address a browser gets.
    if (std::any_of(url.cbegin(), url.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x20 || (u >= 0x7f && u <= 0x9f);
        }))
        return refused(refusal, AddressRefusal::damaged);

    const qsizetype colon = scheme_colon(url);
    if (colon > 0) {
        const QString scheme = url.left(colon).toLower();
        const QStringView rest = QStringView(url).mid(colon + 1);
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            if (!rest.startsWith(QLatin1String("//")) || !has_host(rest.mid(2)))
                return refused(refusal, AddressRefusal::damaged);
            // Browsers write the scheme in lower case; HTTP:// is still a web link.
            return scheme + QLatin1Char(':') + rest.toString();
        }
        if (!starts_with_port(rest))
            return refused(refusal, AddressRefusal::not_web);
    }
    if (!has_host(url))
        return refused(refusal, AddressRefusal::damaged);
    if (bare == BareAddress::refuse)
        return refused(refusal, AddressRefusal::not_web);
    return QStringLiteral("https://") + url;
}

} // namespace orvane
