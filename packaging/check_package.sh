#!/usr/bin/env bash
# Makes the Debian package from a built tree into a temporary folder and checks
# what a distribution would: the file list, the control fields, a stripped
# binary that runs, icons of the sizes their folders claim, lintian (no
# errors), and the AppStream and desktop-entry validators.
# Usage: check_package.sh CPACK BUILD_DIR VERSION APPSTREAM_ID
set -uo pipefail
cpack=$1 build=$2 version=$3 appstream_id=$4

for tool in dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate file; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "package: $*" >&2; status=1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
deb=$(echo "$tmp"/varnel_*.deb)
[ -f "$deb" ] || { echo "package: no varnel_*.deb made" >&2; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

# Control fields. Depends comes from dpkg-shlibdeps, so it names the
# libraries the binary links, with their versions.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsqlite3-0 libqt6core6 libqt6widgets6; do
  [[ ", $depends," == *", $library ("* ]] || fail "Depends does not name $library with a version: '$depends'"
done

# The file list: exactly these, nothing stray (headers, static libraries, tests).
expected=(
  ./usr/bin/varnel
  ./usr/libexec/varnel/varnel-window
  ./usr/share/applications/varnel.desktop
  ./usr/share/doc/varnel/changelog.gz
  ./usr/share/doc/varnel/copyright
  ./usr/share/icons/hicolor/scalable/apps/varnel.svg
  ./usr/share/man/man1/varnel.1.gz
  "./usr/share/metainfo/$appstream_id.metainfo.xml"
  ./usr/share/varnel/Varnel.html
)
for size in 16 24 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/varnel.png"); done
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  fail "file list differs (< expected, > in the package):"
  diff <(echo "$wanted") <(echo "$actual") >&2
fi

root=$tmp/root
dpkg-deb -x "$deb" "$root"
file -b "$root/usr/bin/varnel" | grep -q ', stripped' || fail "usr/bin/varnel is not stripped"
first=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/varnel" --version | head -n 1)
[ "$first" = "Varnel $version" ] || [ "$first" = "Varnel $version beta" ] || fail "varnel --version says '$first'"
for size in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/varnel.png
  [ -f "$icon" ] && { file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is $(file -b "$icon")"; }
done
zcat "$root/usr/share/man/man1/varnel.1.gz" | grep -q '^\.TH "varnel" "1"' || fail "the manual page has no .TH varnel 1"

echo "== lintian"
lintian --fail-on error --display-level '>=info' "$deb" >"$tmp/lintian.log" 2>&1 || fail "lintian reports errors"
grep -v '^running with root privileges' "$tmp/lintian.log"

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$appstream_id.metainfo.xml" ||
  fail "the AppStream metainfo does not validate"

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/varnel.desktop" || fail "the desktop entry does not validate"

[ $status -eq 0 ] && echo "package: all checks passed"
exit $status
