# ./dev demo, the data client (sourced by run-demo.sh while dbserver runs, with step,
# sql, wait_for_port_file, WORK, BUILD_DIR and PASSWORD set): a main-site archive
# server holding the night's raw frames, one of them kept compressed, which records
# its kest rows itself; the database and delivery logins in the data client's .dbrc;
# one instrument's calibration rows; the data client's configuration; the night's
# headers in observations..dp_headers and its programmes' schedule rows. Then dravel
# downloads the night's headers, fetches its service-mode frames straight from the
# archive server, files an archive request for the whole night and one for the
# master calibrations. dravel ends with status 0 whatever happened: every step checks
# what it left behind.
DRAVEL_KESMO_SERVER=$BUILD_DIR/platform/kesmo/kesmoServer
DRAVEL_CIPHER=$BUILD_DIR/tests/demo/demoCipher
DRAVEL=$BUILD_DIR/platform/dravel/dravel
DRAVEL_HEADER_ROWS=$BUILD_DIR/puxTools/libDravel/demo/dravelHeaderRows
for program in "$DRAVEL" "$DRAVEL_HEADER_ROWS"; do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./dev build)" >&2; exit 1; }
done
DRAVEL_WORK=$WORK/dravel
DRAVEL_NIGHT=2009-03-02

step "data client: the night's raw frames at the main archive site, the logins, calibrations, the night's headers"
mkdir -p "$DRAVEL_WORK/archive" "$DRAVEL_WORK/originals" "$DRAVEL_WORK/home" "$DRAVEL_WORK/mon" \
  "$DRAVEL_WORK/hdr" "$DRAVEL_WORK/raw" "$DRAVEL_WORK/out"
for id in INSTR.2009-03-02T20:00:00.000 INSTR.2009-03-02T21:00:00.000 INSTR.2009-03-02T22:00:00.000; do
  { printf 'SIMPLE  =                    T / %s' "$id"; head -c 6000 /dev/zero | tr '\0' ' '; } \
    >"$DRAVEL_WORK/originals/$id.fits"
  mkdir -p "$DRAVEL_WORK/archive/KESTHQ/$id/1"
done
cp "$DRAVEL_WORK/originals/INSTR.2009-03-02T20:00:00.000.fits" \
  "$DRAVEL_WORK/originals/INSTR.2009-03-02T21:00:00.000.fits" "$DRAVEL_WORK/archive/KESTHQ/"
mv "$DRAVEL_WORK/archive/KESTHQ/INSTR.2009-03-02T20:00:00.000.fits" \
  "$DRAVEL_WORK/archive/KESTHQ/INSTR.2009-03-02T20:00:00.000/1/"
mv "$DRAVEL_WORK/archive/KESTHQ/INSTR.2009-03-02T21:00:00.000.fits" \
  "$DRAVEL_WORK/archive/KESTHQ/INSTR.2009-03-02T21:00:00.000/1/"
compress -c "$DRAVEL_WORK/originals/INSTR.2009-03-02T22:00:00.000.fits" \
  >"$DRAVEL_WORK/archive/KESTHQ/INSTR.2009-03-02T22:00:00.000/1/INSTR.2009-03-02T22:00:00.000.fits.Z"

DRAVEL_UMASK=$(umask)
umask 077
printf '%s\n' "$PASSWORD" >"$DRAVEL_WORK/db.password"
# The delivery login the request handler uses on this host, and the database login
# under the server name the data client looks its login up by.
printf 'dravel username dcdeliver %s\nZEBSRV observations demo %s\n' \
  "$(printf '%s\n' 'demo-delivery' | "$DRAVEL_CIPHER")" \
  "$(printf '%s\n' "$PASSWORD" | "$DRAVEL_CIPHER")" >"$DRAVEL_WORK/home/.dbrc"
umask "$DRAVEL_UMASK"

# The main site's domain is the build's default prefix (ZEL_DRAVEL_MAIN_DOMAIN, hq).
"$DRAVEL_KESMO_SERVER" --root "$DRAVEL_WORK/archive" --port 0 --port-file "$DRAVEL_WORK/kesmo.port" \
  --host-id kesthq --domain hq.demo --disk KESTHQ --db-server DEMOSRV --db-user demo \
  --db-password-file "$DRAVEL_WORK/db.password" --db-sync >"$DRAVEL_WORK/kesmoServer.log" 2>&1 &
DRAVEL_KESMO_PID=$!
wait_for_port_file "$DRAVEL_WORK/kesmo.port" "$DRAVEL_WORK/kesmoServer.log"
echo "main-site archive server on 127.0.0.1:$(cat "$DRAVEL_WORK/kesmo.port") (pid $DRAVEL_KESMO_PID)"

