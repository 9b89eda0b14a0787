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
