#!/usr/bin/env bash
# ./dev demo: the system's roads on stand-ins, one after another on one fresh dbserver
# holding the schema of db/. First the association block scheduler's road: the
# archive-server stand-in holds the raw frames (one kept compressed); muToFcAgent
# delivers what the queue asks for into the scheduler's staging directory; Tarvex
# requests the missing frames, places them where the blocks want them and submits the
# blocks to the Condor stand-in. Then, each from a stage script beside its program: the
# on-line archive (pelnovemc -> quz -> the night directory), the frame ingestion
# (Lumbrel), the data client (dravel), quality control (Hask), log messages (zelmsg -> rsyslog -> zellogd), the
# packer (CorvaneSrv) and the media road (Olgrane, Varnock, Tesbrin, Hustrel). The demo
# prints what each road did and stops everything.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
DBSERVER=$BUILD_DIR/platform/dbserver/dbserver
KESMO_SERVER=$BUILD_DIR/platform/kesmo/kesmoServer
AGENT=$BUILD_DIR/repAgent/muToFcAgent
TARVEX=$BUILD_DIR/tarvex/Tarvex
CONDOR=$BUILD_DIR/platform/condor
for program in "$DBSERVER" "$KESMO_SERVER" "$AGENT" "$TARVEX" "$CONDOR/condor_submit" "$CONDOR/process_ab" \
  "$CONDOR/join_ab" "$BUILD_DIR/hask/Hask" "$BUILD_DIR/tests/demo/demoCipher" "$BUILD_DIR/Corvane/CorvaneSrv" \
  "$BUILD_DIR/log/logdb/zellogd" "$BUILD_DIR/log/logSimple/zelmsg" "$BUILD_DIR/vems/vemsQuz/quz" \
  "$BUILD_DIR/vems/vemsPelnovemc/pelnovemc" "$BUILD_DIR/vems/vemsQuz/tests/quzTestFrame" \
  "$BUILD_DIR/platform/framecheck/quzFrameCheck" "$BUILD_DIR/vems/vemsSendQUZ/sendQUZ" \
  "$BUILD_DIR/vems/vemsQuzSubscribe/quzSubscribe" "$BUILD_DIR/vems/vemsKesmoIngest/kesmoIngest" "$BUILD_DIR/brel/Olgrane/Olgrane" \
  "$BUILD_DIR/brel/Varnock/Varnock" "$BUILD_DIR/platform/uncompsize/uncompsize.sh" \
  "$BUILD_DIR/brel/Tesbrin/Tesbrin" "$BUILD_DIR/brel/Hustrel/Hustrel" \
  "$BUILD_DIR/platform/mediaPrepScript/mediaPrep.sh"; do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./dev build)" >&2; exit 1; }
