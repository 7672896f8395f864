#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user gets:
# the installed files, the desktop entry and AppStream metadata (validators),
# the installed program finding its notices (About tab), and the Debian
# package's control fields and file list.
#   BUILD_DIR   an already configured build directory (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
app_id=io.github.orvane.Orvane
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)

fail() { echo "check-install: $*" >&2; exit 1; }

cmake --build "$build" -j"$(nproc)" --target orvane orvane_about_probe >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

# Installed files, exactly.
expected="bin/orvane
share/applications/$app_id.desktop
share/metainfo/$app_id.metainfo.xml
share/orvane/Orvane.ico
share/orvane/THIRD-PARTY-NOTICES.txt
share/icons/hicolor/scalable/apps/$app_id.svg"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
expected=$(sort <<<"$expected")
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

# Each theme PNG has the size of its folder (width and height from IHDR).
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"
# Screenshots are served from the repository: each must be a file here.
shots=$(sed -n 's|.*<image>.*/raw/main/\(.*\)</image>.*|\1|p' "$prefix/share/metainfo/$app_id.metainfo.xml")
[ -n "$shots" ] || fail "no screenshots in the metadata"
for shot in $shots; do
  [ -f "$shot" ] || fail "the metadata shows $shot, which is not in the repository"
done
grep -qx "StartupWMClass=Orvane" "$prefix/share/applications/$app_id.desktop" || fail "StartupWMClass"
# Browsers hand orvane: links to the entry that declares the scheme, with the
# link as the program's argument.
grep -Eq '^MimeType=(.*;)?x-scheme-handler/orvane;' "$prefix/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not declare the orvane: scheme"
grep -qx "Exec=orvane %u" "$prefix/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not pass the link to the program"
# Help and the version need no display and no running instance.
[ "$("$prefix/bin/orvane" --version)" = "Orvane $version" ] || fail "orvane --version"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "no release entry for $version"

# The installed program, started in an empty home on the offscreen platform,
# shows the installed notices in its About tab (the probe reads the tab).
home=$work/home
mkdir -p "$home" && chmod 700 "$home"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="qt.qpa.*=false" ORVANE_ABOUT_PROBE_OUT="$work/about.txt" \
  LD_PRELOAD="$(cd "$build" && pwd)/tests/liborvane_about_probe.so" \
  timeout 60 "$prefix/bin/orvane" 2>"$work/program.log" || {
  cat "$work/program.log" >&2
  fail "the installed program did not show its About tab"
}
cmp -s "$work/about.txt" "$prefix/share/orvane/THIRD-PARTY-NOTICES.txt" ||
  fail "the About tab does not show the installed notices: $(head -c 300 "$work/about.txt")"
[ -d "$home/data/Orvane" ] || fail "no data folder in the isolated home"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb=$work/package/orvane_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/package")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = web ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -gt 1 ] || fail "no long description"
for dep in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6sql6 \
  libqt6sql6-sqlite zlib1g; do
  [[ ",$(field Depends | tr -d ' ')" == *",$dep"* ]] || fail "Depends lacks $dep: $(field Depends)"
done
packaged=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $NF}' | sed 's|^\./usr/||' | sort)
[ "$packaged" = "$expected" ] || fail "package files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$packaged"))"
echo "check-install: $(basename "$deb") and the installed tree are as expected"
