# ./dev demo, the data client (sourced by run-demo.sh after the on-line archive filed the
# night, while dbserver and the archive-server stand-in run): dravel downloads the
# night's headers that Lumbrel stored in observations..dp_headers, fetches the frames of
# the service-mode programme straight from the archive server that kesmoIngest filled,
# and files an archive request for the whole night and one for each master calibration.
# Seeded here, as no road of the system writes them: the schedule's observing modes
# (trosk70..sched_rep) and the master calibrations' catalogue rows. dravel ends with
# status 0 whatever happened: every step checks what it left behind.
DRAVEL=$BUILD_DIR/platform/dravel/dravel
[ -x "$DRAVEL" ] || fail "$DRAVEL is missing; build first (./dev build)"
DRAVEL_WORK=$WORK/dravel
DRAVEL_NIGHT=$NIGHT

step "data client: dravel's logins and configuration; seeded: the schedule and the master calibrations"
mkdir -p "$DRAVEL_WORK/home" "$DRAVEL_WORK/mon" "$DRAVEL_WORK/hdr" "$DRAVEL_WORK/raw" "$DRAVEL_WORK/out"
# The delivery login the request handler uses on this host, and the database login
# under the server name the data client looks its login up by.
( umask 077
  printf 'dravel username dcdeliver %s\nZEBSRV observations demo %s\n' \
    "$(printf '%s\n' 'demo-delivery' | "$DEMO_CIPHER")" "$CIPHERED" >"$DRAVEL_WORK/home/.dbrc" )
sql <<SQL >/dev/null
insert into calib..calib_tables values ('data_products', '$INSTRUMENT')
insert into calib..calib_tables values ('instr_products', '$INSTRUMENT')
insert into calib..calib_columns values ('det_dit', 'instr_products', 'HIERARCH ZEB DET DIT')
insert into calib..calib_columns values ('ins_mode', 'instr_products', 'HIERARCH ZEB INS MODE')
insert into calib..data_products values ('$INSTRUMENT.2009-02-27T10:00:00.000', 'M_BIAS_1.fits', 54889.4, 'MASTER_BIAS', '$INSTRUMENT')
insert into calib..data_products values ('$INSTRUMENT.2009-03-01T10:00:00.000', 'M_BIAS_2.fits', 54891.4, 'MASTER_BIAS', '$INSTRUMENT')
insert into calib..data_products values ('$INSTRUMENT.2009-03-01T11:00:00.000', 'M_DARK_1.fits', 54891.5, 'MASTER_DARK', '$INSTRUMENT')
insert into calib..instr_products values ('$INSTRUMENT.2009-02-27T10:00:00.000', 1.5, 'FAST', 1)
insert into calib..instr_products values ('$INSTRUMENT.2009-03-01T10:00:00.000', 1.5, 'FAST', 1)
insert into calib..instr_products values ('$INSTRUMENT.2009-03-01T11:00:00.000', 60, 'SLOW', 1)
insert into trosk70..sched_rep values ('$SERVICE_PROG', 's')
insert into trosk70..sched_rep values ('$VISITOR_PROG', 'v')
go
SQL
cat >"$DRAVEL_WORK/dravel.cfg" <<CFG
KESMO clusters: 127.0.0.1:$ARCHIVE_PORT
Enable extension downloading: N
Enable broken template shifting: N
Product to download: MASTER_BIAS
FITS key defining data set: DET.DIT 1.5
Product to download: MASTER_DARK
FITS key defining data set: INS.MODE SLOW
CFG
DRAVEL_ENV=(HOME="$DRAVEL_WORK/home" PUX_MON_DIR="$DRAVEL_WORK/mon" PUX_HDR_DIR="$DRAVEL_WORK/hdr"
  PUX_RAW_DIR="$DRAVEL_WORK/raw" PUX_FILE_NAME="$INSTRUMENT" PUX_OFFSET=0 HOSTNAME=opshost
  ARCHIVE_USER=dcops MCAL_INSTRUMENT="$INSTRUMENT" PUX_CONFIG_DIR="$DRAVEL_WORK"
  ZEL_DRAVEL_DB_SERVER=DEMOSRV TECH_PROG_ID="060.A-9800(A)")
echo "  dravel.cfg: the archive server on port $ARCHIVE_PORT, master biases of DIT 1.5, darks of mode SLOW"
echo "  trosk70..sched_rep (s service, v visitor) and the master calibrations in calib..data_products:"
sql <<<"select progid, obs_mode from trosk70..sched_rep order by progid
select dp_id, pro_catg, cdbfile from calib..data_products order by dp_id
go" | indent "    "

# One dravel run: its command-line echo and whatever it wrote on its two streams.
dravel_run() {
  local out=$DRAVEL_WORK/dravel.out err=$DRAVEL_WORK/dravel.err
  env "${DRAVEL_ENV[@]}" "$DRAVEL" "$@" </dev/null >"$out" 2>"$err" || true
  sed "s|$BUILD_DIR/platform/dravel/||; s|$WORK/||g; /^$/d; s/^/  /" "$out"
  if [ -s "$err" ]; then
    echo "  standard error:"
    sed '/^$/d; s/^/    /' "$err"
  fi
}

