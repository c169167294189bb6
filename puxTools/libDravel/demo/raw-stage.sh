# ./dev demo, the data client's raw frames and master calibrations (sourced by
# run-demo.sh while dbserver runs, with step, sql, wait_for_port_file, WORK,
# BUILD_DIR and PASSWORD set): a main-site archive server holding the night's raw
# frames, one of them kept compressed, which records its kest rows itself; the
# delivery login in the data client's .dbrc; one instrument's calibration rows; the
# data client's configuration. The front end's steps run the downloads with
# DRAVEL_ENV (the environment of a run) and DRAVEL_CFG.
DRAVEL_KESMO_SERVER=$BUILD_DIR/platform/kesmo/kesmoServer
DRAVEL_CIPHER=$BUILD_DIR/tests/demo/demoCipher
DRAVEL_WORK=$WORK/dravel
DRAVEL_NIGHT=2009-03-02

step "data client: the night's raw frames at the main archive site, the delivery login, calibrations"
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
# The delivery login the request handler uses on this host, and the database login.
printf 'dravel username dcdeliver %s\nDEMOSRV observations demo %s\n' \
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
  ARCHIVE_USER=dcops MCAL_INSTRUMENT=INSTR)
sql <<<"select file_id, file_name, disk_id, file_status from kest..kest_files order by file_id
go" | sed 's/^/  /'
