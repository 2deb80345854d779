#!/usr/bin/env bash
# The desktop integration as a desktop sees it, installed into a private prefix (no root):
# the launcher is valid and starts the installed program with the chosen files, the map type is
# recognised by name and by content, the editor is the type's default application, and the icons
# are there in every size.
#   desktop_integration.sh BUILD_DIR SAMPLE_MAP
set -euo pipefail
build=$1
sample=$2
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime mimetype; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
share=$prefix/share
desktop=$share/applications/nodewise.desktop
[ -f "$desktop" ] || fail "no launcher installed"
# Hints are advice; errors and warnings fail.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "launcher invalid: $out"
if grep -E ": (error|warning):" <<<"$out"; then fail "launcher has problems"; fi
grep -qx "Exec=$prefix/bin/nodewise %F" "$desktop" || fail "launcher does not start the installed program with the files: $(grep ^Exec= "$desktop")"
grep -qx "MimeType=application/x-nodewise-map;" "$desktop" || fail "launcher does not open maps"

# The install step has built the desktop's caches for this prefix.
[ -f "$share/mime/mime.cache" ] || fail "the map type's cache was not built"
grep -q "application/x-nodewise-map=nodewise.desktop" "$share/applications/mimeinfo.cache" ||
  fail "the launcher is not listed for maps"

# Only this prefix and the system's own data: nothing from the user's desktop settings.
export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
       XDG_CONFIG_DIRS=$work/config XDG_CURRENT_DESKTOP=
mkdir -p "$work/data" "$work/config"
cp "$sample" "$work/Map With Spaces.NW"
cp "$sample" "$work/saved-without-extension"
printf 'not a map\n' > "$work/other.txt"
for f in "Map With Spaces.NW" saved-without-extension; do
  type=$(xdg-mime query filetype "$work/$f")
  [ "$type" = application/x-nodewise-map ] || fail "$f is seen as $type"
done
type=$(xdg-mime query filetype "$work/other.txt")
[ "$type" != application/x-nodewise-map ] || fail "a text file is taken for a map"
default=$(xdg-mime query default application/x-nodewise-map)
[ "$default" = nodewise.desktop ] || fail "the default application for maps is '$default'"

for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/nodewise mimetypes/application-x-nodewise-map; do
    [ -s "$share/icons/hicolor/${size}x${size}/$icon.png" ] || fail "no $icon at $size pixels"
  done
done
for icon in apps/nodewise mimetypes/application-x-nodewise-map; do
  [ -s "$share/icons/hicolor/scalable/$icon.svg" ] || fail "no scalable $icon"
done
echo "desktop integration: ok"
