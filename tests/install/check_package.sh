#!/usr/bin/env bash
# check_package.sh DEB: checks the Debian package without installing it: it
# holds exactly the installed files under /usr, the programs executable, and
# depends by name on the libraries it links and on what Qt loads at run time.
set -euo pipefail
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

listed=$(grep -v -E '^\s*(#|$)' "$here/installed_files.txt" | sed 's|^|usr/|' | sort)
contents=$(dpkg-deb -c "$deb")
packaged=$(awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sort)
unexpected=$(comm -13 <(echo "$listed") <(echo "$packaged"))
missing=$(comm -23 <(echo "$listed") <(echo "$packaged"))
[ -z "$unexpected" ] || fail "packaged but not listed: $unexpected"
[ -z "$missing" ] || fail "not packaged: $missing"
for p in pixvane pixvane-player pixvane-export; do
  awk -v f="./usr/bin/$p" '$6 == f && $1 ~ /^-rwxr-xr-x/ { found = 1 } END { exit !found }' <<<"$contents" ||
    fail "usr/bin/$p is not packaged as an executable"
done

[ "$(dpkg-deb -f "$deb" Package)" = pixvane ] || fail "package name is '$(dpkg-deb -f "$deb" Package)'"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section is '$(dpkg-deb -f "$deb" Section)'"
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
# Libraries that dpkg-shlibdeps finds for the programs, and what no linker sees.
for needed in libqt6widgets6 libavcodec59 libmagick++-6.q16-8 libdeflate0 qt6-qpa-plugins qt6-wayland qt6-image-formats-plugins \
  fonts-wqy-microhei qt6-translations-l10n; do
  grep -F -x -q "$needed" <<<"$depended" || fail "Depends does not name $needed: $depends"
done

# What Debian's own checker says of the man pages (the rest of its findings
# are about a package made outside a Debian source tree).
if command -v lintian >/dev/null; then
  man_tags=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E 'manpage|man-page' || true)
  [ -z "$man_tags" ] || fail "lintian on the man pages: $man_tags"
else
  fail "lintian is not installed (scripts/packages.txt)"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "package OK: $deb"
