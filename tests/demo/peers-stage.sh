# ./dev demo, the on-line archive's other subscribers (sourced by run-demo.sh after
# ingest-stage.sh): quzSubscribe's renamed copies and the command it ran for each,
# kesmoIngest's files on the archive-server stand-in with their kest rows. Then the
# on-line archive stops; the archive server stays for the roads after it.
step "on-line archive subscribers: quzSubscribe (renamed copies) and kesmoIngest (archive server)"
ran() { [ "$(grep -c '' "$OA/sub/ran.txt" 2>/dev/null || echo 0)" -ge "$NIGHT_FRAMES" ]; }
wait_for 60 ran || true
archived() { [ "$(count kest..kest_files)" -ge "$NIGHT_FILES" ]; }
wait_for 60 archived || true
COPIES=$(find "$OA/sub/data" -name 'DEMO_*.fits' | wc -l)
RAN=$(grep -c '' "$OA/sub/ran.txt" 2>/dev/null || true)
echo "  quzSubscribe's renamed copies of the frames, and its -run command's lines:"
(cd "$OA/sub/data" && find . -name 'DEMO*' | sort | sed 's|^\./|    |')
sed "s|$OA/||; s/^/    ran: /" "$OA/sub/ran.txt" 2>/dev/null || true
echo "  the archive server's files (a file that is not a frame is kept compressed) and kest..kest_files:"
(cd "$OA/archive" && find . -type f | sort | sed 's|^\./|    |')
sql <<<"select file_id, file_version, disk_id, file_name from kest..kest_files order by file_id
go" | indent "    "
KEST_FRAMES=0
for id in $NIGHT_IDS; do
  if [ "$(count kest..kest_files "where file_id = '$id'")" -ge 1 ] &&
    cmp -s "$NIGHT_DIR/$id.fits" "$OA/archive/KESTHQ/$id/1/$id.fits"; then
    KEST_FRAMES=$((KEST_FRAMES + 1))
  fi
done
KEST_ROWS=$(count kest..kest_files)
echo "  $KEST_FRAMES of the night's frames on the archive server identical to data/$NIGHT"

# SHUTDOWN as any peer sends it; SIGTERM for the clients.
printf 'SHUTDOWN' >"$OA/quzpoll/.shutdown.tmp"
mv "$OA/quzpoll/.shutdown.tmp" "$OA/quzpoll/.rcp,1,0,xxx,demo,QUZ-$NODE.plain"
wait_for 30 eval '! kill -0 "$QUZ_PID" 2>/dev/null' || true
for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
  [ "${PIDS[i]}" = "$ARCHIVE_PID" ] || stop "${PIDS[i]}"
done
PIDS=("$ARCHIVE_PID")
echo "  quz stopped on SHUTDOWN, its clients on SIGTERM; the archive server keeps running; logs: $OA/log"
MISSING=
[ "$COPIES" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - COPIES)) of $NIGHT_FRAMES renamed copies; "
[ "$RAN" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - RAN)) of $NIGHT_FRAMES -run commands; "
[ "$KEST_FRAMES" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - KEST_FRAMES)) of $NIGHT_FRAMES frames on the archive server as quz stored them; "
[ "$KEST_ROWS" -ge "$NIGHT_FILES" ] || MISSING+="$((NIGHT_FILES - KEST_ROWS)) of the $NIGHT_FILES files on the archive server (kest rows); "
road "subscribers:" "quzSubscribe: $COPIES renamed copies, $RAN commands run; kesmoIngest: $KEST_ROWS of $NIGHT_FILES files archived, $KEST_FRAMES frames identical" "${MISSING%; }"
