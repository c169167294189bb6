# ./dev demo, the association block scheduler (sourced by run-demo.sh after the on-line
# archive, while dbserver and the archive-server stand-in run): Tarvex gets two blocks
# naming the night's frames. ONDISK.ab names frames in quz's night directory: submitted
# at once. ARCHIVE.ab names frames not yet in the pipeline's raw directory: Tarvex
# requests them through the replication queue, muToFcAgent fetches them from the
# archive server into the staging directory, Tarvex places them and submits the block.
# The Condor stand-in runs the jobs.
AGENT=$BUILD_DIR/repAgent/muToFcAgent
TARVEX=$BUILD_DIR/tarvex/Tarvex
CONDOR=$BUILD_DIR/platform/condor
for program in "$AGENT" "$TARVEX" "$CONDOR/condor_submit" "$CONDOR/process_ab" "$CONDOR/join_ab"; do
  [ -x "$program" ] || fail "$program is missing; build first (./dev build)"
done
SC=$WORK/scheduler
read -r -a ID <<<"$(tr '\n' ' ' <<<"$NIGHT_IDS")"
# The bias, then the science frames in time order.
ONDISK_FRAMES=("${ID[1]}" "${ID[2]}")
FETCHED_FRAMES=("${ID[0]}" "${ID[3]}")
PIPE_RAW=$SC/raw/$NIGHT

step "association block scheduler: blocks naming the night's frames, on disk or fetched from the archive"
for dir in submission processing scheduled staging failure condor reports; do mkdir -p "$SC/$dir"; done
mkdir -p "$PIPE_RAW"
queue() {
  sql <<<"select file_id, submitter_id, status_id from replication..replication_requests order by file_id
go"
}
( umask 077
cat >"$SC/muToFcAgent.ini" <<INI
[General]
ClientID=DEMO
[Logging]
File=$SC/muToFcAgent.log
Control=OSTREAM
Priority=~DEBUG|INFO|WARNING|ERROR|CRITICAL
[Reporting]
Directory=$SC/reports
Time=3
[Database]
Server=DEMOSRV
User=demo
Password=$PASSWORD
RepQTable=replication..replication_requests
KestFilesTable=kest..kest_files
[KEST]
SrcServerList=127.0.0.1:$ARCHIVE_PORT
[Tasks]
RepQMonPollTime=2
NoOfKESTToLocalTasks=2
KESTToLocalTargetDir=$SC/staging
KESTToLocalUniqueName=0
INI
cat >"$SC/tarvex.ini" <<INI
[Tarvex]
SubmissionDir=$SC/submission
ProcessingDir=$SC/processing
ScheduledDir=$SC/scheduled
StagingDir=$SC/staging
FailureDir=$SC/failure
LoggingControlFlags=OSTREAM
LogMessagePriorities=~DEBUG|INFO|WARNING|ERROR|CRITICAL
LogFileName=$SC/tarvex.log
DBServer=DEMOSRV
DBUser=demo
DBPassword=$PASSWORD
DBTableName=replication..replication_requests
CondorUser=pipeline
CondorBaseDir=$SC/condor
ProcessABCmd=$CONDOR/process_ab
JoinABCmd=$CONDOR/join_ab
CondorSubmitCmd=$CONDOR/condor_submit
CondorSubmitDAGCmd=$CONDOR/condor_submit_dag
SubmissionDirPollingInterval=1
StagingDirPollingInterval=1
DBProblemPausePeriod=1
NumFITSExtensions=2
INI
)
echo "  configurations tarvex.ini and muToFcAgent.ini, owner-only (they hold the database password);"
echo "  the agent's target directory is Tarvex's StagingDir, its source the archive server on port $ARCHIVE_PORT"

# The Condor stand-in records every submission here; its jobs run in the background.
export CONDOR_STANDIN_LOG=$SC/condor.log
"$AGENT" --cfg "$SC/muToFcAgent.ini" >"$SC/muToFcAgent.out" 2>&1 &
AGENT_PID=$!
started "$AGENT_PID"
(cd "$SC" && exec "$TARVEX" -c "$SC/tarvex.ini") >"$SC/tarvex.out" 2>&1 &
started $!
tarvex_started() { grep -qs "Tarvex: started and configured." "$SC/tarvex.log"; }
wait_for 20 tarvex_started || { cat "$SC/tarvex.out" >&2; fail "Tarvex did not start"; }
kill -0 "$AGENT_PID" 2>/dev/null || { cat "$SC/muToFcAgent.out" >&2; fail "muToFcAgent did not start"; }
echo "  muToFcAgent and Tarvex started; Tarvex's first line (before its log file is set up, on standard error):"
head -1 "$SC/tarvex.out" | sed -E 's/^[0-9-]+ ([0-9:]+)\.([0-9]{3})[0-9]* /    \1.\2 /'

drop() {  # name text: handed over as a front end does, complete under its final name
  printf '%s' "$2" >"$SC/submission/.$1.part"
  mv "$SC/submission/.$1.part" "$SC/submission/$1"
  echo "  $1 dropped into the submission directory:"
  printf '%s' "$2" | sed "s|$WORK/||; s/^/    /"
}
drop ONDISK.ab "RECIPE demo
RAWFILE $NIGHT_DIR/${ONDISK_FRAMES[0]}.fits SCI
RAWFILE $NIGHT_DIR/${ONDISK_FRAMES[1]}.fits SCI
MCALIB REAL $NIGHT_DIR/${ID[0]}.fits BIAS
"
drop ARCHIVE.ab "RECIPE demo
RAWFILE $PIPE_RAW/${FETCHED_FRAMES[0]}.fits CAL
RAWFILE $PIPE_RAW/${FETCHED_FRAMES[1]}.fits SCI
"

