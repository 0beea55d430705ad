# Shared by the benchmark scripts (sourced, not run): paired rotating runs of
# two commands and the statistics taken over them.
#
#   run_pairs RUNS CMD_A CMD_B
#
# CMD_A and CMD_B name bash arrays holding the two command lines. After two
# untimed runs of each (page cache, class data sharing archive), RUNS pairs
# run back to back, the order alternating from one pair to the next so that
# neither command always profits from the other having just run. Each run
# is measured by `measure`; the figures land in the arrays A_MAIN A_EXIT
# A_RSS and B_MAIN B_EXIT B_RSS, one element per pair.

# The JDK of the runs: JAVA_HOME when set, else the one the build in folder
# $1 was configured with.
bench_java_home() {
  if [ -n "${JAVA_HOME:-}" ]; then echo "$JAVA_HOME"; return; fi
  sed -n 's/^ZUN_JDK_HOME:PATH=//p' "$1/CMakeCache.txt"
}
BENCH_TIME=${BENCH_TIME:-/usr/bin/time}
if [ ! -x "$BENCH_TIME" ]; then
  echo "bench: $BENCH_TIME is missing (Debian package time, see scripts/install-deps --bench)" >&2
  exit 1
fi

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# Runs the command once and prints three numbers: microseconds from the
# start to the end of main when the program prints that moment (microseconds
# since the epoch) as its last line, else "-"; microseconds to the process's
# exit; peak resident memory in KB (the kernel's maxrss of the command, read
# by GNU time). Fails when the command does.
measure() {
  local rss_file start end out main rss
  rss_file=$(mktemp)
  start=$(now_us)
  if ! out=$("$BENCH_TIME" -f '%M' -o "$rss_file" "$@" 2>/dev/null); then
    echo "bench: failed: $*" >&2
    rm -f "$rss_file"
    return 1
  fi
  end=$(now_us)
  rss=$(tail -n 1 "$rss_file")
  rm -f "$rss_file"
  main=$(tail -n 1 <<<"$out")
  if [[ $main =~ ^[0-9]{16}$ ]]; then main=$(( main - start )); else main=-; fi
  echo "$main $(( end - start )) $rss"
}

run_pairs() {
  local runs=$1 i m e r
  local -n cmd_a=$2 cmd_b=$3
  A_MAIN=() A_EXIT=() A_RSS=() B_MAIN=() B_EXIT=() B_RSS=()
  for _ in 1 2; do
    measure "${cmd_a[@]}" >/dev/null || return 1
    measure "${cmd_b[@]}" >/dev/null || return 1
  done
  for i in $(seq 1 "$runs"); do
    local a b
    if [ $((i % 2)) -eq 0 ]; then
      a=$(measure "${cmd_a[@]}") || return 1
      b=$(measure "${cmd_b[@]}") || return 1
    else
      b=$(measure "${cmd_b[@]}") || return 1
      a=$(measure "${cmd_a[@]}") || return 1
    fi
    read -r m e r <<<"$a"; A_MAIN+=("$m"); A_EXIT+=("$e"); A_RSS+=("$r")
    read -r m e r <<<"$b"; B_MAIN+=("$m"); B_EXIT+=("$e"); B_RSS+=("$r")
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The median of the ratios a[i] / b[i]: less disturbed by the machine's
# drift than the ratio of the two medians taken apart.
paired_ratio() {
  local -n a=$1 b=$2
  local i r=()
  for i in "${!a[@]}"; do r+=("$(awk -v p="${a[$i]}" -v j="${b[$i]}" 'BEGIN { printf "%.4f", p / j }')"); done
  median "${r[@]}"
}

# The median of the differences a[i] - b[i].
paired_difference() {
  local -n a=$1 b=$2
  local i r=()
  for i in "${!a[@]}"; do r+=("$(( a[i] - b[i] ))"); done
  median "${r[@]}"
}

# fmt_ms MICROSECONDS, fmt_mb KILOBYTES
fmt_ms() { awk -v v="$1" 'BEGIN { printf "%.1f ms", v / 1000 }'; }
fmt_mb() { awk -v v="$1" 'BEGIN { printf "%.1f MB", v / 1024 }'; }
fmt_ratio() { awk -v v="$1" 'BEGIN { printf "%.2f×", v }'; }
