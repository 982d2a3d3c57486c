#!/usr/bin/env bash
# Makes the .deb of a built tree and checks it the way Debian would, then runs
# it from a scratch root. Usage: scripts/check-package.sh [BUILD]  (default
# build; the programs must be built). Any finding fails the check:
#   - the package, made twice, is the same bytes both times (reproducible);
#   - lintian --fail-on error,warning passes;
#   - appstreamcli validate --pedantic says nothing at all of each metainfo
#     file, and validate-tree finds each desktop entry, its metainfo and icon;
#   - desktop-file-validate says nothing at all of each desktop entry;
#   - every manual page renders without a warning, with groff -ww and with
#     man --warnings as lintian runs it;
#   - the bash completion is bash and completes an option;
#   - unpacked with dpkg -x (no install, no root needed), psicloud-export
#     shows the package's version and draws a picture.
# The tools come from scripts/install-deps.sh.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

fail() {
  echo "check-package: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate groff man bash gzip; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is missing: bash scripts/install-deps.sh installs it"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reproducible: two packages of the same build are the same bytes. cpack
# stamps every file with SOURCE_DATE_EPOCH (the release date unless set).
for run in a b; do
  (cd "$build" && cpack -G DEB -B "$work/$run" >"$work/cpack-$run.log" 2>&1) ||
    { cat "$work/cpack-$run.log" >&2; fail "cpack failed"; }
done
debs=("$work"/a/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
name=$(basename "$deb")
echo "check-package: $name"
if ! cmp -s "$deb" "$work/b/$name"; then
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope "$deb" "$work/b/$name" >&2 || true
  else
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$work/b/$name") >&2 || true
  fi
  fail "two packages of the same build differ"
fi
echo "reproducible: two packages are the same bytes"

# lintian as the archive runs it; an override needs its reason in
# packaging/lintian-overrides.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges is not recommended" "$work/lintian.txt" || true
[ "$status" = 0 ] || fail "lintian found errors or warnings"
echo "lintian --fail-on error,warning: passed"

root=$work/root
dpkg -x "$deb" "$root"
share=$root/usr/share

# AppStream and the desktop entries, each pair by the desktop program's id.
shopt -s nullglob
desktops=("$share"/applications/*.desktop)
[ "${#desktops[@]}" -gt 0 ] || fail "no desktop entry in the package"
for desktop in "${desktops[@]}"; do
  id=$(basename "$desktop" .desktop)
  out=$(desktop-file-validate "$desktop" 2>&1) || true
  [ -z "$out" ] || fail "desktop-file-validate $id.desktop: $out"
  echo "desktop-file-validate $id.desktop: clean"
  metainfo=$share/metainfo/$id.metainfo.xml
  [ -f "$metainfo" ] || fail "$id.desktop has no metainfo $id.metainfo.xml"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  for size in 48 128 256; do
    [ -f "$share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
      fail "no ${size}x${size} icon $icon.png for $id"
  done
done
for metainfo in "$share"/metainfo/*.metainfo.xml; do
  out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) ||
    fail "appstreamcli validate $(basename "$metainfo"): $out"
  grep -qE '^[EWIP]: ' <<<"$out" && fail "appstreamcli validate $(basename "$metainfo"): $out"
  echo "appstreamcli validate --pedantic $(basename "$metainfo"): $out"
done
out=$(appstreamcli validate-tree --pedantic --no-net "$root" 2>&1) ||
  fail "appstreamcli validate-tree: $out"
grep -qE '^[EWIP]: ' <<<"$out" && fail "appstreamcli validate-tree: $out"
echo "appstreamcli validate-tree --pedantic: $out"

# A manual page for every program, each rendering without a warning.
for program in "$root"/usr/bin/*; do
  page=$share/man/man1/$(basename "$program").1.gz
  [ -f "$page" ] || fail "no manual page $(basename "$page") for $(basename "$program")"
  out=$(gzip -dc "$page" | groff -ww -z -man 2>&1)
  [ -z "$out" ] || fail "groff -ww $(basename "$page"): $out"
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings $(basename "$page"): $out"
  echo "manual page $(basename "$page"): no warnings"
done

# The completion is where bash-completion loads it from, and works.
completion=$share/bash-completion/completions/psicloud-export
[ -f "$completion" ] || fail "no bash completion for psicloud-export"
bash -n "$completion" || fail "the bash completion of psicloud-export is no valid bash"
# shellcheck disable=SC2016 # the script is bash's, not this one's
got=$(bash -c 'source "$1"; COMP_WORDS=(psicloud-export --vers); COMP_CWORD=1
  _psicloud_export; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$got" = "--version" ] || fail "completing --vers gives \"$got\", not --version"
echo "bash completion: --vers completes to --version"

# Run from the scratch root, with the system's Qt: the version and a picture.
export_program=$root/usr/bin/psicloud-export
version=$(dpkg-deb -f "$deb" Version)
got=$("$export_program" --version)
[ "$got" = "psicloud-export ${version%-*}" ] ||
  fail "psicloud-export --version says \"$got\"; the package is $version"
echo "installed psicloud-export --version: $got"
"$export_program" --orbital 2p_z --view surface --resolution 20 --dpi 50 "$work/2p_z.png"
[ "$(head -c 8 "$work/2p_z.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the installed psicloud-export wrote no PNG picture"
echo "installed psicloud-export drew $(stat -c %s "$work/2p_z.png") bytes of PNG"
echo "check-package: $name passed every check"
