# ./dev demo, the on-line archive (sourced by run-demo.sh while dbserver runs): the
# archive-server stand-in, the data handling server quz, its subscribers Lumbrel (the
# frame ingestion), quzSubscribe (renamed copies) and kesmoIngest (the archive server),
# then the supplier pelnovemc on the instrument's pickup directory. The instrument KWC
# writes the night's frames and seeing files; sendQUZ hands over the operator's night
# log. Each client runs in a working directory of its own. ingest-stage.sh and
# peers-stage.sh show what each subscriber did.
QUZ=$BUILD_DIR/vems/vemsQuz/quz
PELNOVEMC=$BUILD_DIR/vems/vemsPelnovemc/pelnovemc
SENDQUZ=$BUILD_DIR/vems/vemsSendQUZ/sendQUZ
LUMBREL=$BUILD_DIR/vems/vemsLumbrel/Lumbrel
QUZSUBSCRIBE=$BUILD_DIR/vems/vemsQuzSubscribe/quzSubscribe
KESMOINGEST=$BUILD_DIR/vems/vemsKesmoIngest/kesmoIngest
KESMO_SERVER=$BUILD_DIR/platform/kesmo/kesmoServer
FRAME_CHECK=$BUILD_DIR/platform/framecheck/quzFrameCheck
RSH_STANDIN_BIN=$ROOT/platform/rsh/bin
for program in "$QUZ" "$PELNOVEMC" "$SENDQUZ" "$LUMBREL" "$QUZSUBSCRIBE" "$KESMOINGEST" \
  "$KESMO_SERVER" "$FRAME_CHECK"; do
  [ -x "$program" ] || fail "$program is missing; build first (./dev build)"
done

step "on-line archive: quz and its clients start; the instrument $INSTRUMENT writes the night $NIGHT"
OA=$WORK/online
for dir in home quzpoll data bad log pickup instrument archive lumbrel/data lumbrel/poll sub/data \
  sub/poll sub/bad sub/backlog ingest/data ingest/poll ingest/bad; do
  mkdir -p "$OA/$dir"
done
( umask 077
  # The ingestion's and the journal's login: unqualified tables are in observations.
  echo "DEMOSRV observations dprep $CIPHERED DPREP" >"$OA/home/.dbrc"
  # The subscription password shared by the server and its clients.
  od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$OA/quz.passwd"; echo >>"$OA/quz.passwd"
  printf '%s\n' "$PASSWORD" >"$OA/db.passwd" )
# The host under its own name: Lumbrel files the frames' disk as this host, where the
# packer looks for them.
NODE=$(uname -n)
ACCOUNT="$(id -un)@$NODE:$OA/quzpoll"
# QUZ_CONFIG: where a supplier finds quz.
OA_ENV=(env HOME="$OA/home" HOST="$NODE" QUZ_PASSWD_FILE="$OA/quz.passwd" QUZ_LOG="$OA/log"
  QUZ_CONFIG="$ACCOUNT" PATH="$RSH_STANDIN_BIN:$PATH")
# Every client has a working directory of its own. in_dir replaces the shell it runs
# in: start it in the background, or in a subshell.
in_dir() {  # name command...: runs it in $OA/run/name
  mkdir -p "$OA/run/$1"
  cd "$OA/run/$1" && shift && exec "${OA_ENV[@]}" "$@"
}

# The main site's archive server: it records its own kest rows (the data client reads
# them) under the host kesthq of the main site's domain hq.
"$KESMO_SERVER" --root "$OA/archive" --port 0 --port-file "$OA/kesmo.port" --host-id kesthq \
  --domain hq.demo --disk KESTHQ --db-server DEMOSRV --db-user demo --db-password-file "$OA/db.passwd" \
  --db-sync >"$OA/kesmoServer.log" 2>&1 &
ARCHIVE_PID=$!
started "$ARCHIVE_PID"
wait_for_port_file "$OA/kesmo.port" "$OA/kesmoServer.log"
ARCHIVE_PORT=$(cat "$OA/kesmo.port")
echo "  archive-server stand-in on 127.0.0.1:$ARCHIVE_PORT (disk KESTHQ), recording kest..kest_files"

