#!/bin/bash
# Installing: `cmake --install` into a scratch prefix and `make install`
# with PREFIX and DESTDIR put the program, its data files, the manual page
# the README and the bash completion where Debian puts them (the program
# stripped by make install; make uninstall takes them back); the installed
# program finds its data from its own place (not from the build tree, not
# from the prefix the build was configured with) and runs a report and a
# scripted wizard. The manual page renders without warnings.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(cd "$(mktemp -d "$BUILD/install.XXXXXX")" && pwd)
trap 'rm -rf "$work"' EXIT
source "$SOURCE/tests/e2e/lib.bash"

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage chain-short "$work/d.img" >/dev/null

# installed ROOT PREFIX: the installed tree under ROOT/PREFIX works on its own.
installed() {
  local name=$1 root=$2
  for f in bin/tov share/tov/BRAMBLE.IDX share/tov/BRAMBLE.DAT share/tov/BRAMBLE.GRP share/man/man1/tov.1 \
           share/doc/tov/README.md share/bash-completion/completions/tov; do
    [ -f "$root/$f" ] || { echo "FAIL [$name]: $f is not installed"; fail=1; }
  done
  [ -x "$root/bin/tov" ] || { echo "FAIL [$name]: bin/tov is not executable"; fail=1; }
  # Moved elsewhere after installing: the data are found from the program's place.
  mv "$root" "$work/$name.moved"
  root="$work/$name.moved"
  (cd "$work" && timeout 60 "$root/bin/tov" --report --disk d.img </dev/null >"$work/$name.report" 2>"$work/$name.err")
  status=$?
  expect "$name" "installed report exits 1" status_is 1
  expect "$name" "installed report names the file" grep -q 'file \\SEVERAL.BIN' "$work/$name.report"
  printf 'key s\nkey Enter\nkey Enter\nkey Esc\nkey y\n' >"$work/$name.script"
  cp "$work/d.img" "$work/$name.img"
  (cd "$work" && timeout 60 "$root/bin/tov" --display headless --script "$name.script" --trace "$name.trace" \
      --disk "$name.img" </dev/null >/dev/null 2>>"$work/$name.err")
  status=$?
  expect "$name" "installed wizard exits 1 (a damaged drive left)" status_is 1
  expect "$name" "installed wizard ran START from its message base" trace_has "$name" '^msg (20|86) wait - START is done for drive C:'
}

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null || { echo "FAIL: cmake --install"; fail=1; }
installed cmake "$work/prefix"

make -s -C "$SOURCE" install BUILD="$BUILD" JOBS=2 PREFIX=/usr DESTDIR="$work/stage" >/dev/null ||
  { echo "FAIL: make install"; fail=1; }
# make install strips the program; the build tree's keeps its debug information.
readelf -S "$work/stage/usr/bin/tov" | grep -q '\.debug_info' && { echo "FAIL: the installed program is not stripped"; fail=1; }
readelf -S "$TOV" | grep -q '\.debug_info' || { echo "FAIL: the build tree's program lost its debug information"; fail=1; }
# The completion offers the options and their values.
completions() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tov; echo "${COMPREPLY[*]}"' _ \
    "$work/stage/usr/share/bash-completion/completions/tov" "$@"
}
[ "$(completions tov --dis)" = "--disk --display" ] || { echo "FAIL: completion of --dis: $(completions tov --dis)"; fail=1; }
[ "$(completions tov --display h)" = "headless" ] || { echo "FAIL: completion of --display h"; fail=1; }
# make uninstall takes back every file of the manifest, and tov's own folders.
cp -r "$work/stage" "$work/stage.kept"
make -s -C "$SOURCE" uninstall BUILD="$BUILD" DESTDIR="$work/stage" >/dev/null || { echo "FAIL: make uninstall"; fail=1; }
left=$(find "$work/stage" -type f | wc -l)
[ "$left" = 0 ] || { echo "FAIL: make uninstall left files:"; find "$work/stage" -type f; fail=1; }
for d in usr/share/tov usr/share/doc/tov; do
  [ -e "$work/stage/$d" ] && { echo "FAIL: make uninstall left $d"; fail=1; }
done
[ -d "$work/stage/usr/share/man" ] || { echo "FAIL: make uninstall removed a folder that is not tov's own"; fail=1; }
rm -rf "$work/stage"
mv "$work/stage.kept" "$work/stage"
installed make "$work/stage/usr"

# The manual page: no warnings from groff, and man renders it.
warnings=$(groff -ww -z -man "$SOURCE/man/tov.1" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff warns:"; echo "$warnings"; fail=1; }
if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$SOURCE/man/tov.1" 2>"$work/man.err")
  [[ "$page" == *"EXIT STATUS"* ]] || { echo "FAIL: man -l does not render the page"; fail=1; }
  [ -s "$work/man.err" ] && { echo "FAIL: man -l warns:"; cat "$work/man.err"; fail=1; }
fi
[ "$fail" = 0 ] && echo "PASS: installs into a scratch prefix and runs from there"
exit "$fail"
