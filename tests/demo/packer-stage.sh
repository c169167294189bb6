# ./dev demo, the packer stage (sourced by run-demo.sh while dbserver runs): CorvaneSrv
# packs a programme's frames, found through observations..data_products and the
# brel..mdfiles copies on this host's disk, into a package in a staging area, and
# records it as a media request. It packs the frames the frame ingestion recorded
# when that stage left LUMBREL_PROG_ID and LUMBREL_DATA_ROOT (the ingestion's data
# root) behind; otherwise it seeds the frames and their rows itself.
CORVANE=$BUILD_DIR/Corvane/CorvaneSrv
DEMO_CIPHER=$BUILD_DIR/tests/demo/demoCipher

step "data product packer: CorvaneSrv packs a programme's frames into a package, as a media request"
PK=$WORK/packer
mkdir -p "$PK/home" "$PK/stage"
NODE=$(uname -n)
PROG=${LUMBREL_PROG_ID:-}
DATA_ROOT=${LUMBREL_DATA_ROOT:-}
START=${LUMBREL_START:-2009-03-01}
recorded() {
  [ -n "$PROG" ] && [ "$(sql <<<"select count(*) from observations..data_products where prog_id = '$PROG'
go" | tr -dc '0-9')" -gt 0 ]
}
if recorded; then
  echo "  the frames the ingestion recorded for programme $PROG, below $DATA_ROOT"
else
  PROG="082.C-0456(B)"
  DATA_ROOT=$PK/data
  START=2009-03-01
  echo "  no ingested frames here: seeding three frames of programme $PROG, night 2009-03-01"
  mkdir -p "$DATA_ROOT/2009-03-01"
  seed_frame() {  # dp_id category mjd
    { printf '%-80s' "SIMPLE  =                    T" "BITPIX  =                    8" \
        "NAXIS   =                    0" "ORIGFILE= '$1.fits'" "END"; head -c 2480 /dev/zero | tr '\0' ' '; } \
      >"$DATA_ROOT/2009-03-01/$1.fits"
    sql <<EOF2 >/dev/null
insert into observations..data_products (dp_id, ob_id, ins_id, prog_id, dp_cat, mjd_obs, ra, dec) values ('$1', 300, 'WFI', '$PROG', '$2', $3, 0, 0)
insert into brel..mdfiles (fname, file_id, diskname, fsize, uncomp_fsize, status, compression, format) values ('2009-03-01/$1.fits', '$1', '$NODE', 2880, 2880, 'C', ' ', 'F')
go
EOF2
  }
  seed_frame WFI.2009-03-02T02:24:00.000 SCIENCE 54892.10
  seed_frame WFI.2009-03-02T03:36:00.000 SCIENCE 54892.15
  seed_frame WFI.2009-03-02T00:00:00.000 CALIB 54892.0
fi
# One disk row per name: this stage's row replaces one an earlier stage left.
sql <<EOF2 >/dev/null
delete from brel..mds where diskname = '$NODE'
insert into brel..mds (diskname, mount_point, mounted) values ('$NODE', '$DATA_ROOT', 'Y')
insert into brel..mediaTypes (media_type, block_size, max_size, description) values ('DVD', 2048, 4589843, 'single-layer DVD')
go
EOF2
echo "  brel..mds: disk $NODE mounted at $DATA_ROOT; one media type, DVD"
( umask 077
  echo "DEMOSRV brel demo $(printf '%s\n' "$PASSWORD" | "$DEMO_CIPHER") BRELREP" >"$PK/home/.dbrc" )
# The frames' disk is this host under both names the ingestion may write.
packer() { (unset HOST; HOME=$PK/home exec "$CORVANE" "$@"); }
echo "  CorvaneSrv -p demo1 -m DVD -d stage -s $START -v 1 -l packer.log '$PROG' (a window that has ended)"
packer -p demo1 -m DVD -d "$PK/stage" -s "$START" -v 1 -l "$PK/packer.log" "$PROG" >"$PK/create.out" 2>&1
wait_for 30 grep -q "fetch data on package demo1 completed" "$PK/create.out" ||
  { echo "demo: the package was not filled" >&2; cat "$PK/create.out" "$PK/packer.log" >&2; exit 1; }
sed 's/^/  /' "$PK/create.out"
echo "  the package tree:"
(cd "$PK/stage" && find . -type f | sort | sed 's|^\./|    |')
echo "  brel..media and its files (the action row of the run is gone: $(sql <<<"select count(*) from brel..media_actions
go" | tr -dc '0-9') left):"
sql <<<"select media_request_id, media_request_name, media_type, num_copies, unit_name_format, status, host from brel..media
go" | sed 's/^/    /'
sql <<<"select file_id, filename, filesize, status from brel..media_files order by filename
go" | sed 's/^/    /'
packer -p demo1 -d "$PK/stage" -c >"$PK/content.out" 2>&1
wait_for 10 grep -q "List content from package demo1 completed" "$PK/content.out" || true
echo "  CorvaneSrv -p demo1 -d stage -c:"
sed 's/^/  /' "$PK/content.out"
log_lines "$PK/packer.log" "storage successful" "Media Files insertion" | sed 's/^/  /'
