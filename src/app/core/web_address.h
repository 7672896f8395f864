#pragma once

// The one rule for what the program takes as a web address: typed in the
// link dialog, imported, dropped, or handed to a browser.

#include <QString>
#include <optional>

namespace orvane {

enum class AddressRefusal
{
    damaged,  // nothing usable: blank, no host, blanks in the host, "http:" without "//",
              // control characters anywhere
    not_web,  // another scheme (javascript:, file:, mailto:...), or none where one is required
    too_long, // longer than MAX_TEXT_LENGTH
};

enum class BareAddress
{
    add_https, // "example.com/x" is taken as "https://example.com/x"
    refuse,    // only text that names http or https is an address
};

// The address to keep or open: trimmed, an http or https scheme in any case
// written in lower case, "https://" put in front of one without a scheme,
// everything else as typed. Nothing for any other scheme, an address
// without a host, one holding a control character (a NUL would cut what a
// browser is handed) or one longer than MAX_TEXT_LENGTH; *refusal then
// tells which.
std::optional<QString> web_address(const QString &text, AddressRefusal *refusal = nullptr,
                                   BareAddress bare = BareAddress::add_https);

} // namespace orvane