done
for tool in bsqldb compress rsyslogd xvfb-run xterm; do
  command -v "$tool" >/dev/null || { echo "demo: $tool missing (Debian packages freetds-bin, ncompress, rsyslog, xvfb, xterm)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/scheduler-demo.XXXXXX)
SERVER_PID=
KESMO_PID=
AGENT_PID=
TARVEX_PID=
stop() {  # pid: SIGTERM, then wait for it
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1"
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "${DRAVEL_KESMO_PID:-}"
  stop "${ZELLOGD_PID:-}"
  [ -s "$WORK/syslog/rsyslog.pid" ] && kill "$(cat "$WORK/syslog/rsyslog.pid")" 2>/dev/null || true
  stop "$TARVEX_PID"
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
wait_for_port_file() {  # file log
  wait_for 20 test -s "$1" && return 0
  echo "demo: server did not start" >&2
  cat "$2" >&2
  exit 1
}
# The log lines holding one of the texts, the date and thread id cut off.
log_lines() {  # file text...
  local file=$1 pattern=()
  shift
  for text in "$@"; do pattern+=(-e "$text"); done
  grep -F "${pattern[@]}" "$file" | sed -E 's/^[0-9-]+ ([0-9:]+)\.([0-9]{3})[0-9]* ([A-Z]+) *\[ [0-9]+ \] /  \1.\2 \3 /' ||
    true
}

step "dbserver: a fresh data directory with the schema of db/, a login, a free loopback port"
"$DBSERVER" init --data "$WORK/data" >/dev/null
PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$PASSWORD" | "$DBSERVER" add-login --logins "$WORK/logins" demo master
# zellogd's table check runs in its login's own database.
printf '%s\n' "$PASSWORD" | "$DBSERVER" add-login --logins "$WORK/logins" zellog logdb
"$DBSERVER" serve --data "$WORK/data" --logins "$WORK/logins" --port 0 --port-file "$WORK/db.port" \
  --name DEMOSRV >"$WORK/dbserver.log" 2>&1 &
SERVER_PID=$!
wait_for_port_file "$WORK/db.port" "$WORK/dbserver.log"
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
queue() {
  sql <<<"select file_id, submitter_id, status_id from replication..replication_requests order by file_id
go"
}

step "archive-server stand-in: the two frames a block will ask for, one of them kept compressed"
ARCHIVE=$WORK/archive
FRAMES=$WORK/originals
mkdir -p "$FRAMES"
NEED1=FORS.2009-03-02T00:00:05.007
NEED2=UVES.2009-03-02T01:00:00.000
for id in $NEED1 $NEED2; do
  { printf 'SIMPLE  =                    T / %s' "$id"; head -c 6000 /dev/zero | tr '\0' ' '; } >"$FRAMES/$id.fits"
  mkdir -p "$ARCHIVE/KEST01/$id/1"
done
cp "$FRAMES/$NEED1.fits" "$ARCHIVE/KEST01/$NEED1/1/"
compress -c "$FRAMES/$NEED2.fits" >"$ARCHIVE/KEST01/$NEED2/1/$NEED2.fits.Z"
"$KESMO_SERVER" --root "$ARCHIVE" --port 0 --port-file "$WORK/kesmo.port" >"$WORK/kesmoServer.log" 2>&1 &
KESMO_PID=$!
wait_for_port_file "$WORK/kesmo.port" "$WORK/kesmoServer.log"
(cd "$ARCHIVE" && find . -type f | sort | sed 's|^\./|  |')
echo "listening on 127.0.0.1:$(cat "$WORK/kesmo.port")"

step "the scheduler's directories, and the frames already on disk"
for dir in submission processing scheduled staging failure condor reports raw/2009-03-02; do mkdir -p "$WORK/$dir"; done
RAW=$WORK/raw/2009-03-02
for id in HAWK.2009-03-02T02:30:00.500 NACO.2009-03-02T03:00:00.000; do
  { printf 'SIMPLE  =                    T / %s' "$id"; head -c 6000 /dev/zero | tr '\0' ' '; } >"$RAW/$id.fits"
done
(cd "$WORK" && find raw -type f | sort | sed 's|^|  |')

step "configurations (owner-only: they hold the database password)"
cat >"$WORK/muToFcAgent.ini" <<EOF
[General]
ClientID=DEMO
[Logging]
File=$WORK/muToFcAgent.log
Control=OSTREAM
Priority=~DEBUG|INFO|WARNING|ERROR|CRITICAL
[Reporting]
Directory=$WORK/reports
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
RepQMonPollTime=2
NoOfKESTToLocalTasks=2
KESTToLocalTargetDir=$WORK/staging
KESTToLocalUniqueName=0
EOF
cat >"$WORK/tarvex.ini" <<EOF
[Tarvex]
SubmissionDir=$WORK/submission
ProcessingDir=$WORK/processing
ScheduledDir=$WORK/scheduled
StagingDir=$WORK/staging
FailureDir=$WORK/failure
LoggingControlFlags=OSTREAM
LogMessagePriorities=~DEBUG|INFO|WARNING|ERROR|CRITICAL
LogFileName=$WORK/tarvex.log
DBServer=DEMOSRV
DBUser=demo
DBPassword=$PASSWORD
DBTableName=replication..replication_requests
CondorUser=pipeline
CondorBaseDir=$WORK/condor
ProcessABCmd=$CONDOR/process_ab
JoinABCmd=$CONDOR/join_ab
CondorSubmitCmd=$CONDOR/condor_submit
CondorSubmitDAGCmd=$CONDOR/condor_submit_dag
SubmissionDirPollingInterval=1
StagingDirPollingInterval=1
DBProblemPausePeriod=1
NumFITSExtensions=2
EOF
chmod 600 "$WORK/muToFcAgent.ini" "$WORK/tarvex.ini"
echo "--- $WORK/tarvex.ini (the agent's target directory is its StagingDir)"
sed 's/^DBPassword=.*/DBPassword=(hidden)/' "$WORK/tarvex.ini"

step "muToFcAgent --cfg muToFcAgent.ini, then Tarvex -c tarvex.ini"
# The Condor stand-in records every submission here; its jobs run in the background.
export CONDOR_STANDIN_LOG=$WORK/condor.log
"$AGENT" --cfg "$WORK/muToFcAgent.ini" >"$WORK/muToFcAgent.out" 2>&1 &
AGENT_PID=$!
(cd "$WORK" && exec "$TARVEX" -c "$WORK/tarvex.ini") >"$WORK/tarvex.out" 2>&1 &
TARVEX_PID=$!
started() { grep -qs "Tarvex: started and configured." "$WORK/tarvex.log"; }
wait_for 10 started || { echo "demo: Tarvex did not start" >&2; cat "$WORK/tarvex.out" >&2; exit 1; }
kill -0 "$AGENT_PID" 2>/dev/null || { echo "demo: muToFcAgent did not start" >&2; cat "$WORK/muToFcAgent.out" >&2; exit 1; }
echo "muToFcAgent pid $AGENT_PID, Tarvex pid $TARVEX_PID"
echo "Tarvex's first line, written before its log file is set up, went to standard error:"
head -1 "$WORK/tarvex.out" | sed -E 's/^[0-9-]+ ([0-9:]+)\.([0-9]{3})[0-9]* /  \1.\2 /'

step "two association blocks dropped into the submission directory"
drop() {  # name text: handed over as a front end does, complete under its final name
  printf '%s' "$2" >"$WORK/submission/.$1.part"
  mv "$WORK/submission/.$1.part" "$WORK/submission/$1"
  echo "--- $1"
  printf '%s' "$2" | sed "s|$WORK/||"
}
drop ONDISK.ab "RECIPE demo
RAWFILE $RAW/HAWK.2009-03-02T02:30:00.500.fits SCI
RAWFILE $RAW/NACO.2009-03-02T03:00:00.000.fits SCI
"
drop ARCHIVE.ab "RECIPE demo
RAWFILE $RAW/$NEED1.fits SCI
RAWFILE $RAW/$NEED2.fits SCI
MCALIB REAL $RAW/HAWK.2009-03-02T02:30:00.500.fits BIAS
"

step "the queue table while the blocks travel (0 Scheduled, 1 Pending, 5 Replicated; reported rows are deleted)"
EXPECTED="ARCHIVE.ab ARCHIVE_join.ab ONDISK.ab ONDISK_join.ab"
filed() { [ "$(ls "$WORK/scheduled" | sort | tr '\n' ' ' | sed 's/ $//')" = "$EXPECTED" ]; }
START=$SECONDS
LAST=
while ! filed; do
  ROWS=$(queue | sed '/^[[:space:]]*$/d')
  if [ "$ROWS" != "$LAST" ]; then
    printf '  after %2d s: %s\n' $((SECONDS - START)) "$( [ -n "$ROWS" ] && printf '%s' "$ROWS" | tr '\t\n' ' ;' || echo '(empty)')"
    LAST=$ROWS
  fi
  if [ $((SECONDS - START)) -gt 100 ]; then
    echo "demo: the blocks were not scheduled within 100 s" >&2
    ls -R "$WORK/scheduled" "$WORK/failure" >&2
    tail -20 "$WORK/tarvex.log" "$WORK/muToFcAgent.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "both blocks and their join blocks scheduled after $((SECONDS - START)) s: $EXPECTED"

step "the road of ONDISK.ab: every frame on disk, submitted at once; its join waits for the jobs' markers"
log_lines "$WORK/tarvex.log" "[ONDISK.ab]" "[ONDISK_join.ab]"

step "the road of ARCHIVE.ab: two frames requested, delivered by the agent, placed, submitted"
log_lines "$WORK/tarvex.log" "[ARCHIVE.ab]" "[ARCHIVE_join.ab]"
echo "  --- muToFcAgent:"
log_lines "$WORK/muToFcAgent.log" "Got Replication Request from queue" "Successfully delivered file"

step "files staged and placed"
echo "  the staging directory now holds only the agent's own fetch directory: $(ls -A "$WORK/staging" | tr '\n' ' ')"
for id in $NEED1 $NEED2; do
  if cmp -s "$FRAMES/$id.fits" "$RAW/$id.fits"; then
    echo "  raw/2009-03-02/$id.fits: identical to the frame archived"
  else
    echo "  raw/2009-03-02/$id.fits: DIFFERS" >&2
    exit 1
  fi
done

step "jobs the Condor stand-in ran (two per block, then one join per block)"
grep -E '^--- job ' "$WORK/condor.log" | sed -E "s|$CONDOR/||; s|$WORK/||g; s/^--- /  /"
joined() { [ "$(find "$WORK/condor" -name '*.joined' | wc -l)" -eq 2 ]; }
wait_for 10 joined || true
echo "  what they left in their working directories:"
(cd "$WORK/condor" && for dir in */; do
  printf '  %-32s %s\n' "${dir%/}" "$(cd "$dir" && ls | grep -E '\.(done|joined)$' | tr '\n' ' ')"
done)

step "the agent's report (every 3 s): the two deliveries, after which their rows are deleted"
reported() { grep -qs SUCCESS "$WORK/reports"/*.rep; }
wait_for 20 reported || { echo "demo: no report file" >&2; exit 1; }
REPORT=$(grep -l SUCCESS "$WORK/reports"/*.rep | head -1)
echo "$REPORT:"
sed 's/^/  /' "$REPORT"
gone() { [ -z "$(queue | tr -d '[:space:]')" ]; }
wait_for 10 gone || true
echo "queue table now: $(gone && echo empty || queue | tr '\t\n' ' ;')"

# shellcheck source=tests/demo/quz-stage.sh
source "$ROOT/tests/demo/quz-stage.sh"
# shellcheck source=tests/demo/peers-stage.sh
source "$ROOT/tests/demo/peers-stage.sh"
source "$ROOT/tests/demo/ingest-stage.sh"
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

step "stopping everything: Tarvex, muToFcAgent, the archive-server stand-in, dbserver"
stop "$TARVEX_PID"
TARVEX_PID=
stop "$AGENT_PID"
AGENT_PID=
stop "$KESMO_PID"
KESMO_PID=
stop "$SERVER_PID"
SERVER_PID=
echo "stopped. Tarvex's WARN and ERROR lines (the submission routine also checks a join block's unused"
echo "processing command as a path, and the block check is a stub):"
log_lines "$WORK/tarvex.log" " WARN " " ERROR " | sed -E 's/^  [0-9:.]+ //' | sort | uniq -c | sed 's/^ */  /'

step "where to look"
show() { printf '  %-58s %s\n' "$1" "$2"; }
show "$WORK/tarvex.log" "the scheduler's log"
show "$WORK/muToFcAgent.log" "the agent's log"
show "$WORK/condor.log" "every submission the Condor stand-in received"
show "$WORK/condor" "the jobs' working directories"
show "$WORK/scheduled" "the scheduled blocks and join blocks"
show "$WORK/reports" "the agent's report files"
show "$DRAVEL_WORK/mon" "the data client's log, list files and status file"
echo "Remove it all with: rm -rf $WORK"

# The verdict ./dev demo prints last: what the road delivered.
SCHEDULED=$(find "$WORK/scheduled" -mindepth 1 -maxdepth 1 -name '*.ab' ! -name '*_join.ab' | wc -l)
REPLICATED=$(grep -c "srvBusiness(): Successfully delivered file" "$WORK/muToFcAgent.log" || true)
echo "demo: $SCHEDULED association blocks scheduled with their join blocks; $REPLICATED frames replicated from the archive server; dravel wrote $(ls "$DRAVEL_WORK/hdr/$DRAVEL_NIGHT" | wc -l) header files, fetched $DRAVEL_FETCHED service-mode frames and filed $DRAVEL_REQUESTS archive requests; the on-line archive, ingestion, quality-control, log, packer and media roads ran"
