# Sourced by the command-line benchmarks.

now() { date +%s%N; }
# Milliseconds one run of "$@" takes, the whole process.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  echo $(((end - start) / 1000000))
}

# Median and quartiles of milliseconds separated by spaces or lines.
stats() {
  tr ' ' '\n' | grep . | sort -n |
    awk '{ v[NR] = $1 } END { printf "median %4d ms   quartiles %4d .. %4d ms", v[int((NR + 1) / 2)], v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs `COMMAND NAME` (the caller's; it prints the milliseconds one run took)
# RUNS times for each NAME, into the associative array `times` the caller
# declared, by name. One round first is not counted: the first run of each
# pays for the disk. Each round starts with the next name, so that none
# always follows the same one.
#   interleaved_rounds RUNS COMMAND NAME...
interleaved_rounds() {
  local runs=$1 command=$2
  shift 2
  local names=("$@") name i k
  for name in "${names[@]}"; do $command "$name" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      name=${names[$(((i + k) % ${#names[@]}))]}
      times[$name]+="$($command "$name") "
    done
  done
}

# Each NAME's median in `times` over BASE's, one line each: "  NAME / BASE =
# RATIO NOTE".
#   ratios_to BASE NOTE NAME...
ratios_to() {
  local base=$1 note=$2 name
  shift 2
  local b
  b=$(median <<<"${times[$base]}")
  for name in "$@"; do
    [ "$name" = "$base" ] && continue
    awk -v n="$name" -v base="$base" -v p="$(median <<<"${times[$name]}")" -v b="$b" -v note="$note" \
      'BEGIN { printf "  %s / %s = %.2f%s\n", n, base, p / b, note }'
  done
}