sql <<EOF2 >/dev/null
insert into calib..calib_tables values ('data_products', 'INSTR')
insert into calib..calib_tables values ('instr_products', 'INSTR')
insert into calib..calib_columns values ('det_dit', 'instr_products', 'HIERARCH ZEB DET DIT')
insert into calib..calib_columns values ('ins_mode', 'instr_products', 'HIERARCH ZEB INS MODE')
insert into calib..data_products values ('INSTR.2009-02-27T10:00:00.000', 'M_BIAS_1.fits', 54889.4, 'MASTER_BIAS', 'INSTR')
insert into calib..data_products values ('INSTR.2009-03-01T10:00:00.000', 'M_BIAS_2.fits', 54891.4, 'MASTER_BIAS', 'INSTR')
insert into calib..data_products values ('INSTR.2009-03-01T11:00:00.000', 'M_DARK_1.fits', 54891.5, 'MASTER_DARK', 'INSTR')
insert into calib..instr_products values ('INSTR.2009-02-27T10:00:00.000', 1.5, 'FAST', 1)
insert into calib..instr_products values ('INSTR.2009-03-01T10:00:00.000', 1.5, 'FAST', 1)
insert into calib..instr_products values ('INSTR.2009-03-01T11:00:00.000', 60, 'SLOW', 1)
go
EOF2

cat >"$DRAVEL_WORK/dravel.cfg" <<EOF2
KESMO clusters: 127.0.0.1:$(cat "$DRAVEL_WORK/kesmo.port")
Enable extension downloading: N
Enable broken template shifting: N
Product to download: MASTER_BIAS
FITS key defining data set: DET.DIT 1.5
Product to download: MASTER_DARK
FITS key defining data set: INS.MODE SLOW
EOF2
DRAVEL_CFG=$DRAVEL_WORK/dravel.cfg
DRAVEL_ENV=(HOME="$DRAVEL_WORK/home" PUX_MON_DIR="$DRAVEL_WORK/mon" PUX_HDR_DIR="$DRAVEL_WORK/hdr"
  PUX_RAW_DIR="$DRAVEL_WORK/raw" PUX_FILE_NAME=INSTR PUX_OFFSET=0 HOSTNAME=opshost
  ARCHIVE_USER=dcops MCAL_INSTRUMENT=INSTR PUX_CONFIG_DIR="$DRAVEL_WORK"
  ZEL_DRAVEL_DB_SERVER=DEMOSRV TECH_PROG_ID="060.A-9800(A)")
sql <<<"select file_id, file_name, disk_id, file_status from kest..kest_files order by file_id
go" | sed 's/^/  /'