echo "  the queue table while the blocks travel (0 Scheduled, 1 Pending, 5 Replicated; reported rows are deleted):"
EXPECTED="ARCHIVE.ab ARCHIVE_join.ab ONDISK.ab ONDISK_join.ab"
filed() { [ "$(ls "$SC/scheduled" | sort | tr '\n' ' ' | sed 's/ $//')" = "$EXPECTED" ]; }
START=$SECONDS
LAST=
while ! filed; do
  ROWS=$(queue | sed '/^[[:space:]]*$/d')
  if [ "$ROWS" != "$LAST" ]; then
    printf '    after %2d s: %s\n' $((SECONDS - START)) "$([ -n "$ROWS" ] && printf '%s' "$ROWS" | tr '\t\n' ' ;' || echo '(empty)')"
    LAST=$ROWS
  fi
  if [ $((SECONDS - START)) -gt 120 ]; then
    ls -R "$SC/scheduled" "$SC/failure" >&2
    tail -20 "$SC/tarvex.log" "$SC/muToFcAgent.log" >&2
    break
  fi
  sleep 0.1
done
SCHEDULED=$(find "$SC/scheduled" -mindepth 1 -maxdepth 1 -name '*.ab' | wc -l)
echo "  after $((SECONDS - START)) s the scheduled directory holds: $(ls "$SC/scheduled" | tr '\n' ' ')"
echo "  the road of ONDISK.ab: every frame on disk, submitted at once; its join waits for the jobs' markers"
log_lines "$SC/tarvex.log" "[ONDISK.ab]" "[ONDISK_join.ab]" | indent
echo "  the road of ARCHIVE.ab: two frames requested, delivered by the agent, placed, submitted"
log_lines "$SC/tarvex.log" "[ARCHIVE.ab]" "[ARCHIVE_join.ab]" | indent
echo "  muToFcAgent:"
log_lines "$SC/muToFcAgent.log" "Got Replication Request from queue" "Successfully delivered file" |
  sed "s|$WORK/||g" | indent
PLACED=0
for id in "${FETCHED_FRAMES[@]}"; do
  if cmp -s "$NIGHT_DIR/$id.fits" "$PIPE_RAW/$id.fits"; then
    echo "    raw/$NIGHT/$id.fits: placed, identical to the night's frame in data/$NIGHT"
    PLACED=$((PLACED + 1))
  else
    echo "    raw/$NIGHT/$id.fits: MISSING or different"
  fi
done
joined() { [ "$(find "$SC/condor" -name '*.joined' | wc -l)" -eq 2 ]; }
wait_for 30 joined || true
echo "  jobs the Condor stand-in ran (two per block, then one join per block), and their markers:"
grep -E '^--- job ' "$SC/condor.log" | sed -E "s|$CONDOR/||; s|$WORK/||g; s/^--- /    /"
(cd "$SC/condor" && for dir in */; do
  printf '    %-34s %s\n' "${dir%/}" "$(cd "$dir" && ls | grep -E '\.(done|joined)$' | tr '\n' ' ')"
done)
JOBS_DONE=$(find "$SC/condor" -name '*.done' | wc -l)
JOINED=$(find "$SC/condor" -name '*.joined' | wc -l)
reported() { grep -qs SUCCESS "$SC/reports"/*.rep; }
wait_for 30 reported || true
echo "  the agent's report (every 3 s) lists the deliveries, then their rows are deleted:"
grep -h -E '^(Summary|SUCCESS|FAILURE)' "$SC/reports"/*.rep 2>/dev/null | sed "s|$WORK/||g" | indent "    "
gone() { [ -z "$(queue | tr -d '[:space:]')" ]; }
wait_for 15 gone || true
echo "  queue table now: $(gone && echo empty || queue | tr '\t\n' ' ;')"
echo "  Tarvex's WARN and ERROR lines, counted:"
log_lines "$SC/tarvex.log" " WARN " " ERROR " | sed -E 's/^  [0-9:.]+ //' | sort | uniq -c | sed 's/^ */    /'
note "both are expected and the scheduler's own: its submission routine also checks a join block's unused"
note "processing command as a path (the ERROR), and its block check is a stub (the WARN)"
MISSING=
[ "$SCHEDULED" -eq 4 ] || MISSING+="$((4 - SCHEDULED)) of the 4 blocks and join blocks scheduled; "
[ "$PLACED" -eq 2 ] || MISSING+="$((2 - PLACED)) fetched frames placed; "
[ "$JOBS_DONE" -eq 4 ] || MISSING+="$((4 - JOBS_DONE)) of 4 jobs done; "
[ "$JOINED" -eq 2 ] || MISSING+="$((2 - JOINED)) of 2 joins; "
road "scheduler:" "2 blocks naming 4 of the night's frames (2 on disk, $PLACED fetched from the archive server and placed); $SCHEDULED blocks and join blocks scheduled, $JOBS_DONE jobs and $JOINED joins run" "${MISSING%; }"
