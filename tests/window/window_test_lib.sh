# Shared by the window tests (sourced, after `work` names the test's scratch folder): the check
# counters, polling, and an X server of the test's own.
passed=0
failed=0

check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}

# Polls every tenth of a second until the command succeeds or <seconds> have passed.
wait_until() {  # wait_until <seconds> <command...>
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Starts Xvfb on a free display, exports DISPLAY and leaves the server's pid in $xvfb.
start_x_server() {
  exec 3>"$work/display"
  # -noreset: the server would reset when its last client leaves, and a launcher started in that
  # moment fails to initialise GTK.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_until 10 test -s "$work/display"
  export DISPLAY=:$(head -n1 "$work/display")
}