in_dir quz "$QUZ" -quzdata "$OA/data" -polldir "$OA/quzpoll" -baddir "$OA/bad" -logpath "$OA/log" \
  -checkcmd "$FRAME_CHECK" -logdb 1 -verbose 1 >"$OA/quz.out" 2>&1 &
QUZ_PID=$!
started "$QUZ_PID"
wait_for 20 test -s "$OA/log/QUZ-$NODE.pid" || { cat "$OA/quz.out" >&2; fail "quz did not start"; }
quz_log_has() { grep -qsF "$1" "$OA/log"/QUZ-"$NODE".*; }
registered() {  # task output: waits until quz has added the client
  wait_for 30 quz_log_has "Added the $1 " || { cat "$2" >&2; fail "$1 did not register with quz"; }
}
# One client after the other: each checks its path to quz with a test file of one
# fixed name in quz's poll directory.
in_dir lumbrel "$LUMBREL" -subscribe "$ACCOUNT" -quzdata "$OA/lumbrel/data" -polldir "$OA/lumbrel/poll" \
  -baddir "$OA/bad" -logpath "$OA/log" -backlog 0 -logdb 1 -verbose 1 >"$OA/lumbrel.out" 2>&1 &
started $!
registered "SUBSCRIBER Lumbrel-$NODE" "$OA/lumbrel.out"
in_dir sub "$QUZSUBSCRIBE" -subscribe "$ACCOUNT" -polldir "$OA/sub/poll" -logpath "$OA/log" \
  -quzdata "$OA/sub/data" -backlogdir "$OA/sub/backlog" -baddir "$OA/sub/bad" -filetype FITS \
  -rename 1 -renamestring '"DEMO"' -run "echo %s >> $OA/sub/ran.txt" >"$OA/sub.out" 2>&1 &
started $!
registered "SUBSCRIBER QuzSubscribe-$NODE" "$OA/sub.out"
in_dir ingest "$KESMOINGEST" -subscribe "$ACCOUNT" -polldir "$OA/ingest/poll" -logpath "$OA/log" \
  -quzdata "$OA/ingest/data" -baddir "$OA/ingest/bad" -filetype ALL -kesmohost 127.0.0.1 \
  -kesmoport "$ARCHIVE_PORT" >"$OA/ingest.out" 2>&1 &
started $!
registered "SUBSCRIBER kesmoIngest-$NODE" "$OA/ingest.out"
in_dir pelnovemc "$PELNOVEMC" -quzhost "$NODE" -quzdata "$OA/data" \
  -polldir "$OA/pickup" -logpath "$OA/log" -id "$(tr 'A-Z' 'a-z' <<<"$INSTRUMENT")" -verbose 1 \
  >"$OA/pelnovemc.out" 2>&1 &
started $!
registered "SUPPLIER PELNOVEMC-$NODE-$INSTRUMENT" "$OA/pelnovemc.out"
echo "  quz (task QUZ-$NODE) has its subscribers Lumbrel-$NODE (every file), QuzSubscribe-$NODE"
echo "  (frames, renamed DEMO_nnnn) and kesmoIngest-$NODE (every file), and its supplier"
echo "  PELNOVEMC-$NODE-$INSTRUMENT on the pickup directory; each started in its own directory, in turn"

