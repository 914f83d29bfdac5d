#!/bin/sh
# Writes config.h ($2) from the version in $1, and only when its text
# changes, so that what includes it is compiled again only then.
set -e
version=$(cat "$1")
text="#define YAMLISH_VERSION_STRING \"$version\""
if [ -f "$2" ] && [ "$(cat "$2")" = "$text" ]; then exit 0; fi
printf '%s\n' "$text" > "$2"
