#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user gets:
# the installed files, the desktop entry and AppStream metadata (validators),
# the Debian package's control fields, file list and lintian's verdict, and
# the installed program, with only the fonts the package brings, drawing its
# emoji and finding its notices (About tab).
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
share/doc/orvane/copyright
share/doc/orvane/changelog.gz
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
  libqt6sql6-sqlite zlib1g fonts-noto-color-emoji ca-certificates; do
  [[ ",$(field Depends | tr -d ' ')" == *",$dep"* ]] || fail "Depends lacks $dep: $(field Depends)"
done
packaged=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $NF}' | sed 's|^\./usr/||' | sort)
[ "$packaged" = "$expected" ] || fail "package files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$packaged"))"

# Debian's own package check, when it is installed: no errors.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    fail "lintian found errors in the package"
  }
fi

# The fonts a fresh system with the package would have: those of the
# packages it depends on, directly or not. The program sees only them, so a
# font the package fails to bring shows as a glyph no font draws.
mapfile -t depends < <(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d')
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${depends[@]}" 2>/dev/null |
  sed -n 's/^\([^ <][^ ]*\)$/\1/p' | sort -u)
mkdir -p "$work/fonts" "$work/fontcache"
n=0
while read -r font; do
  n=$((n + 1))
  ln -s "$font" "$work/fonts/$n-$(basename "$font")"
done < <(dpkg-query -L "${closure[@]}" 2>/dev/null | grep -E '\.(ttf|otf|ttc|pcf|pcf\.gz|pfb)$' || true)
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF

# The installed program, started in an empty home on the offscreen platform
# with those fonts, draws the emoji of its titles and shows the installed
# notices in its About tab (the probe checks the glyphs and reads the tab).
home=$work/home
mkdir -p "$home" && chmod 700 "$home"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen \
  FONTCONFIG_FILE="$work/fonts.conf" \
  QT_LOGGING_RULES="qt.qpa.*=false" ORVANE_ABOUT_PROBE_OUT="$work/about.txt" \
  LD_PRELOAD="$(cd "$build" && pwd)/tests/liborvane_about_probe.so" \
  timeout 60 "$prefix/bin/orvane" 2>"$work/program.log" || {
  cat "$work/program.log" >&2
  fail "the installed program did not draw its emoji or show its About tab"
}
cmp -s "$work/about.txt" "$prefix/share/orvane/THIRD-PARTY-NOTICES.txt" ||
  fail "the About tab does not show the installed notices: $(head -c 300 "$work/about.txt")"
[ -d "$home/data/Orvane" ] || fail "no data folder in the isolated home"

echo "check-install: $(basename "$deb") and the installed tree are as expected"