# One frame of the night: file mjd category type programme block airmass-start
# airmass-end strehl. The cards are what the roads read: Lumbrel's columns, dravel's
# list, Hask's values.
night_frame() {
  local start
  start=$(date -u -d "@$(awk -v m="$2" 'BEGIN { printf "%d", (m - 40587) * 86400 }')" +%Y-%m-%dT%H:%M:%S)
  {
    echo "TELESCOP = 'ZEB-2.2' / Telescope"
    echo "INSTRUME = '$INSTRUMENT' / Instrument"
    echo "OBJECT = 'NGC 2997' / Target"
    echo "MJD-OBS = $2 / Start of the exposure"
    echo "EXPTIME = 600.0 / Exposure time [s]"
    echo "RA = 150.0 / Right ascension [deg]"
    echo "DEC = -30.0 / Declination [deg]"
    echo "HIERARCH ZEB OBS PROG ID = '$5' / Programme"
    [ "$6" = - ] || echo "HIERARCH ZEB OBS ID = $6 / Observation block"
    echo "HIERARCH ZEB DPR CATG = '$3' / Category"
    echo "HIERARCH ZEB DPR TYPE = '$4' / Type"
    echo "HIERARCH ZEB DPR TECH = 'IMAGE' / Technique"
    echo "HIERARCH ZEB INS MODE = 'IMG' / Instrument mode"
    echo "HIERARCH ZEB INS FILT1 NAME = 'J' / Filter"
    echo "HIERARCH ZEB TPL START = '$start' / Template start"
    echo "HIERARCH ZEB TPL NEXP = 1 / Exposures of the template"
    echo "HIERARCH ZEB TPL EXPNO = 1 / Exposure number"
    echo "HIERARCH ZEB TEL AIRM START = $7 / Airmass at start"
    echo "HIERARCH ZEB TEL AIRM END = $8 / Airmass at end"
    [ "$9" = - ] || echo "HIERARCH ZEB AOS STREHL = $9 / Strehl ratio"
    echo "HIERARCH ZEB OBS TPLNO = 1 / Template number"
    echo "HIERARCH ZEB DET ID = 'KWCDET' / Detector"
    echo "HIERARCH ZEB DET CHIP1 ID = 'CCD-44' / Chip"
    echo "HIERARCH ZEB DET DIT = 300.0 / Integration time"
    echo "HIERARCH ZEB DET NDIT = 2 / Integrations"
  } | "$DEMO_FRAME" "$OA/instrument/$1" || fail "cannot write the frame $1"
}
# A seeing measurement of the site monitor: file date fwhm airmass.
seeing_file() {
  printf '%s\n' 'PAF.HDR.START;' 'PAF.TYPE "Ambient Data";' "PAF.CRTE.DAYTIM \"$2\";" "PAF.LCHG.DAYTIM \"$2\";" \
    "GEN.AMBI.DATE \"$2\";" 'GEN.AMBI.INTERVAL 60;' "GEN.AMBI.FWHM $3;" "GEN.AMBI.DIMM.AIRMASS $4;" 'PAF.HDR.END;' \
    >"$OA/instrument/$1"
}
night_frame bias_0001.fits 54891.9375 CALIB BIAS "$SERVICE_PROG" - 1.00 1.00 -
night_frame sci_0002.fits 54892.0625 SCIENCE OBJECT "$SERVICE_PROG" 300 1.10 1.16 0.42
night_frame sci_0003.fits 54892.125 SCIENCE OBJECT "$SERVICE_PROG" 301 1.62 1.70 0.12
night_frame sci_0004.fits 54892.1875 SCIENCE OBJECT "$VISITOR_PROG" 302 1.25 1.31 0.35
seeing_file dimm_0005.paf 2009-03-02T01:32:00 0.76 1.12
seeing_file dimm_0006.paf 2009-03-02T03:02:00 0.98 1.65
seeing_file dimm_0007.paf 2009-03-02T04:32:00 0.70 1.27
NIGHT_FRAMES=4
NIGHT_FILES=7
echo "  the instrument writes read-only files and links each into the pickup directory:"
for f in bias_0001.fits sci_0002.fits sci_0003.fits sci_0004.fits dimm_0005.paf dimm_0006.paf dimm_0007.paf; do
  chmod 444 "$OA/instrument/$f"
  ln -s "$OA/instrument/$f" "$OA/pickup/$f"
done
(cd "$OA/instrument" && for f in *; do
  case "$f" in
    *.fits) printf '    %s %s: %s, programme %s\n' "$f" "$(stat -c %a "$f")" \
      "$(fold -w 80 "$f" | sed -n -E "/DPR CATG/{s/.*= '([A-Z]+) *'.*/\1/; p; q}")" \
      "$(fold -w 80 "$f" | sed -n -E "/OBS PROG ID/{s/.*= '([^ ']+) *'.*/\1/; p; q}")" ;;
    *) printf '    %s %s: seeing %s" at %s\n' "$f" "$(stat -c %a "$f")" \
      "$(sed -n -E 's/^GEN.AMBI.FWHM (.*);/\1/p' "$f")" "$(sed -n -E 's/^GEN.AMBI.DATE "(.*)";/\1/p' "$f")" ;;
  esac
