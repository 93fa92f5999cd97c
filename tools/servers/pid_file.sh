# Sourced by the server scripts: stops the process a pid file names, by its
# pid only, politely first (five seconds), then for good; removes the file.
#   stop_by_pid_file FILE
stop_by_pid_file() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$file"
}
