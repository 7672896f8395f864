#pragma once

// A fast 64-bit hash of a text's UTF-16 units, for fingerprints and look-up
// tables that live within one run; never stored.

#include <QStringView>

namespace orvane {

quint64 text_hash(QStringView text, quint64 seed = 0);

} // namespace orvane