step "dravel -t h -d $DRAVEL_NIGHT: the night's header files and its header list file"
dravel_run -t h -d "$DRAVEL_NIGHT"
DRAVEL_LIST=$DRAVEL_WORK/mon/list_hdr_$DRAVEL_NIGHT.txt
DRAVEL_HEADERS=$(ls "$DRAVEL_WORK/hdr/$DRAVEL_NIGHT" 2>/dev/null | wc -l)
echo "  header files in PUX_HDR_DIR/$DRAVEL_NIGHT: $(ls "$DRAVEL_WORK/hdr/$DRAVEL_NIGHT" 2>/dev/null | tr '\n' ' ')"
echo "  $(basename "$DRAVEL_LIST") (file, DPR CATG, TYPE, TECH, INS MODE, TPL START, NEXP, EXPNO, programme, mode):"
sed 's/^/    /' "$DRAVEL_LIST" 2>/dev/null || true
note "the night $DRAVEL_NIGHT runs from noon to noon: its frames are named $DRAVEL_NIGHT and the morning after"

step "dravel -t r -d $DRAVEL_NIGHT -m service -S: the service-mode frames straight from the archive server"
dravel_run -t r -d "$DRAVEL_NIGHT" -m service -S
# The frames of the service-mode programme, as the list file names them.
SERVICE_IDS=$(awk -v p="$SERVICE_PROG" '$9 == p { sub(/\.hdr$/, "", $1); print $1 }' "$DRAVEL_LIST" 2>/dev/null)
DRAVEL_SERVICE=$(wc -w <<<"$SERVICE_IDS")
DRAVEL_FETCHED=0
for id in $SERVICE_IDS; do
  cmp -s "$NIGHT_DIR/$id.fits" "$DRAVEL_WORK/raw/$id.fits" && DRAVEL_FETCHED=$((DRAVEL_FETCHED + 1))
done
DRAVEL_EXTRA=$(($(find "$DRAVEL_WORK/raw" -maxdepth 1 -type f | wc -l) - DRAVEL_FETCHED))
echo "  PUX_RAW_DIR now holds (the visitor-mode programme's frame left out):"
(cd "$DRAVEL_WORK/raw" && find . -maxdepth 1 -type f | sort | sed 's|^\./|    |')
echo "  $DRAVEL_FETCHED of the $DRAVEL_SERVICE frames of the service-mode programme fetched, identical to data/$NIGHT"

step "dravel -t r -d $DRAVEL_NIGHT, then dravel -t p -o out: archive requests for the night and the calibrations"
dravel_run -t r -d "$DRAVEL_NIGHT"
dravel_run -q -t p -o "$DRAVEL_WORK/out"
DRAVEL_REQUESTS=$(count archive..rt_requests)
DRAVEL_REQFILES=$(count archive..rt_reqfiles)
echo "  archive..rt_requests (the delivery password, Base64 in dest_passwd, masked here):"
sql <<<"select reqnum, userid, archive, status, req_type, media, destination, dest_user, '********' from archive..rt_requests order by reqnum
go" | sed "s|$WORK/||; s/^/    /"
echo "  archive..rt_reqfiles:"
sql <<<"select reqnum, dataset_name, fname, status, fsize, diskname from archive..rt_reqfiles order by reqnum, dataset_name
go" | indent "    "
note "the master calibrations are on no archive server and not in odfiles_QEV: their files are status N"
echo "  PUX_STATUS (one line per run that got this far):"
sed 's/^/    /' "$DRAVEL_WORK/mon/PUX_STATUS"
note "the direct fetch (-S) files no request: its line names the run as dcops and its process id;"
note "a master calibration's request is for no night, so its date field is empty"
MISSING=
[ "$DRAVEL_HEADERS" -eq "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - DRAVEL_HEADERS)) of $NIGHT_FRAMES header files; "
[ "$DRAVEL_SERVICE" -eq 3 ] || MISSING+="$((3 - DRAVEL_SERVICE)) of 3 service-mode frames listed; "
[ "$DRAVEL_FETCHED" -eq "$DRAVEL_SERVICE" ] || MISSING+="$((DRAVEL_SERVICE - DRAVEL_FETCHED)) service-mode frames fetched as archived; "
[ "$DRAVEL_EXTRA" -eq 0 ] || MISSING+="none, but $DRAVEL_EXTRA frames fetched that are not of the service-mode programme; "
[ "$DRAVEL_REQUESTS" = 3 ] && [ "$DRAVEL_REQFILES" = $((NIGHT_FRAMES + 2)) ] ||
  MISSING+="$DRAVEL_REQUESTS requests with $DRAVEL_REQFILES files, not 3 with $((NIGHT_FRAMES + 2)); "
road "data client:" "$DRAVEL_HEADERS header files of the night, $DRAVEL_FETCHED service-mode frames fetched (identical), $DRAVEL_REQUESTS archive requests for $DRAVEL_REQFILES files" "${MISSING%; }"
