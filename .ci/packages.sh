#!/usr/bin/env bash
# The packages: builds the Linux .tar.gz (the package workflow), the .deb
# (the deb workflow) and the Windows .zip (the windows-package workflow) and
# checks each as a user gets it:
#   - every archive holds exactly the files it should, with the right modes;
#   - the manual pages show without a warning from man;
#   - lintian, Debian's package checker, finds no error and no warning in the
#     .deb; its control fields, and the examples run from its installed
#     layout (unpacked into a scratch root);
#   - the zip's text files have CR LF line ends, every file its README.txt
#     names is in it, its programs import only DLLs that every Windows has;
#   - run-sample.bat from the zip makes the sample and converts it under Wine;
#   - with RIGSPLIT_OFFLINE_PAGE naming the web page's offline file, every
#     package carries it as rigsplit.html;
#   - rigsplit.exe from the zip runs the MODE 3 example under Wine and prints
#     and writes exactly what the Linux rigsplit from the tarball does; it
#     holds its console window (a double-click) only when it has one of its
#     own, and never waits when its input or output is redirected.
# Exits non-zero at the first check that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/lib.sh
# CPack's .deb asks dpkg-shlibdeps (dpkg-dev) and file for its Depends line;
# `script` gives Wine a terminal.
need_windows_tools dpkg-shlibdeps:dpkg-dev file:file unzip:unzip script:bsdutils \
  /usr/include/CLI:libcli11-dev /usr/include/nlohmann:nlohmann-json3-dev \
  scdoc:scdoc man:man-db lintian:lintian

start=$SECONDS
fail() {
  echo "packages: $*" >&2
  exit 1
}

# Every time stamp in the packages is that of the last commit.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# The web page's offline file, when the web build made it (optional).
page=${RIGSPLIT_OFFLINE_PAGE:-}
if [ -n "$page" ]; then
  [ -f "$page" ] || fail "RIGSPLIT_OFFLINE_PAGE names $page, which is not a file"
  page=$(realpath "$page")
  export RIGSPLIT_OFFLINE_PAGE=$page
fi

build_packages() {
  cmake --workflow --preset package --fresh
  cmake --workflow --preset deb --fresh
  cmake --workflow --preset windows-package --fresh
}
build_packages

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/release/CMakeCache.txt"
windows_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
[ "$windows_version" = "$version" ] || fail "version $windows_version in build/windows, $version in build/release"

tarball=build/release/rigsplit-$version-linux-x86_64.tar.gz
deb=build/deb/rigsplit_${version}_amd64.deb
zip=build/windows/rigsplit-$version-win64.zip
for package in "$tarball" "$deb" "$zip"; do
  [ -f "$package" ] || fail "$package was not made"
done

# The programs every package carries. rigsplit-inspect belongs to them as soon
# as its source directory is in the tree.
programs=(rigsplit rigsplit-sample)
[ ! -d inspect ] || programs+=(rigsplit-inspect)
modes=(1 2 3 4 5 6 7)
doc_pages=(building configuration inspect messages modes web windows)
doc_pictures=(sample-skeleton.png web-inspect.png)

