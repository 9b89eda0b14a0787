#!/usr/bin/env bash
# check_install.sh BUILD_DIR VERSION: installs the build into a fresh prefix
# the way a packager would, and checks what a desktop finds there: the
# programs, a valid launcher and AppStream entry that name each other, and
# icons of the sizes their folders promise.
set -euo pipefail
build=$1
version=$2
app_id=io.github.pixvane.Pixvane
programs=(pixvane pixvane-player pixvane-export)
sizes=(16 32 48 64 128 256)

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly the listed files: anything more (a test program, a benchmark, a
# fuzz target) would end up on users' systems too.
here=$(cd "$(dirname "$0")" && pwd)
listed=$(grep -v -E '^\s*(#|$)' "$here/installed_files.txt" | sort)
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
unexpected=$(comm -13 <(echo "$listed") <(echo "$installed"))
missing=$(comm -23 <(echo "$listed") <(echo "$installed"))
[ -z "$unexpected" ] || fail "installed but not listed: $unexpected"
[ -z "$missing" ] || fail "not installed: $missing"

for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done
# The installed copy must still find its libraries once the build's own
# search paths are gone; the export helper needs no display to say its usage.
usage=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/pixvane-export" 2>&1 || true)
grep -q '^用法：pixvane-export' <<<"$usage" || fail "installed pixvane-export does not start: $usage"
# The installed front-end finds its library in ../lib/pixvane: `stop` with no
# instance running is answered by the library.
runtime=$(mktemp -d)
stopped=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/pixvane" stop 2>&1 || true)
rm -rf "$runtime"
grep -q '没有正在进行的录象' <<<"$stopped" || fail "installed pixvane does not load its library: $stopped"

desktop=$prefix/share/applications/$app_id.desktop
if ! report=$(desktop-file-validate "$desktop" 2>&1) || grep -E -q '(error|warning):' <<<"$report"; then
  fail "desktop-file-validate: $report"
fi
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if ! report=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
  fail "appstreamcli validate: $report"
fi

entry() { sed -n "s/^$1=//p" "$desktop"; }
icon=$(entry Icon)
exec_line=$(entry Exec)
[ "$(entry Name)" = Pixvane ] || fail "Name= is '$(entry Name)'"
# By its full path: KDE lets the program read the screen only then.
[ "$exec_line" = "$prefix/bin/pixvane" ] || fail "Exec=$exec_line is not the installed program"
[ "$(entry X-KDE-DBUS-Restricted-Interfaces)" = org.kde.KWin.ScreenShot2 ] ||
  fail "the launcher does not ask KDE for its screenshot interface"
for s in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "Icon=$icon has no ${s}x${s} picture"
  elif [ "$(identify -format '%m %wx%h' "$png")" != "PNG ${s}x${s}" ]; then
    fail "$png is $(identify -format '%m %wx%h' "$png"), not a ${s}x${s} PNG"
  fi
done
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "Icon=$icon has no scalable SVG"

# The AppStream entry and the launcher must name each other, and the
# entry must know the release being installed.
tag() { grep -o "<$1[^>]*>[^<]*</$1>" "$metainfo" | sed 's/<[^>]*>//g'; }
[ "$(tag id)" = "$app_id" ] || fail "metainfo id is '$(tag id)'"
[ "$(tag launchable)" = "$app_id.desktop" ] || fail "metainfo launchable is '$(tag launchable)'"
[ "$(tag binary | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ] || fail "metainfo provides '$(tag binary)'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

# Each program's man page reads without a warning from man itself, and the
# completion knows the subcommands.
for p in "${programs[@]}"; do
  page=$prefix/share/man/man1/$p.1.gz
  if [ ! -f "$page" ]; then
    fail "no man page for $p"
  elif warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [ -n "$warnings" ]; then
    fail "man $p: $warnings"
  fi
done
completion=$prefix/share/bash-completion/completions/pixvane
for word in capture record stop play full window region; do
  grep -q -w "$word" "$completion" || fail "the completion does not offer $word"
done
bash -n "$completion" || fail "the completion is no valid bash"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "install layout OK"
