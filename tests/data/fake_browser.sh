#!/bin/sh
# Stands in for a browser: records how many arguments it got and each of them,
# NUL-separated, in $FAKE_BROWSER_LOG. Written aside and moved, so a reader
# never sees half a record.
{
    printf '%s\0' "$#"
    for arg in "$@"; do
        printf '%s\0' "$arg"
    done
} > "$FAKE_BROWSER_LOG.part"
mv "$FAKE_BROWSER_LOG.part" "$FAKE_BROWSER_LOG"