scratch=$(mktemp -d)
sleeper=
cleanup() {
  if [ -n "$sleeper" ]; then kill "$sleeper" 2>/dev/null || true; fi
  wine_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

# Compares the sorted list of file paths $1 with the expected ones ($2...).
expect_files() {
  local what=$1
  shift
  printf '%s\n' "$@" | LC_ALL=C sort >"$scratch/expected"
  if ! diff -u "$scratch/expected" "$scratch/listed" >"$scratch/diff"; then
    echo "packages: $what does not hold the expected files (- expected, + found):" >&2
    cat "$scratch/diff" >&2
    exit 1
  fi
}

# The files of a Linux package under PREFIX (tar or deb).
linux_files() {
  local prefix=$1 kind=$2 p m d
  for p in "${programs[@]}"; do
    echo "${prefix}bin/$p"
    echo "${prefix}share/man/man1/$p.1.gz"
  done
  d=${prefix}share/doc/rigsplit
  echo "$d/README.md"
  for p in "${doc_pages[@]}"; do echo "$d/docs/$p.md"; done
  for p in "${doc_pictures[@]}"; do echo "$d/docs/$p"; done
  echo "$d/examples/README.md"
  echo "$d/examples/run_sample.sh"
  for m in "${modes[@]}"; do echo "$d/examples/mode$m/rigsplit.cfg"; done
  if [ "$kind" = deb ]; then
    echo "$d/copyright"
    echo "$d/changelog.gz"
  else
    echo "$d/LICENSE"
    echo "$d/CHANGELOG.md"
  fi
  [ -z "$page" ] || echo "$d/rigsplit.html"
}

# The offline page in an unpacked package is the web build's.
check_page() {
  [ -z "$page" ] || cmp -s "$1" "$page" || fail "$1 is not $page"
}

# man shows the pages in directory $1 without a warning; rigsplit(1) has
# the sections a user looks for.
check_manpages() {
  local p warnings
  for p in "${programs[@]}"; do
    [ -f "$1/$p.1.gz" ] || fail "no manual page $p.1.gz in $1"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1/$p.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns on $p(1): $warnings"
  done
  for section in 'CONFIGURATION FILE' MODES 'EXIT STATUS' FILES; do
    grep -q "^\.SH \"$section\"\|^\.SH $section\$" <<<"$(zcat "$1/rigsplit.1.gz")" ||
      fail "rigsplit(1) has no section $section"
  done
}

# --- The tarball --------------------------------------------------------------
top=rigsplit-$version-linux-x86_64/
tar -tvzf "$tarball" | awk '$1 !~ /^d/ {print $1, $NF}' >"$scratch/tar-modes"
awk '{print $2}' "$scratch/tar-modes" | LC_ALL=C sort >"$scratch/listed"
mapfile -t expected < <(linux_files "$top" tar)
expect_files "$tarball" "${expected[@]}"
while read -r mode path; do
  case $path in
    */bin/* | */run_sample.sh) [[ $mode == -rwxr-xr-x ]] || fail "$path in $tarball has mode $mode" ;;
    *) [[ $mode == -rw-r--r-- ]] || fail "$path in $tarball has mode $mode" ;;
  esac
done <"$scratch/tar-modes"
mkdir "$scratch/tar"
tar -xzf "$tarball" -C "$scratch/tar"
linux=$scratch/tar/$top
check_manpages "$linux/share/man/man1"
check_page "$linux/share/doc/rigsplit/rigsplit.html"
for p in "${programs[@]}"; do
  [ "$p" != rigsplit ] || continue
  [ "$("$linux/bin/$p" --version)" = "$p $version" ] || fail "$p --version does not print $version"
done

# The Linux reference for the Windows run: the MODE 3 example as the README's
# first command runs it, from the unpacked tarball.
(cd "$scratch" && "$linux/share/doc/rigsplit/examples/run_sample.sh" "$linux/bin" >/dev/null)
reference=$scratch/rigsplit-sample-run
[ -f "$reference/sample.mdx" ] || fail "run_sample.sh from the tarball made no sample.mdx"
status=0
(cd "$reference" && "$linux/bin/rigsplit" >stdout.txt) || status=$?
[ "$status" -eq 1 ] || fail "rigsplit from the tarball exited with $status on the MODE 3 example"

