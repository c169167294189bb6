# ./dev demo, the frame ingestion stage (sourced by run-demo.sh after the on-line
# archive stage): frames and an ambient parameter file go from pelnovemc's pickup
# directory through quz to the ingestion subscriber Lumbrel, which writes them into
# observations (data_products, dp_headers, dp_keywords, an instrument table),
# brel..mdfiles and ambient. The ingestion account's default database is observations,
# so it gets a database server of its own with that login.
LUMBREL=$BUILD_DIR/vems/vemsLumbrel/Lumbrel
DEMO_FRAME=$BUILD_DIR/vems/vemsLumbrel/tests/lumbrelDemoFrame
for program in "$LUMBREL" "$DEMO_FRAME"; do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./dev build)" >&2; exit 1; }
done
IG=$WORK/ingest
IG_DB_PID=
IG_QUZ_PID=
IG_LUMBREL_PID=
IG_PELNOVEMC_PID=
trap 'stop "$IG_PELNOVEMC_PID"; stop "$IG_LUMBREL_PID"; stop "$IG_QUZ_PID"; stop "$IG_DB_PID"; cleanup' EXIT

step "frame ingestion: pelnovemc -> quz -> Lumbrel -> observations, brel..mdfiles, ambient"
for dir in home quzpoll quzdata lumbreldata lumbrelpoll bad log pickup instrument etc; do mkdir -p "$IG/$dir"; done
"$DBSERVER" init --data "$IG/data" >/dev/null
IG_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$IG_PASSWORD" | "$DBSERVER" add-login --logins "$IG/logins" dprep observations
"$DBSERVER" serve --data "$IG/data" --logins "$IG/logins" --port 0 --port-file "$IG/db.port" \
  --name INGESTSRV >"$IG/dbserver.log" 2>&1 &
IG_DB_PID=$!
wait_for_port_file "$IG/db.port" "$IG/dbserver.log"
cat >"$IG/etc/freetds.conf" <<CONF
[global]
	tds version = 5.0
	client charset = UTF-8
[INGESTSRV]
	host = 127.0.0.1
	port = $(cat "$IG/db.port")
	tds version = 5.0
CONF
( umask 077
  echo "INGESTSRV observations dprep $(printf '%s\n' "$IG_PASSWORD" | "$DEMO_CIPHER") DPREP" >"$IG/home/.dbrc"
  cp "$OA/quz.passwd" "$IG/quz.passwd" )
ig_sql() {  # runs the batch on stdin as the ingestion account; rows tab-separated
  FREETDSCONF=$IG/etc/freetds.conf bsqldb -S INGESTSRV -U dprep -P "$IG_PASSWORD" -q -t '	' 2>&1
}
echo "  INGESTSRV on 127.0.0.1:$(cat "$IG/db.port"), login dprep (default database observations)"

echo "  descriptions: dp_keywords patterns and the instrument table democam_frames for DEMOCAM"
ig_sql <<'SQL' >/dev/null
create table democam_frames (dp_id varchar(45) not null, exptime float null, chip varchar(30) null, ndit int null)
insert into obs_tables values ('democam_frames', 'DEMOCAM')
insert into obs_columns values ('democam_frames', 'exptime', 'float', 'EXPTIME')
insert into obs_columns values ('democam_frames', 'chip', 'varchar', 'HIERARCH ZEB DET CHIP1 ID')
insert into obs_columns values ('democam_frames', 'ndit', 'int', 'HIERARCH ZEB DET NDIT')
insert into obs_tables values ('dp_keywords', 'DEMOCAM')
insert into obs_columns values ('dp_keywords', 'det', 'varchar', '^ZEB DET')
insert into obs_columns values ('dp_keywords', 'time', 'varchar', '^(EXPTIME|MJD-OBS)$')
go
SQL

IG_ENV=(env HOME="$IG/home" HOST=demohost QUZ_PASSWD_FILE="$IG/quz.passwd" QUZ_LOG="$IG/log"
  FREETDSCONF="$IG/etc/freetds.conf" PATH="$RSH_STANDIN_BIN:$PATH")
(cd "$IG" && exec "${IG_ENV[@]}" "$QUZ" -quzdata "$IG/quzdata" -polldir "$IG/quzpoll" -baddir "$IG/bad" \
  -logpath "$IG/log" -checkcmd "$FRAME_CHECK" -verbose 1) >"$IG/quz.out" 2>&1 &
IG_QUZ_PID=$!
wait_for 10 test -s "$IG/log/QUZ-demohost.pid" || { echo "demo: quz did not start" >&2; cat "$IG/quz.out" >&2; exit 1; }
(cd "$IG" && exec "${IG_ENV[@]}" "$LUMBREL" -subscribe "$(id -un)@demohost:$IG/quzpoll" \
  -quzdata "$IG/lumbreldata" -polldir "$IG/lumbrelpoll" -baddir "$IG/bad" -logpath "$IG/log" \
  -backlog 0 -logdb 1 -verbose 1) >"$IG/lumbrel.out" 2>&1 &
