#!/usr/bin/env bash
# ./dev demo: the local-copy replication on stand-ins. A fresh dbserver with the
# schema of db/, the archive-server stand-in holding a few frames (one kept
# compressed), and muToFcAgent with a generated INI file. Requests are inserted as
# the association block scheduler inserts them (file id only, status 0); the demo
# shows the frames arriving whole in the target directory, the Error row of a file
# the archive does not hold, and the report file, then stops everything.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
DBSERVER=$BUILD_DIR/platform/dbserver/dbserver
KESMO_SERVER=$BUILD_DIR/platform/kesmo/kesmoServer
AGENT=$BUILD_DIR/repAgent/muToFcAgent
for program in "$DBSERVER" "$KESMO_SERVER" "$AGENT"; do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./dev build)" >&2; exit 1; }
done
for tool in bsqldb compress; do
  command -v "$tool" >/dev/null || { echo "demo: $tool missing (Debian packages freetds-bin, ncompress)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/replication-demo.XXXXXX)
SERVER_PID=
KESMO_PID=
AGENT_PID=
stop() {  # pid: SIGTERM, then wait for it
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1"
    wait "$1" || true
  fi
}
cleanup() {
  stop "$AGENT_PID"
  stop "$KESMO_PID"
  stop "$SERVER_PID"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }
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
wait_for_port_file() {  # file pid log
  wait_for 20 test -s "$1" && return 0
  echo "demo: server did not start" >&2
  cat "$3" >&2
  exit 1
}

step "dbserver: a fresh data directory with the schema of db/, a login, a free loopback port"
"$DBSERVER" init --data "$WORK/data" >/dev/null
PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$PASSWORD" | "$DBSERVER" add-login --logins "$WORK/logins" demo master
"$DBSERVER" serve --data "$WORK/data" --logins "$WORK/logins" --port 0 --port-file "$WORK/db.port" \
  --name DEMOSRV >"$WORK/dbserver.log" 2>&1 &
SERVER_PID=$!
wait_for_port_file "$WORK/db.port" "$SERVER_PID" "$WORK/dbserver.log"
mkdir -p "$WORK/etc"
cat >"$WORK/etc/freetds.conf" <<EOF
[global]
	tds version = 5.0
	client charset = UTF-8
[DEMOSRV]
	host = 127.0.0.1
	port = $(cat "$WORK/db.port")
	tds version = 5.0
EOF
# FreeTDS reads $FREETDSCONF, or else $FREETDS/etc/freetds.conf.
export FREETDS=$WORK FREETDSCONF=$WORK/etc/freetds.conf
echo "listening on 127.0.0.1:$(cat "$WORK/db.port") as DEMOSRV"

sql() {  # runs the batch on stdin; rows tab-separated
  # The password on the command line is the demo's throwaway one; bsqldb has no
  # other way to take it.
  bsqldb -S DEMOSRV -U demo -P "$PASSWORD" -q -t '	' 2>&1
}

step "archive-server stand-in: three frames on disk KEST01, one of them kept compressed"
ARCHIVE=$WORK/archive
FRAMES=$WORK/originals
mkdir -p "$FRAMES"
for id in FORS.2009-03-02T00:00:05.007 UVES.2009-03-02T01:00:00.000 HAWK.2009-03-02T02:30:00.500; do
  { printf 'SIMPLE  =                    T / %s' "$id"; head -c 6000 /dev/zero | tr '\0' ' '; } >"$FRAMES/$id.fits"
done
for id in FORS.2009-03-02T00:00:05.007 HAWK.2009-03-02T02:30:00.500; do
  mkdir -p "$ARCHIVE/KEST01/$id/1"
  cp "$FRAMES/$id.fits" "$ARCHIVE/KEST01/$id/1/"
done
id=UVES.2009-03-02T01:00:00.000
mkdir -p "$ARCHIVE/KEST01/$id/1"
compress -c "$FRAMES/$id.fits" >"$ARCHIVE/KEST01/$id/1/$id.fits.Z"
"$KESMO_SERVER" --root "$ARCHIVE" --port 0 --port-file "$WORK/kesmo.port" >"$WORK/kesmoServer.log" 2>&1 &
KESMO_PID=$!
wait_for_port_file "$WORK/kesmo.port" "$KESMO_PID" "$WORK/kesmoServer.log"
(cd "$ARCHIVE" && find . -type f | sort | sed 's|^\./|  |')
echo "listening on 127.0.0.1:$(cat "$WORK/kesmo.port")"

step "muToFcAgent's INI file (owner-only: it holds the database password)"
TARGET=$WORK/staging
REPORTS=$WORK/reports
mkdir -p "$TARGET" "$REPORTS"
INI=$WORK/muToFcAgent.ini
cat >"$INI" <<EOF
[General]
ClientID=DEMO
[Logging]
File=$WORK/muToFcAgent.log
Control=OSTREAM
Priority=DEBUG|INFO|WARNING|ERROR|CRITICAL
[Reporting]
Directory=$REPORTS
Time=3
[Database]
Server=DEMOSRV
User=demo
Password=$PASSWORD
RepQTable=replication..replication_requests
KestFilesTable=kest..kest_files
[KEST]
SrcServerList=127.0.0.1:$(cat "$WORK/kesmo.port")
[Tasks]
RepQMonPollTime=0.5
NoOfKESTToLocalTasks=2
KESTToLocalTargetDir=$TARGET
KESTToLocalUniqueName=0
EOF
chmod 600 "$INI"
sed 's/^Password=.*/Password=(hidden)/' "$INI"

step "muToFcAgent --cfg $INI"
"$AGENT" --cfg "$INI" >"$WORK/muToFcAgent.out" 2>&1 &
AGENT_PID=$!
sleep 0.3
kill -0 "$AGENT_PID" 2>/dev/null || { cat "$WORK/muToFcAgent.out" >&2; exit 1; }
echo "running as pid $AGENT_PID"

step "requests inserted as the scheduler inserts them: file id only, status 0 (Scheduled)"
sql <<'EOF'
insert into replication..replication_requests (file_id, status_id) values ('FORS.2009-03-02T00:00:05.007', 0)
insert into replication..replication_requests (file_id, status_id) values ('UVES.2009-03-02T01:00:00.000', 0)
insert into replication..replication_requests (file_id, status_id) values ('HAWK.2009-03-02T02:30:00.500', 0)
insert into replication..replication_requests (file_id, status_id) values ('NACO.2009-03-02T03:00:00.000', 0)
go
select file_id, status_id from replication..replication_requests order by submission_time
go
EOF

step "the frames arrive whole in the target directory (the compressed one decompressed)"
arrived() { [ "$(find "$TARGET" -maxdepth 1 -type f | wc -l)" -ge 3 ]; }
wait_for 20 arrived || { echo "demo: the frames did not arrive" >&2; tail -20 "$WORK/muToFcAgent.log" >&2; exit 1; }
ls -l "$TARGET" | tail -n +2
for file in "$FRAMES"/*.fits; do
  if cmp -s "$file" "$TARGET/$(basename "$file")"; then
    echo "  $(basename "$file"): identical to the frame archived"
  else
    echo "  $(basename "$file"): DIFFERS" >&2
    exit 1
  fi
done

step "the queue: delivered rows Replicated (5) until reported, the missing frame Error (-1)"
failed() { sql <<<"select count(*) from replication..replication_requests where status_id = -1
go" | grep -qx 1; }
wait_for 20 failed || true
sql <<'EOF'
select file_id, status_id, message from replication..replication_requests order by submission_time
go
EOF

step "the report (every 3 s): successes once, then their rows are deleted; failures every time"
reported() { [ -n "$(find "$REPORTS" -name '*.rep' -size +0)" ] &&
  grep -q SUCCESS "$REPORTS"/*.rep 2>/dev/null; }
wait_for 20 reported || { echo "demo: no report file" >&2; exit 1; }
REPORT=$(grep -l SUCCESS "$REPORTS"/*.rep | head -1)
echo "$REPORT:"
cat "$REPORT"
gone() { sql <<<"select count(*) from replication..replication_requests where status_id = 5
go" | grep -qx 0; }
wait_for 10 gone || true
sql <<'EOF'
select file_id, status_id from replication..replication_requests order by submission_time
go
EOF

step "stopping muToFcAgent (SIGTERM); rows in flight stay in the table for the next run"
kill -TERM "$AGENT_PID"
set +e
wait "$AGENT_PID"
STATUS=$?
set -e
AGENT_PID=
echo "muToFcAgent exit status $STATUS (the signal number)"
grep "Received signal" "$WORK/muToFcAgent.log" || true

step "a new run reports the failure it finds in the table (until the frame is archived)"
mkdir -p "$REPORTS/first-run"
mv "$REPORTS"/*.rep "$REPORTS/first-run/"
"$AGENT" --cfg "$INI" >>"$WORK/muToFcAgent.out" 2>&1 &
AGENT_PID=$!
failure_reported() { grep -qs FAILURE "$REPORTS"/*.rep; }
wait_for 20 failure_reported || { echo "demo: no report of the failure" >&2; exit 1; }
grep -h -e '^Summary' -e '^FAILURE' "$(grep -l FAILURE "$REPORTS"/*.rep | head -1)"

step "stopping everything: muToFcAgent, the archive-server stand-in, dbserver"
stop "$AGENT_PID"
AGENT_PID=
stop "$KESMO_PID"
KESMO_PID=
stop "$SERVER_PID"
SERVER_PID=
tail -1 "$WORK/dbserver.log"

step "where to look"
show() { printf '  %-58s %s\n' "$1" "$2"; }
show "$INI" "the agent's configuration"
show "$WORK/muToFcAgent.log" "the agent's log (both runs)"
show "$TARGET" "the delivered frames"
show "$REPORTS" "the report files (first-run/: the first run's)"
show "$ARCHIVE" "the archive-server stand-in's tree"
show "$WORK/data" "the database (dbserver serve --data ... shows it again)"
echo "Remove it all with: rm -rf $WORK"
