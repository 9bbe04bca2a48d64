#!/usr/bin/env bash
# Checks formatting (.clang-format) and the static checks (.clang-tidy) in
# check mode: nothing is rewritten, and any finding fails the run.
#
#   scripts/lint.sh [--build DIR] [FILE...]   check FILEs, or the whole tree
#   scripts/lint.sh --format-only [FILE...]   the formatting check alone
#   scripts/lint.sh --self-test               show that planted faults fail
#
# clang-tidy reads the compile commands of a configured build (default:
# build-lint, configured here when missing). Formatting covers src, tests,
# bench and fuzz; the static checks cover src.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-lint"
files=()
selftest=false
formatOnly=false
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --self-test) selftest=true; shift ;;
    --format-only) formatOnly=true; shift ;;
    *) files+=("$1"); shift ;;
  esac
done

configure() {
  [ -f "$build/compile_commands.json" ] && return
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # Generated headers (the version, Qt's moc and uic output) must exist.
  cmake --build "$build" --target corvell_support >/dev/null
  if grep -q corvell_app "$build/build.ninja" 2>/dev/null; then
    cmake --build "$build" --target corvell_app_autogen corvell_views_autogen corvell_hyperbolic_autogen >/dev/null 2>&1 || true
  fi
}

check_format() {
  local bad=0 f
  for f in "$@"; do
    if ! clang-format --dry-run -Werror --style=file "$f" >/dev/null 2>&1; then
      echo "lint: $f is not formatted (clang-format -i $f)"
      bad=1
    fi
  done
  return $bad
}

check_tidy() {
  [ $# -eq 0 ] && return 0
  configure
  local out
  out=$(mktemp)
  if ! printf '%s\n' "$@" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$out" 2>/dev/null; then
    grep -E "(warning|error):" "$out" | sort -u
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
}

if $selftest; then
  # A planted fault of each kind must fail the check.
  dir="$root/src/support"
  plant="$dir/LintSelfTest_planted.cpp"
  trap 'rm -f "$plant"' EXIT
  printf '#include <string>\nint  lintPlanted( int x ){return x;}\n' >"$plant"
  if check_format "$plant" >/dev/null; then echo "lint self-test: a badly formatted file passed"; exit 1; fi
  if $formatOnly; then echo "lint self-test: a planted formatting fault fails as it should"; exit 0; fi
  printf '#include <string>\n\nnamespace corvell {\nstd::string lintPlanted(const std::string s) { return s; }\n}  // namespace corvell\n' >"$plant"
  configure
  # It must fail for the planted fault, not for some other reason.
  found=$(clang-tidy -p "$build" --quiet "$plant" -- -std=c++20 -I"$root/src" 2>&1 || true)
  if ! grep -q "error:.*\[performance-unnecessary-value-param" <<<"$found"; then
    echo "lint self-test: a by-value const string parameter passed the static checks"; exit 1
  fi
  echo "lint self-test: planted faults fail as they should"
  exit 0
fi

if [ ${#files[@]} -eq 0 ]; then
  mapfile -t fmt < <(cd "$root" && git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' | sed "s|^|$root/|")
  mapfile -t tidy < <(cd "$root" && git ls-files 'src/*.cpp' | sed "s|^|$root/|")
else
  fmt=("${files[@]}")
  tidy=()
  for f in "${files[@]}"; do [[ "$f" == *.cpp && "$f" == *src/* ]] && tidy+=("$f"); done
fi
status=0
check_format "${fmt[@]}" || status=1
$formatOnly && tidy=()
check_tidy "${tidy[@]+"${tidy[@]}"}" || status=1
[ $status -eq 0 ] && echo "lint: clean (${#fmt[@]} files formatted, ${#tidy[@]} checked)"
exit $status