# The night's headers as the frame ingestion stores them (its own demonstration
# fills another server with another instrument's frames): two science frames, one of
# a service-mode and one of a visitor-mode programme, and a calibration.
DRAVEL_SERVICE_PROG="082.A-0101(A)"
DRAVEL_VISITOR_PROG="082.B-0202(B)"
mkdir -p "$DRAVEL_WORK/seed"
dravel_header() {  # dp_id category programme: 80-character cards, no line ends
  local card
  for card in "SIMPLE  =                    T" "BITPIX  =                    8" \
    "NAXIS   =                    0" "HIERARCH ZEB DPR CATG = '$2'" "HIERARCH ZEB DPR TYPE = 'OBJECT'" \
    "HIERARCH ZEB DPR TECH = 'IMAGE'" "HIERARCH ZEB INS MODE = 'IMG'" \
    "HIERARCH ZEB TPL START = '${1#INSTR.}'" "HIERARCH ZEB TPL NEXP = 1" \
    "HIERARCH ZEB TPL EXPNO = 1" "HIERARCH ZEB OBS PROG ID = '$3'" "END"; do
    printf '%-80.80s' "$card"
  done >"$DRAVEL_WORK/seed/$1.hdr"
}
dravel_header INSTR.2009-03-02T20:00:00.000 SCIENCE "$DRAVEL_SERVICE_PROG"
dravel_header INSTR.2009-03-02T21:00:00.000 SCIENCE "$DRAVEL_VISITOR_PROG"
dravel_header INSTR.2009-03-02T22:00:00.000 CALIB "$DRAVEL_SERVICE_PROG"
{
  "$DRAVEL_HEADER_ROWS" "$DRAVEL_WORK/seed"/*.hdr
  echo "insert into trosk70..sched_rep values ('$DRAVEL_SERVICE_PROG', 's')"
  echo "insert into trosk70..sched_rep values ('$DRAVEL_VISITOR_PROG', 'v')"
  echo go
} | sql >/dev/null
echo "  observations..dp_headers (the night's headers) and trosk70..sched_rep (s service, v visitor):"
sql <<<"select dp_id, ext_id, datalength(hdr_data) from observations..dp_headers order by dp_id
select progid, obs_mode from trosk70..sched_rep order by progid
go" | sed 's/^/    /'

# One dravel run: its command-line echo and whatever it wrote on its two streams.
dravel_run() {
  local out=$DRAVEL_WORK/dravel.out err=$DRAVEL_WORK/dravel.err
  env "${DRAVEL_ENV[@]}" "$DRAVEL" "$@" </dev/null >"$out" 2>"$err"
  sed "s|$BUILD_DIR/platform/dravel/||; /^$/d; s/^/  /" "$out"
  if [ -s "$err" ]; then
    echo "  standard error:"
    sed '/^$/d; s/^/    /' "$err"
  fi
}
dravel_fail() {
  echo "demo: $*" >&2
  tail -n 20 "$DRAVEL_WORK/mon/dravel.log" >&2
  exit 1
}

step "dravel -t h -d $DRAVEL_NIGHT: the night's header files and its header list file"
dravel_run -t h -d "$DRAVEL_NIGHT"
DRAVEL_LIST=$DRAVEL_WORK/mon/list_hdr_$DRAVEL_NIGHT.txt
[ -s "$DRAVEL_LIST" ] || dravel_fail "no header list file $DRAVEL_LIST"
[ "$(ls "$DRAVEL_WORK/hdr/$DRAVEL_NIGHT" | wc -l)" -eq 3 ] || dravel_fail "not 3 header files"
echo "  header files in PUX_HDR_DIR/$DRAVEL_NIGHT: $(ls "$DRAVEL_WORK/hdr/$DRAVEL_NIGHT" | tr '\n' ' ')"
echo "  $(basename "$DRAVEL_LIST") (file, DPR CATG, TYPE, TECH, INS MODE, TPL START, NEXP, EXPNO, programme, mode):"
sed 's/^/    /' "$DRAVEL_LIST"

step "dravel -t r -d $DRAVEL_NIGHT -m service -S: the service-mode frames straight from the archive server"
dravel_run -t r -d "$DRAVEL_NIGHT" -m service -S
DRAVEL_FETCHED=0
for id in INSTR.2009-03-02T20:00:00.000 INSTR.2009-03-02T22:00:00.000; do
  cmp -s "$DRAVEL_WORK/originals/$id.fits" "$DRAVEL_WORK/raw/$id.fits" ||
    dravel_fail "$id.fits was not fetched into PUX_RAW_DIR as archived"
  DRAVEL_FETCHED=$((DRAVEL_FETCHED + 1))
done
[ ! -e "$DRAVEL_WORK/raw/INSTR.2009-03-02T21:00:00.000.fits" ] ||
  dravel_fail "the visitor-mode frame was fetched in service mode"
echo "  PUX_RAW_DIR now holds (the compressed copy inflated, the visitor-mode frame left out):"
(cd "$DRAVEL_WORK/raw" && find . -maxdepth 1 -type f | sort | sed 's|^\./|    |')
echo "  each identical to the frame archived"

step "dravel -t r -d $DRAVEL_NIGHT, then dravel -t p -o out: archive requests for the night and the calibrations"
dravel_run -t r -d "$DRAVEL_NIGHT"
dravel_run -q -t p -o "$DRAVEL_WORK/out"
DRAVEL_REQUESTS=$(sql <<<"select count(*) from archive..rt_requests
go" | tr -dc '0-9')
DRAVEL_REQFILES=$(sql <<<"select count(*) from archive..rt_reqfiles
go" | tr -dc '0-9')
# The night's three frames and the newest bias of DIT 1.5 and dark of mode SLOW.
[ "$DRAVEL_REQUESTS" = 3 ] && [ "$DRAVEL_REQFILES" = 5 ] ||
  dravel_fail "$DRAVEL_REQUESTS requests with $DRAVEL_REQFILES files, not 3 with 5"
echo "  archive..rt_requests (the delivery password, Base64 in dest_passwd, masked here):"
sql <<<"select reqnum, userid, archive, status, req_type, media, destination, dest_user, '********' from archive..rt_requests order by reqnum
go" | sed "s|$DRAVEL_WORK/||; s/^/    /"
echo "  archive..rt_reqfiles (the master calibrations are on neither archive server nor in odfiles_QEV: status N):"
sql <<<"select reqnum, dataset_name, fname, status, fsize, diskname from archive..rt_reqfiles order by reqnum, dataset_name
go" | sed 's/^/    /'
echo "  PUX_STATUS (one line per run that got this far):"
sed 's/^/    /' "$DRAVEL_WORK/mon/PUX_STATUS"