# --- The .deb -----------------------------------------------------------------
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $NF}' >"$scratch/deb-modes"
awk '{print $2}' "$scratch/deb-modes" | LC_ALL=C sort >"$scratch/listed"
mapfile -t expected < <(linux_files ./usr/ deb)
expect_files "$deb" "${expected[@]}"
while read -r mode path; do
  case $path in
    */bin/*) [[ $mode == -rwxr-xr-x ]] || fail "$path in $deb has mode $mode" ;;
    *) [[ $mode == -rw-r--r-- ]] || fail "$path in $deb has mode $mode" ;;
  esac
done <"$scratch/deb-modes"
[ "$(dpkg-deb -f "$deb" Package)" = rigsplit ] || fail "$deb: wrong Package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "$deb: Architecture is not amd64"
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || fail "$deb does not depend on the C++ runtime"
# Debian's checker: no error and no warning; the informational tags it
# still gives are shown.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian finds fault with $deb"
# Unpacked into a scratch root, the programs (linked against the system's C
# and C++ runtime) run, man finds the pages by name, and the installed
# examples run every MODE with the installed programs.
dpkg-deb -x "$deb" "$scratch/deb"
for p in "${programs[@]}"; do
  file "$scratch/deb/usr/bin/$p" | grep -q 'dynamically linked' || fail "$p in $deb is not dynamically linked"
done
check_manpages "$scratch/deb/usr/share/man/man1"
check_page "$scratch/deb/usr/share/doc/rigsplit/rigsplit.html"
grep -q 'rigsplit.cfg' <<<"$(MANPATH=$scratch/deb/usr/share/man man -P cat rigsplit 2>/dev/null)" ||
  fail "man rigsplit does not find the page in the .deb's layout"
[ "$(gzip -dc "$scratch/deb/usr/share/doc/rigsplit/changelog.gz" | head -1)" = \
  "rigsplit ($version) unstable; urgency=medium" ] || fail "$deb: the changelog does not begin with $version"
mkdir "$scratch/deb-run"
(cd "$scratch/deb-run" &&
  sh "$scratch/deb/usr/share/doc/rigsplit/examples/run_sample.sh" "$scratch/deb/usr/bin" all >/dev/null) ||
  fail "the examples of every MODE failed from the .deb's files"

# --- The zip ------------------------------------------------------------------
top=rigsplit-$version-win64/
unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$scratch/listed"
text_files=(README.txt run-sample.bat LICENSE.txt CHANGELOG.txt examples/README.txt)
for m in "${modes[@]}"; do text_files+=("examples/mode$m/rigsplit.cfg"); done
for p in "${doc_pages[@]}"; do text_files+=("docs/$p.txt"); done
expected=()
for p in "${programs[@]}"; do expected+=("$top$p.exe"); done
for f in "${text_files[@]}"; do expected+=("$top$f"); done
for p in "${doc_pictures[@]}"; do expected+=("${top}docs/$p"); done
[ -z "$page" ] || expected+=("${top}rigsplit.html")
expect_files "$zip" "${expected[@]}"
mkdir "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
windows=$scratch/zip/$top
check_page "$windows/rigsplit.html"

# Every text file is its source with each line ended by CR LF; the reference
# pages link each other by their .txt names.
source_of() {
  case $1 in
    README.txt | run-sample.bat) echo "cmake/windows/$1" ;;
    LICENSE.txt) echo LICENSE ;;
    CHANGELOG.txt) echo CHANGELOG.md ;;
    examples/README.txt) echo examples/README.md ;;
    docs/*.txt) echo "${1%.txt}.md" ;;
    *) echo "$1" ;;
  esac
}
for f in "${text_files[@]}"; do
  if [[ $f == docs/* ]]; then
    sed -E 's/\(([a-z]+)\.md([#)])/(\1.txt\2/g' "$(source_of "$f")" >"$scratch/source"
  else
    cp "$(source_of "$f")" "$scratch/source"
  fi
  if grep -q -v $'\r$' "$windows/$f" || ! tr -d '\r' <"$windows/$f" | cmp -s - "$scratch/source"; then
    fail "$f in $zip is not $(source_of "$f") with CR LF line ends"
  fi
done

# Every file or folder README.txt names (a path with a backslash, or a name
# with an extension of a file the zip carries) is in the zip.
grep -oE '[A-Za-z0-9_.-]+\\[A-Za-z0-9_.\\-]*[A-Za-z0-9_]|[A-Za-z0-9_-]+\.(txt|bat|exe|html|png)' \
  "$windows/README.txt" | tr -d '\r' | sort -u >"$scratch/named"
[ -s "$scratch/named" ] || fail "README.txt in $zip names no file"
while read -r named; do
  # The offline page is in the zip only when the web build made it.
  [ "$named" = rigsplit.html ] && [ -z "$page" ] && continue
  [ -e "$windows/${named//\\//}" ] || fail "README.txt in $zip names $named, which the zip does not hold"
done <"$scratch/named"

# Nothing to install beside the programs: they import system DLLs only.
for p in "${programs[@]}"; do
  file "$windows/$p.exe" | grep -q 'PE32+ executable (console) x86-64' || fail "$p.exe is not a 64-bit console program"
  x86_64-w64-mingw32-objdump -p "$windows/$p.exe" | sed -n 's/^\s*DLL Name: //p' | while read -r dll; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll) ;;
      *) fail "$p.exe needs $dll, which Windows does not have" ;;
    esac
  done
done

# --- rigsplit.exe from the zip under Wine ---------------------------------------
wine_start

# The sample, made by the Windows generator, and the MODE 3 example with its
# CR LF configuration. Input from /dev/null, output to a file: a run that
# waited for Enter would end at once on the end of input, so the printed text
# shows it: it must be the Linux text exactly.
work=$scratch/wine-mode3
mkdir "$work"
cp "$windows/examples/mode3/rigsplit.cfg" "$work/"
(cd "$work" && timeout 60 "$WINE" "$windows/rigsplit-sample.exe" sample.mds </dev/null >/dev/null) ||
  fail "rigsplit-sample.exe failed under Wine"
cmp -s "$work/sample.mds" "$reference/sample.mds" || fail "rigsplit-sample.exe made another sample.mds"

# Runs rigsplit.exe from the zip under Wine in $work with the given standard
# input, standard output to $work/stdout.txt; sets status. It must end by
# itself: a wait would run into the time limit.
run_exe() {
  status=0
  (cd "$work" && timeout 60 "$WINE" "$windows/rigsplit.exe" >stdout.txt) <"$1" || status=$?
  [ "$status" -ne 124 ] || fail "rigsplit.exe with input from $1 waited"
  [ "$status" -eq 1 ] || fail "rigsplit.exe exited with $status on the MODE 3 example"
  tr -d '\r' <"$work/stdout.txt" | cmp -s - "$reference/stdout.txt" ||
    fail "rigsplit.exe with input from $1 printed another text than rigsplit"
  cmp -s "$work/sample.mdm" "$reference/sample.mdm" || fail "rigsplit.exe wrote another sample.mdm"
  cmp -s "$work/sample.mdx" "$reference/sample.mdx" || fail "rigsplit.exe wrote another sample.mdx"
  rm -f "$work/sample.mdm" "$work/sample.mdx"
}
run_exe /dev/null
# A pipe that stays open and never brings a line: a wait would never end.
exec {never}< <(sleep 600)
sleeper=$!
run_exe "/dev/fd/$never"

# The double-click case needs a console. Wine gives a program started on a
# terminal a console of its own, the closest thing to a window opened by
# Explorer; `script` provides the terminal. Wine's console draws blanks as
# cursor moves, so the transcript is compared without them.
#   console_run DIR DELAY COMMAND: runs COMMAND in DIR on a terminal, pressing
#   Enter every second after DELAY seconds; sets status, elapsed and shown
#   (the transcript without terminal controls, CRs and blanks).
# The keys come from a subshell that waits on the never-ready pipe (no child
# process), so that it can be stopped as soon as the command has ended.
console_run() {
  local dir=$1 delay=$2 command=$3 begin=$SECONDS keys typist
  status=0
  exec {keys}< <(
    read -r -t "$delay" -u "$never" || true
    for _ in $(seq 60); do
      printf '\r'
      read -r -t 1 -u "$never" || true
    done
  )
  typist=$!
  (cd "$dir" && timeout 60 script -qec "$command" /dev/null >"$scratch/console.txt") <&"$keys" ||
    status=$?
  kill "$typist" 2>/dev/null || true
  exec {keys}<&-
  elapsed=$((SECONDS - begin))
  [ "$status" -ne 124 ] || fail "$command on a console did not end"
  shown=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b\][^\a]*\a//g' "$scratch/console.txt" | tr -d '\r \t')
}
pause_line=PressEntertoclosethiswindow.
exe="'$WINE' '$windows/rigsplit.exe'"

# Wine does not always hand a program started on a fresh terminal a console
# of its own (seen once in a loaded CI run): a run that got none cannot
# pause, so a case that shows no pause is tried again, up to three times,
# before it counts as a fault. A tool that never pauses fails all three.
#   console_case DIR DELAY PATTERN: console_run until the transcript matches.
console_case() {
  local try
  for try in 1 2 3; do
    console_run "$1" "$2" "$exe"
    # shellcheck disable=SC2053 # PATTERN is a glob on purpose
    [[ $shown == $3 ]] && return 0
    echo "packages: try $try on a console showed no pause; it ended: $(tr -s '\n' ' ' <<<"$shown" | tail -c 300)" >&2
  done
  return 1
}

# Alone on its console: a complete run ends with the pause line and exits 1.
console_case "$work" 0 "*Alldone---*$pause_line*" ||
  fail "rigsplit.exe on its own console did not ask for Enter"
[ "$status" -eq 1 ] || fail "rigsplit.exe on its own console exited with $status"
# A failed run (no rigsplit.cfg) asks too, and waits: Enter comes after 5 s.
mkdir "$scratch/empty"
console_case "$scratch/empty" 5 "*Failedtoopenconfigfile.*$pause_line*" ||
  fail "a failed rigsplit.exe run on its own console did not ask for Enter"
[ "$status" -eq 0 ] || fail "a failed rigsplit.exe run on its own console exited with $status"
[ "$elapsed" -ge 5 ] || fail "a failed rigsplit.exe run on its own console did not wait for Enter"
# On the console but with output or input redirected, or started by a command
# prompt (which shares the console): no pause line, no wait (no Enter comes
# for 30 s).
windows_path=$("$WINE" winepath -w "$windows/rigsplit.exe")
for command in "$exe >stdout.txt" "$exe </dev/null" "'$WINE' cmd /c '$windows_path'"; do
  console_run "$work" 30 "$command"
  [ "$status" -eq 1 ] || fail "$command exited with $status"
  [ "$elapsed" -lt 30 ] || fail "$command waited for Enter"
  [[ $shown != *"$pause_line"* ]] || fail "$command asked for Enter"
done
tr -d '\r' <"$work/stdout.txt" | cmp -s - "$reference/stdout.txt" ||
  fail "rigsplit.exe on a console, output to a file, printed another text than rigsplit"

# run-sample.bat, as a double-click starts it (cmd /c with the file's
# name), in a copy of the unzipped folder: it makes the sample in sample\,
# converts it exactly as the Linux tools do, and ends by itself (its pause
# at the end reads the end of its input).
batch=$scratch/batch/$top
mkdir -p "$scratch/batch"
cp -r "$windows" "$batch"
status=0
(cd "$batch" && timeout 120 "$WINE" cmd /c run-sample.bat </dev/null >"$scratch/batch.txt" 2>&1) || status=$?
[ "$status" -ne 124 ] || fail "run-sample.bat did not end"
[ "$status" -eq 0 ] || fail "run-sample.bat exited with $status: $(tr -d '\r' <"$scratch/batch.txt" | tail -5)"
grep -q -- '--- All done ---' "$scratch/batch.txt" || fail "run-sample.bat did not show a complete run"
for f in sample.mds sample.mdm sample.mdx; do
  cmp -s "$batch/sample/$f" "$reference/$f" || fail "run-sample.bat made another $f than the Linux tools"
done
wine_stop

# --- The same bytes twice ------------------------------------------------------
# The tree copied to another directory and built again, later: every package
# must be byte for byte the first.
again=$scratch/again-$RANDOM
mkdir -p "$again"
tar -c --exclude=./build --exclude=./.git --exclude=./web/node_modules . | tar -x -C "$again"
first=$scratch/first
mkdir "$first"
cp "$tarball" "$deb" "$zip" "$first/"
(cd "$again" && build_packages >"$scratch/again.log" 2>&1) || {
  tail -40 "$scratch/again.log" >&2
  fail "the second build of the packages in $again failed"
}
for package in "$tarball" "$deb" "$zip"; do
  if ! cmp -s "$package" "$again/$package"; then
    echo "packages: $package differs when built again in $again:" >&2
    case $package in
      *.tar.gz) diff <(tar -tvzf "$package") <(tar -tvzf "$again/$package") >&2 || true ;;
      *.deb) diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$again/$package") >&2 || true ;;
      *.zip) diff <(unzip -Zl "$package") <(unzip -Zl "$again/$package") >&2 || true ;;
    esac
    cmp "$package" "$again/$package" >&2 || true
    exit 1
  fi
done

echo "Packages $(basename "$tarball"), $(basename "$deb"), $(basename "$zip"): checked in $((SECONDS - start)) s"