IG_LUMBREL_PID=$!
subscribed() { grep -qs "Added the SUBSCRIBER Lumbrel-demohost" "$IG/log"/QUZ-demohost.*; }
wait_for 15 subscribed || { echo "demo: Lumbrel did not subscribe" >&2; cat "$IG/lumbrel.out" >&2; tail -n 20 "$IG"/log/* >&2; exit 1; }
(cd "$IG" && exec "${IG_ENV[@]}" QUZ_CONFIG="$(id -un)@demohost:$IG/quzpoll" "$PELNOVEMC" \
  -quzhost demohost -quzdata "$IG/quzdata" -polldir "$IG/pickup" -logpath "$IG/log" -id wfi -verbose 1) \
  >"$IG/pelnovemc.out" 2>&1 &
IG_PELNOVEMC_PID=$!
echo "  quz pid $IG_QUZ_PID, Lumbrel pid $IG_LUMBREL_PID (subscribed for all files), pelnovemc pid $IG_PELNOVEMC_PID"

echo "  the instrument writes two DEMOCAM frames and a seeing parameter file of 2009-03-01:"
"$DEMO_FRAME" "$IG/instrument/sci_0001.fits" 54891.60 DEMOCAM SCIENCE 30
"$DEMO_FRAME" "$IG/instrument/cal_0002.fits" 54891.65 DEMOCAM CALIBRATION 5
printf '%s\n' 'PAF.HDR.START;' 'PAF.TYPE "Ambient Data";' 'GEN.AMBI.DATE "2009-03-01T03:00:00";' \
  'GEN.AMBI.INTERVAL 60;' 'GEN.AMBI.FWHM 0.83;' 'GEN.AMBI.DIMM.AIRMASS 1.12;' 'PAF.HDR.END;' \
  >"$IG/instrument/dimm_0003.paf"
for f in sci_0001.fits cal_0002.fits dimm_0003.paf; do
  chmod 444 "$IG/instrument/$f"
  ln -s "$IG/instrument/$f" "$IG/pickup/$f"
  echo "    $f -> pickup/$f"
done
count() { ig_sql <<<"select count(*) from $1
go" | tr -dc '0-9'; }
ingested() { [ "$(count observations..data_products)" = 2 ] && [ "$(count ambient..seeing_velcora)" = 1 ] &&
  [ "$(count observations..vems_log)" = 3 ]; }
wait_for 30 ingested || { echo "demo: the files were not ingested" >&2; tail -n 40 "$IG"/log/Lumbrel-demohost.* >&2; exit 1; }

echo "  observations..data_products:"
ig_sql <<<"select dp_id, ins_id, dp_cat, convert(varchar(20), exp_start, 100), convert(varchar(20), rel_date, 100), ra, dec, light_path, filter_path, slit_path, naxis1, naxis2 from observations..data_products order by dp_id
go" | sed 's/^/    /'
echo "  observations..dp_headers, each inflated and compared with the stored frame's header:"
ig_sql <<<"select dp_id, ext_id, hdr_data from observations..dp_headers order by dp_id, ext_id
go" | while IFS='	' read -r id ext hex; do
  frame=$(find "$IG/lumbreldata" -name "$id.fits" | head -n 1)
  python3 - "$hex" "$frame" "$id" "$ext" <<'PY'
import sys, zlib
hexText, frame, dpid, ext = sys.argv[1:]
text = zlib.decompress(bytes.fromhex(hexText[2:])).decode()
raw = open(frame, 'rb').read().decode('latin-1')
end = next(i for i in range(0, len(raw), 80) if raw[i:i + 8] == 'END     ')
same = text == raw[:end + 80]
print(f"    {dpid}[{ext}]: {len(hexText) // 2 - 1} bytes compressed, {len(text) // 80} cards, "
      f"{'equal to' if same else 'DIFFERENT from'} the frame's header")
PY
done
echo "  dp_keywords (patterns ^ZEB DET and ^(EXPTIME|MJD-OBS)\$):"
ig_sql <<<"select dp_id, keyword, value, type from dp_keywords order by dp_id, keyword
go" | sed 's/^/    /'
echo "  the instrument table democam_frames:"
ig_sql <<<"select dp_id, exptime, chip, ndit from democam_frames order by dp_id
go" | sed 's/^/    /'
echo "  brel..mdfiles:"
ig_sql <<<"select fname, file_id, diskname, fsize, status, format from brel..mdfiles order by fname
go" | sed 's/^/    /'
echo "  ambient..seeing_velcora:"
ig_sql <<<"select start_date, interval, fwhm, airmass from ambient..seeing_velcora
go" | sed 's/^/    /'
echo "  observations..vems_log:"
ig_sql <<<"select file_id, task_name, status, file_type, ctrl_mask from observations..vems_log order by file_id
go" | sed 's/^/    /'

printf 'SHUTDOWN' >"$IG/quzpoll/.shutdown.tmp"
mv "$IG/quzpoll/.shutdown.tmp" "$IG/quzpoll/.rcp,1,0,xxx,demo,QUZ-demohost.plain"
wait "$IG_QUZ_PID" 2>/dev/null || true
IG_QUZ_PID=
stop "$IG_PELNOVEMC_PID"
IG_PELNOVEMC_PID=
stop "$IG_LUMBREL_PID"
IG_LUMBREL_PID=
stop "$IG_DB_PID"
IG_DB_PID=
echo "  quz stopped on SHUTDOWN, pelnovemc and Lumbrel on SIGTERM; logs: $IG/log"
