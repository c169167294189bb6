#!/usr/bin/env bash
# ./dev demo: one night of the observatory on the stand-ins, on one fresh dbserver
# holding the schema of db/. The instrument KWC writes the frames of the night
# 2009-03-01; they travel every road in turn, each stage sourced from beside its
# program:
#   the on-line archive (quz-stage.sh, ingest-stage.sh, peers-stage.sh): pelnovemc and
#     sendQUZ -> quz -> Lumbrel (observations, brel..mdfiles, ambient), quzSubscribe
#     (renamed copies) and kesmoIngest (the archive-server stand-in);
#   the association block scheduler (scheduler-stage.sh): blocks naming the night's
#     frames, some on disk, some fetched back from the archive server by muToFcAgent;
#   the data client (puxTools/libDravel/demo/raw-stage.sh): dravel downloads the
#     night's headers and frames that Lumbrel filed;
#   quality control (hask-stage.sh): Hask on the headers dravel wrote;
#   log messages (log-stage.sh): zelmsg -> rsyslog -> zellogd;
#   the packer (packer-stage.sh): CorvaneSrv packs the programme Lumbrel filed;
#   the media road (brel/Varnock/demo/media-stage.sh, then Tesbrin's stage): Olgrane,
#     Varnock, Tesbrin and Hustrel take the packer's request to 'D'.
# Only what no road of the system produces is seeded, each where it is used: the
# schedule, the blocks' constraints and night-log rows, the master calibrations'
# catalogue rows, the disk and media type descriptions. The demo ends with one checked
# line per road; a road that delivered less than it should makes the demo fail, its
# line saying what is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$(cd "${BUILD_DIR:-$ROOT/build}" && pwd)
DBSERVER=$BUILD_DIR/platform/dbserver/dbserver
DEMO_CIPHER=$BUILD_DIR/tests/demo/demoCipher
DEMO_FRAME=$BUILD_DIR/tests/demo/demoFrame
for program in "$DBSERVER" "$DEMO_CIPHER" "$DEMO_FRAME"; do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./dev build)" >&2; exit 1; }
done
for tool in bsqldb fitsverify python3 rsyslogd xvfb-run xterm; do
  command -v "$tool" >/dev/null ||
    { echo "demo: $tool missing (Debian packages freetds-bin, fitsverify, python3, rsyslog, xvfb, xterm)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/night-demo.XXXXXX)
SERVER_PID=
STEP=0
VERDICT=()
FAILED=0
# Every stage registers the processes it starts here; they are stopped in reverse.
PIDS=()
stop() {  # pid: SIGTERM, then wait for it
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1"
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  local status=$?
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop "${PIDS[i]}"; done
  [ -s "$WORK/syslog/rsyslog.pid" ] && kill "$(cat "$WORK/syslog/rsyslog.pid")" 2>/dev/null || true
  stop "$SERVER_PID"
  if [ "$status" -ne 0 ] && [ "${VERDICT_SHOWN:-0}" = 0 ]; then
    echo
    echo "-- the demo stopped in step $STEP; the roads checked so far:"
    [ ${#VERDICT[@]} -eq 0 ] || printf '%s\n' "${VERDICT[@]}"
    echo "  everything it left: $WORK"
  fi
}
trap cleanup EXIT
started() { PIDS+=("$1"); }

# Step headers are numbered and start with "--": ./dev's own phases start with "==".
step() {
  STEP=$((STEP + 1))
  printf '\n-- %d. %s\n' "$STEP" "$*"
}
# One line saying why what looks odd is right.
note() { printf '  note: %s\n' "$*"; }
indent() { sed "s/^/${1:-  }/"; }
# A road's line of the verdict: road name what-it-did [what-is-missing]. A line with
# something missing fails the demo at its end.
road() {
  if [ -n "${3:-}" ]; then
    VERDICT+=("$(printf '  %-17s FAILED: %s; missing: %s' "$1" "$2" "$3")")
    FAILED=1
  else
    VERDICT+=("$(printf '  %-17s %s' "$1" "$2")")
  fi
}
# Ends the demo at once: the stage cannot go on. Its line closes the roads checked so far.
fail() {
  echo "demo: $*" >&2
  road "step $STEP:" "stopped the demo" "$*"
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
wait_for_port_file() {  # file log
  wait_for 30 test -s "$1" && return 0
  cat "$2" >&2
  fail "a server did not start (its log: $2)"
}
# The log lines holding one of the texts, the date and thread id cut off.
log_lines() {  # file text...
  local file=$1 pattern=()
  shift
  for text in "$@"; do pattern+=(-e "$text"); done
  grep -F "${pattern[@]}" "$file" | sed -E 's/^[0-9-]+ ([0-9:]+)\.([0-9]{3})[0-9]* ([A-Z]+) *\[ [0-9]+ \] /  \1.\2 \3 /' ||
    true
}

step "dbserver: a fresh data directory with the schema of db/, its logins, a free loopback port"
"$DBSERVER" init --data "$WORK/data" >/dev/null
PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
# demo for the demo's own queries and most programs; zellogd's table check runs in its
# login's own database, the ingestion's unqualified tables in observations.
for login in "demo master" "zellog logdb" "dprep observations"; do
  printf '%s\n' "$PASSWORD" | "$DBSERVER" add-login --logins "$WORK/logins" $login >/dev/null
done
"$DBSERVER" serve --data "$WORK/data" --logins "$WORK/logins" --port 0 --port-file "$WORK/db.port" \
  --name DEMOSRV >"$WORK/dbserver.log" 2>&1 &
SERVER_PID=$!
wait_for_port_file "$WORK/db.port" "$WORK/dbserver.log"
mkdir -p "$WORK/etc"
cat >"$WORK/etc/freetds.conf" <<CONF
[global]
	tds version = 5.0
	client charset = UTF-8
[DEMOSRV]
	host = 127.0.0.1
	port = $(cat "$WORK/db.port")
	tds version = 5.0
CONF
# FreeTDS reads $FREETDSCONF, or else $FREETDS/etc/freetds.conf.
export FREETDS=$WORK FREETDSCONF=$WORK/etc/freetds.conf
echo "  DEMOSRV on 127.0.0.1:$(cat "$WORK/db.port"); logins demo (master), zellog (logdb), dprep (observations)"
CIPHERED=$(printf '%s\n' "$PASSWORD" | "$DEMO_CIPHER")

sql() {  # runs the batch on stdin; rows tab-separated
  # The password on the command line is the demo's throwaway one; bsqldb has no
  # other way to take it.
  bsqldb -S DEMOSRV -U "${SQL_LOGIN:-demo}" -P "$PASSWORD" -q -t '	' 2>&1
}
count() {  # table [where]: its number of rows
  sql <<<"select count(*) from $1 ${2:-}
go" | tr -dc '0-9'
}

# The night every road works on.
NIGHT=2009-03-01
INSTRUMENT=KWC
SERVICE_PROG="082.A-0101(A)"
VISITOR_PROG="082.B-0202(B)"

# shellcheck source=tests/demo/quz-stage.sh
source "$ROOT/tests/demo/quz-stage.sh"
# shellcheck source=tests/demo/ingest-stage.sh
source "$ROOT/tests/demo/ingest-stage.sh"
# shellcheck source=tests/demo/peers-stage.sh
source "$ROOT/tests/demo/peers-stage.sh"
# shellcheck source=tests/demo/scheduler-stage.sh
source "$ROOT/tests/demo/scheduler-stage.sh"
# shellcheck source=puxTools/libDravel/demo/raw-stage.sh
source "$ROOT/puxTools/libDravel/demo/raw-stage.sh"
# shellcheck source=tests/demo/hask-stage.sh
source "$ROOT/tests/demo/hask-stage.sh"
# shellcheck source=tests/demo/log-stage.sh
source "$ROOT/tests/demo/log-stage.sh"
# shellcheck source=tests/demo/packer-stage.sh
source "$ROOT/tests/demo/packer-stage.sh"
# shellcheck source=brel/Varnock/demo/media-stage.sh
source "$ROOT/brel/Varnock/demo/media-stage.sh"
# shellcheck source=brel/Tesbrin/demo/media-prepare-stage.sh
source "$ROOT/brel/Tesbrin/demo/media-prepare-stage.sh"
media_verdict

step "stopping everything: the archive-server stand-in, Tarvex, muToFcAgent, dbserver"
for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop "${PIDS[i]}"; done
PIDS=()
stop "$SERVER_PID"
SERVER_PID=
echo "  stopped; everything the night left is below $WORK (remove it with rm -rf)"

printf '\n-- the night %s, road by road\n' "$NIGHT"
printf '%s\n' "${VERDICT[@]}"
VERDICT_SHOWN=1
if [ "$FAILED" -ne 0 ]; then
  echo "demo: a road delivered less than it should (its line above says what is missing)" >&2
  exit 1
fi
echo "demo: every road delivered the night's frames"
