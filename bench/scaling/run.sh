#!/usr/bin/env bash
# How the start of a packed application scales with the bytes packed: a
# hello world at the top level of the archive beside generated jars that
# nothing loads, from no jar to 500 jars and 1,000 to 60,000 entries, each
# against `java -cp` of the same jars on the same JDK; then Debian's groovy
# packed whole, running a one-line script. Paired rotating runs
# (bench/lib.sh), medians of the per-pair ratios; prints a markdown table.
#
#   bench/scaling/run.sh [BUILD_DIR] [PAIRS] [ROWS...]
#
# BUILD_DIR is a linux build (default build/linux) holding bin/zun-launcher
# and bin/zunpack. PAIRS defaults to 11. ROWS are JARSxCLASSES (as 100x600:
# Hello at the top level of the archive, where the system class loader finds
# it in the executable, so the launcher's archive store is never opened),
# JARSxCLASSESn (Hello in a nested jar libs/hello.jar, as most applications
# ship, so the store opens at the first class), "hello" or "groovy"; by
# default all of them. The generated jars are kept
# in BUILD_DIR/bench-scaling (about 450 MB, written once by GenJars.java,
# deterministic); the packed executables go to a temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
build=$(cd "${1:-$here/../../build/linux}" && pwd)
pairs=${2:-11}
shift $(( $# < 2 ? $# : 2 ))
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(hello 1x1000 1x10000 1x60000 10x6000 100x600 500x120 1x1000n 1x10000n 1x60000n 100x600n groovy)
java_home=$(bench_java_home "$build")
java=$java_home/bin/java
zunpack=$build/bin/zunpack
launcher=$build/bin/zun-launcher
cache=$build/bench-scaling
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

"$java_home/bin/javac" -d "$work/classes" "$here/../startup/Hello.java"
(cd "$work/classes" && "$java_home/bin/jar" cf "$work/hello.jar" Hello.class)

# payload JARS CLASSES: the folder of the generated jars, written once.
payload() {
  local dir=$cache/$1x$2
  if [ ! -f "$dir/done" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$java" "$here/GenJars.java" "$dir" "$1" "$2"
    touch "$dir/done"
  fi
  echo "$dir"
}

mb_of_files() { du -cbL "$@" | tail -n 1 | awk '{ printf "%.1f MB", $1 / 1048576 }'; }

printf 'pairs: %s; generated jars %s on the class path; %s cores, load average %s; %s\n' "$pairs" "$([ "${BENCH_JARS_FIRST:-0}" = 1 ] && echo first || echo after Hello)" "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$("$java" -version 2>&1 | head -n 1)"
echo
echo '| payload | jars | `java -cp` to end of main | zun to end of main | zun to exit | `java -cp` peak RSS | zun peak RSS | difference |'
echo '|---|---|---|---|---|---|---|---|'

for row in "${rows[@]}"; do
  jars=() packed=() plain=()
  case $row in
    hello)
      label="hello world alone"
      "$zunpack" -o "$work/app" --target linux --template "$launcher" --main Hello \
        "$work/classes/Hello.class" >/dev/null
      packed=("$work/app")
      plain=("$java" -cp "$work/hello.jar" Hello)
      ;;
    groovy)
      label="groovy, one-line script"
      for link in /usr/share/groovy/lib/*.jar; do
        # The package links jars of other packages, some only recommended.
        [ -e "$link" ] && jars+=("$(readlink -e "$link")")
      done
      if [ ${#jars[@]} -eq 0 ]; then
        echo "| $label | groovy is not installed (scripts/install-deps --bench) |"
        continue
      fi
      echo 'println "groovy " + GroovySystem.version' >"$work/hello.groovy"
      spec=()
      for j in "${jars[@]}"; do spec+=("libs/$(basename "$j")=$j"); done
      "$zunpack" -o "$work/app" --target linux --template "$launcher" --main groovy.ui.GroovyMain \
        "${spec[@]}" >/dev/null
      packed=("$work/app" "$work/hello.groovy")
      plain=("$java" -cp "$(IFS=:; echo "${jars[*]}")" groovy.ui.GroovyMain "$work/hello.groovy")
      ;;
    *x*)
      n=${row%x*} classes=${row#*x} main=("$work/classes/Hello.class") where=top
      if [[ $classes == *n ]]; then
        classes=${classes%n} main=("libs/hello.jar=$work/hello.jar") where=nested
      fi
      label="$n jar$([ "$n" -gt 1 ] && echo s) × $(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$classes") classes, main $where"
      dir=$(payload "$n" "$classes")
      spec=()
      for ((j = 0; j < n; ++j)); do jars+=("$dir/g$j.jar"); spec+=("libs/g$j.jar=$dir/g$j.jar"); done
      "$zunpack" -o "$work/app" --target linux --template "$launcher" --main Hello \
        "${main[@]}" "${spec[@]}" >/dev/null
      packed=("$work/app")
      # Hello's jar first: the class path's loader finds it there and never
      # opens the generated jars, the cost a payload that is not used should
      # have. BENCH_JARS_FIRST=1 puts them first, so that it opens every one
      # (reading its central directory) before it finds Hello.
      if [ "${BENCH_JARS_FIRST:-0}" = 1 ]; then
        plain=("$java" -cp "$(IFS=:; echo "${jars[*]}"):$work/hello.jar" Hello)
      else
        plain=("$java" -cp "$work/hello.jar:$(IFS=:; echo "${jars[*]}")" Hello)
      fi
      ;;
    *) echo "scaling: unknown row $row" >&2; exit 1 ;;
  esac
  size="-"
  [ ${#jars[@]} -gt 0 ] && size=$(mb_of_files "${jars[@]}")
  run_pairs "$pairs" packed plain
  if [ "${A_MAIN[0]}" = - ]; then
    main_plain=$(fmt_ms "$(median "${B_EXIT[@]}")")" (exit)"
    main_ratio="-"
  else
    main_plain=$(fmt_ms "$(median "${B_MAIN[@]}")")
    main_ratio=$(fmt_ratio "$(paired_ratio A_MAIN B_MAIN)")
  fi
  rss_diff=$(paired_difference A_RSS B_RSS)
  printf '| %s | %s | %s | %s | %s | %s | %s | %+.1f MB (%s) |\n' "$label" "$size" "$main_plain" \
    "$main_ratio" "$(fmt_ratio "$(paired_ratio A_EXIT B_EXIT)")" "$(fmt_mb "$(median "${B_RSS[@]}")")" \
    "$(fmt_mb "$(median "${A_RSS[@]}")")" "$(awk -v d="$rss_diff" 'BEGIN { print d / 1024 }')" \
    "$(fmt_ratio "$(paired_ratio A_RSS B_RSS)")"
done