done)
NIGHT_DIR=$OA/data/$NIGHT
delivered() {
  [ "$(find "$NIGHT_DIR" -name '*.fits' 2>/dev/null | wc -l)" -eq "$NIGHT_FRAMES" ] && [ -z "$(ls "$OA/pickup")" ]
}
wait_for 60 delivered || { tail -n 30 "$OA/log"/QUZ-"$NODE".* >&2; fail "the night's frames did not reach quz's night directory"; }
printf 'operator log of the night %s: clear, seeing 0.7-1.0"\n' "$NIGHT" >"$OA/instrument/night.log"
(in_dir send "$SENDQUZ" -file "$OA/instrument/night.log" -id "$INSTRUMENT" -logname -) >"$OA/send.out" 2>&1 ||
  { cat "$OA/send.out" >&2; fail "sendQUZ could not hand over night.log"; }
echo "  sendQUZ -file night.log: the operator's night log handed to quz"
NIGHT_FILES=$((NIGHT_FILES + 1))
# The night's archive names, as quz gave them.
NIGHT_IDS=$(cd "$NIGHT_DIR" && ls -- *.fits | sed 's/\.fits$//' | sort)

# A header card of the primary header, its comment cut off.
card() { head -c 5760 "$1" | fold -w 80 | sed -n -E "/^$2 *=/{s/ +/ /g; s/ \/.*//; p}"; }
echo "  quz's night directory data/$NIGHT (named from MJD-OBS, sealed with a checksum):"
VERIFIED=0
for id in $NIGHT_IDS; do
  f=$NIGHT_DIR/$id.fits
  verdict=$(fitsverify -q "$f" | sed -E 's/: .*//')
  case "$verdict" in *OK*) VERIFIED=$((VERIFIED + 1)) ;; esac
  printf '    %s.fits: mode %s, %s; %s, %s\n' "$id" "$(stat -c '%a' "$f")" "$verdict" \
    "$(card "$f" ORIGFILE)" "$(card "$f" CHECKSUM)"
done
echo "  the instrument's files after delivery: $(cd "$OA/instrument" && stat -c '%n %a' -- *.fits *.paf | tr '\n' ' ')"
note "the supplier gives each delivered file back to the instrument side writable (664)"
# quz journals every file it took, Lumbrel every file it ingested.
journalled() { [ "$(count observations..vems_log "where task_name = 'QUZ-$NODE'")" -ge "$NIGHT_FILES" ]; }
wait_for 30 journalled || true
QUZ_ROWS=$(count observations..vems_log "where task_name = 'QUZ-$NODE' and status = 'O'")
echo "  quz's rows in observations..vems_log (file, status, type, original name):"
sql <<<"select file_id, status, file_type, info from observations..vems_log where task_name = 'QUZ-$NODE' order by file_id
go" | indent "    "
note "the seeing files are filed under the night they were made in, the night log under the night it arrived"
MISSING=
[ "$(wc -w <<<"$NIGHT_IDS")" -eq "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - $(wc -w <<<"$NIGHT_IDS"))) of $NIGHT_FRAMES frames in the night directory; "
[ "$VERIFIED" -eq "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - VERIFIED)) checksums not valid; "
[ "$QUZ_ROWS" -ge "$NIGHT_FILES" ] || MISSING+="$((NIGHT_FILES - QUZ_ROWS)) of $NIGHT_FILES journal rows 'O'; "
road "on-line archive:" "$NIGHT_FRAMES frames and 3 seeing files delivered by pelnovemc, 1 log by sendQUZ; $(wc -w <<<"$NIGHT_IDS") frames archived in data/$NIGHT ($VERIFIED checksums valid), $QUZ_ROWS journal rows 'O'" "${MISSING%; }"
