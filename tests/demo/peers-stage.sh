# ./dev demo, the on-line archive's peers (sourced by run-demo.sh after quz-stage.sh,
# while dbserver runs): sendQUZ hands two frames and a log file to a data handling
# server; quzSubscribe stores renamed copies and runs a command for each; kesmoIngest
# archives every file on an archive-server stand-in that records its kest rows.
SENDQUZ=$BUILD_DIR/vems/vemsSendQUZ/sendQUZ
QUZSUBSCRIBE=$BUILD_DIR/vems/vemsQuzSubscribe/quzSubscribe
KESMOINGEST=$BUILD_DIR/vems/vemsKesmoIngest/kesmoIngest
PEERS_KESMO=$BUILD_DIR/platform/kesmo/kesmoServer
PR_QUZ_PID=
PR_SUB_PID=
PR_ING_PID=
PR_KESMO_PID=
trap 'stop "$PR_SUB_PID"; stop "$PR_ING_PID"; stop "$PR_QUZ_PID"; stop "$PR_KESMO_PID"; cleanup' EXIT

step "on-line archive peers: sendQUZ -> quz -> quzSubscribe (renamed copies) and kesmoIngest (archive server)"
PR=$WORK/peers
for dir in home quzpoll data bad log sub subpoll subbad backlog ingpoll ingdata ingbad archive inst work; do
  mkdir -p "$PR/$dir"
done
( umask 077
  od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$PR/quz.passwd"; echo >>"$PR/quz.passwd"
  printf '%s\n' "$PASSWORD" >"$PR/db.passwd" )
ACCOUNT="$(id -un)@demohost:$PR/quzpoll"
PR_ENV=(env HOME="$PR/home" HOST=demohost QUZ_PASSWD_FILE="$PR/quz.passwd" QUZ_LOG="$PR/log"
  QUZ_CONFIG="$ACCOUNT" PATH="$RSH_STANDIN_BIN:$PATH")
"$PEERS_KESMO" --root "$PR/archive" --port 0 --port-file "$PR/kesmo.port" --db-server DEMOSRV \
  --db-user demo --db-password-file "$PR/db.passwd" >"$PR/kesmoServer.log" 2>&1 &
PR_KESMO_PID=$!
wait_for_port_file "$PR/kesmo.port" "$PR/kesmoServer.log"
(cd "$PR/work" && exec "${PR_ENV[@]}" "$QUZ" -quzdata "$PR/data" -polldir "$PR/quzpoll" \
  -baddir "$PR/bad" -logpath "$PR/log" -checkcmd "$FRAME_CHECK") >"$PR/quz.out" 2>&1 &
PR_QUZ_PID=$!
wait_for 10 test -s "$PR/log/QUZ-demohost.pid" || { echo "demo: quz did not start" >&2; cat "$PR/quz.out" >&2; exit 1; }
(cd "$PR/work" && exec "${PR_ENV[@]}" "$QUZSUBSCRIBE" -subscribe "$ACCOUNT" -polldir "$PR/subpoll" \
  -logpath "$PR/log" -quzdata "$PR/sub" -backlogdir "$PR/backlog" -baddir "$PR/subbad" \
  -filetype FITS -rename 1 -renamestring '"DEMO"' -run "echo %s >> $PR/ran.txt") >"$PR/sub.out" 2>&1 &
PR_SUB_PID=$!
(cd "$PR/work" && exec "${PR_ENV[@]}" "$KESMOINGEST" -subscribe "$ACCOUNT" -polldir "$PR/ingpoll" \
  -logpath "$PR/log" -quzdata "$PR/ingdata" -baddir "$PR/ingbad" -filetype ALL \
  -kesmohost 127.0.0.1 -kesmoport "$(cat "$PR/kesmo.port")") >"$PR/ingest.out" 2>&1 &
PR_ING_PID=$!
subscribed() { grep -qs "QuzSubscribe-demohost" "$PR/log"/QUZ-demohost.* && grep -qs "kesmoIngest-demohost" "$PR/log"/QUZ-demohost.*; }
wait_for 20 subscribed || { echo "demo: the subscribers did not register" >&2; cat "$PR/sub.out" "$PR/ingest.out" >&2; tail -n 20 "$PR"/log/QUZ-demohost.* >&2; exit 1; }
echo "  quz (pid $PR_QUZ_PID), quzSubscribe (pid $PR_SUB_PID, renaming by the prefix DEMO), kesmoIngest (pid $PR_ING_PID)"

"$QUZ_FRAME" "$PR/inst/sci_0001.fits" 54891.80 CCD-44 "" 20000
"$QUZ_FRAME" "$PR/inst/sci_0002.fits" 54891.81 CCD-44 "" 20000
printf 'operator log of the night\n' >"$PR/inst/night.log"
for f in sci_0001.fits sci_0002.fits night.log; do
  (cd "$PR/work" && "${PR_ENV[@]}" "$SENDQUZ" -file "$PR/inst/$f" -id WFI -logname -) >>"$PR/send.out" 2>&1 ||
    { echo "demo: sendQUZ failed for $f" >&2; cat "$PR/send.out" >&2; exit 1; }
  echo "  sendQUZ -file $f: sent"
done
kest_rows() { sql <<<"select count(*) from kest..kest_files
go" | tr -dc '0-9'; }
BEFORE=$(kest_rows)
ran() { [ "$(grep -c '' "$PR/ran.txt" 2>/dev/null || echo 0)" -ge 2 ]; }
wait_for 30 ran || { echo "demo: quzSubscribe ran nothing" >&2; tail -n 20 "$PR"/log/QuzSubscribe* >&2; exit 1; }
archived() { [ "$(kest_rows)" -ge $((BEFORE + 3)) ]; }
wait_for 40 archived || echo "  (kesmoIngest had not archived all three files yet)"
echo "  quzSubscribe's renamed copies and what its -run command wrote:"
(cd "$PR/sub" && find . -name 'DEMO*' | sort | sed 's|^\./|    |')
sed "s|$PR/||; s/^/    ran: /" "$PR/ran.txt"
echo "  the archive server's files, recorded in kest..kest_files:"
(cd "$PR/archive" && find . -type f | sort | sed 's|^\./|    |')
sql <<<"select file_id, file_version, disk_id from kest..kest_files order by file_id
go" | sed 's/^/    /'

printf 'SHUTDOWN' >"$PR/quzpoll/.shutdown.tmp"
mv "$PR/quzpoll/.shutdown.tmp" "$PR/quzpoll/.rcp,1,0,xxx,demo,QUZ-demohost.plain"
wait "$PR_QUZ_PID" 2>/dev/null || true
PR_QUZ_PID=
stop "$PR_SUB_PID"
PR_SUB_PID=
stop "$PR_ING_PID"
PR_ING_PID=
stop "$PR_KESMO_PID"
PR_KESMO_PID=
echo "  quz stopped on SHUTDOWN, the subscribers and the archive server on SIGTERM; logs: $PR/log"
