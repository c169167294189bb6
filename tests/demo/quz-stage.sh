# ./dev demo, the on-line archive stage (sourced by run-demo.sh while dbserver runs):
# an instrument's frames go from the supplier pelnovemc's pickup directory to the data
# handling server quz, which names, seals and journals them.
QUZ=$BUILD_DIR/vems/vemsQuz/quz
PELNOVEMC=$BUILD_DIR/vems/vemsPelnovemc/pelnovemc
QUZ_FRAME=$BUILD_DIR/vems/vemsQuz/tests/quzTestFrame
FRAME_CHECK=$BUILD_DIR/platform/framecheck/quzFrameCheck
DEMO_CIPHER=$BUILD_DIR/tests/demo/demoCipher
RSH_STANDIN_BIN=$ROOT/platform/rsh/bin
QUZ_PID=
PELNOVEMC_PID=
# The run's own cleanup knows nothing of these two.
trap 'stop "$PELNOVEMC_PID"; stop "$QUZ_PID"; cleanup' EXIT

step "on-line archive: pelnovemc -> quz -> the night directory, journalled in observations..vems_log"
OA=$WORK/online
for dir in home quzpoll data bad log pickup instrument; do mkdir -p "$OA/$dir"; done
CIPHERED=$(printf '%s\n' "$PASSWORD" | "$DEMO_CIPHER")
( umask 077
  echo "DEMOSRV observations demo $CIPHERED DPREP" >"$OA/home/.dbrc"
  # The subscription password shared by the server and its clients.
  od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$OA/quz.passwd"; echo >>"$OA/quz.passwd" )
echo "  password file $(stat -c '%a' "$OA/quz.passwd"), .dbrc $(stat -c '%a' "$OA/home/.dbrc"); rcp/rsh stand-ins first on PATH"
OA_ENV=(env HOME="$OA/home" HOST=demohost QUZ_PASSWD_FILE="$OA/quz.passwd" QUZ_LOG="$OA/log"
  PATH="$RSH_STANDIN_BIN:$PATH")
# quz answers on its poll directory; the supplier finds it through QUZ_CONFIG.
(cd "$OA" && exec "${OA_ENV[@]}" "$QUZ" -quzdata "$OA/data" -polldir "$OA/quzpoll" -baddir "$OA/bad" \
  -logpath "$OA/log" -checkcmd "$FRAME_CHECK" -logdb 1 -verbose 1) >"$OA/quz.out" 2>&1 &
QUZ_PID=$!
wait_for 10 test -s "$OA/log/QUZ-demohost.pid" || { echo "demo: quz did not start" >&2; cat "$OA/quz.out" >&2; exit 1; }
(cd "$OA" && exec "${OA_ENV[@]}" QUZ_CONFIG="$(id -un)@demohost:$OA/quzpoll" "$PELNOVEMC" \
  -quzhost demohost -quzdata "$OA/data" -polldir "$OA/pickup" -logpath "$OA/log" -id wfi -verbose 1) \
  >"$OA/pelnovemc.out" 2>&1 &
PELNOVEMC_PID=$!
registered() { grep -qs "Added the SUPPLIER PELNOVEMC-demohost-WFI" "$OA/log"/QUZ-demohost.*; }
wait_for 10 registered || { echo "demo: pelnovemc did not register" >&2; cat "$OA/pelnovemc.out" >&2; exit 1; }
echo "  quz pid $QUZ_PID (task QUZ-demohost), pelnovemc pid $PELNOVEMC_PID (task PELNOVEMC-demohost-WFI, registered as SUPPLIER)"

echo "  the instrument writes three read-only frames of the night 2009-03-01 (one reduced) and links them:"
"$QUZ_FRAME" "$OA/instrument/bias_0001.fits" 54891.60 CCD-44 "" 20000
"$QUZ_FRAME" "$OA/instrument/flat_0002.fits" 54891.65 CCD-44 "" 20000
"$QUZ_FRAME" "$OA/instrument/master_bias.fits" 54891.70 CCD-44 MASTER_BIAS 20000
for f in bias_0001 flat_0002 master_bias; do
  chmod 444 "$OA/instrument/$f.fits"
  ln -s "$OA/instrument/$f.fits" "$OA/pickup/$f.fits"
  echo "    $f.fits $(stat -c '%a' "$OA/instrument/$f.fits") -> pickup/$f.fits"
done
NIGHT=$OA/data/2009-03-01
stored() { [ "$(ls "$NIGHT" 2>/dev/null | wc -l)" -eq 3 ] && [ -z "$(ls "$OA/pickup")" ]; }
wait_for 20 stored || { echo "demo: the frames did not arrive" >&2; tail -n 30 "$OA"/log/QUZ-demohost.* >&2; exit 1; }
# A header card of the primary header, its comment cut off.
card() { head -c 5760 "$1" | fold -w 80 | sed -n -E "/^$2 *=/{s/ +/ /g; s/ \/.*//; p}"; }
for f in "$NIGHT"/*; do
  echo "  data/2009-03-01/$(basename "$f"): mode $(stat -c '%a' "$f"), $(fitsverify -q "$f" | sed -E 's/: .*//')"
  for k in ORIGFILE ARCFILE CHECKSUM; do
    line=$(card "$f" "$k")
    if [ -n "$line" ]; then echo "      $line"; fi
  done
done
echo "  the instrument's files after delivery: $(cd "$OA/instrument" && stat -c '%n %a' -- * | tr '\n' ' ')"

journal() { sql <<<"select count(*) from observations..vems_log
go" | tr -dc '0-9'; }
wait_for 10 test "$(journal)" = 3 || true
echo "  observations..vems_log:"
sql <<<"select file_id, task_name, status, file_type, task_type, info from observations..vems_log order by file_id
go" | sed 's/^/    /'

# SHUTDOWN as any peer sends it, then SIGTERM for the supplier.
printf 'SHUTDOWN' >"$OA/quzpoll/.shutdown.tmp"
mv "$OA/quzpoll/.shutdown.tmp" "$OA/quzpoll/.rcp,1,0,xxx,demo,QUZ-demohost.plain"
wait "$QUZ_PID" 2>/dev/null || true
QUZ_PID=
stop "$PELNOVEMC_PID"
PELNOVEMC_PID=
echo "  quz stopped on SHUTDOWN, pelnovemc on SIGTERM; logs: $OA/log"
