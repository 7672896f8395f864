#pragma once

#include <QString>

// Where the test fixtures and the built program live.
inline QString test_data_path(const QString &name)
{
    return QStringLiteral(ORVANE_TEST_DATA_DIR "/") + name;
}

inline QString program_path()
{
    return QStringLiteral(ORVANE_PROGRAM_PATH);
}
