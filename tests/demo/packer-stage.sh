# ./dev demo, the packer stage (sourced by run-demo.sh after the frame ingestion, while
# dbserver runs): CorvaneSrv packs the programme Lumbrel filed (LUMBREL_PROG_ID), found
# through observations..data_products and the brel..mdfiles copies on this host's disk
# (LUMBREL_DATA_ROOT, Lumbrel's data directory), into a package in a staging area, and
# records it as a media request; MEDIA_REQUEST and PACKAGE_STAGE hand it to the media road.
CORVANE=$BUILD_DIR/Corvane/CorvaneSrv
[ -x "$CORVANE" ] || fail "$CORVANE is missing; build first (./dev build)"

step "data product packer: CorvaneSrv packs programme $LUMBREL_PROG_ID into package demo1, a media request"
PK=$WORK/packer
PACKAGE_STAGE=$PK/stage
mkdir -p "$PK/home" "$PACKAGE_STAGE"
NODE=$(uname -n)
PROG_FRAMES=$(count observations..data_products "where prog_id = '$LUMBREL_PROG_ID'")
echo "  programme $LUMBREL_PROG_ID: $PROG_FRAMES frames in observations..data_products, their copies below $LUMBREL_DATA_ROOT"
# Seeded: the disk and the media type, which operations staff describe.
sql <<SQL >/dev/null
delete from brel..mds where diskname = '$NODE'
insert into brel..mds (diskname, mount_point, mounted) values ('$NODE', '$LUMBREL_DATA_ROOT', 'Y')
insert into brel..mediaTypes values ('DEMODVD', 2048, 1, 1, 400, 400, 5, 'demo medium')
go
SQL
echo "  seeded: brel..mds, disk $NODE mounted at Lumbrel's data directory; the media type DEMODVD (400 KB, a unit is queued once 5% full)"
( umask 077
  echo "DEMOSRV brel demo $CIPHERED BRELREP" >"$PK/home/.dbrc" )
packer() { (unset HOST; HOME=$PK/home exec "$CORVANE" "$@"); }
echo "  CorvaneSrv -p demo1 -m DEMODVD -d stage -s $LUMBREL_START -v 1 -l packer.log '$LUMBREL_PROG_ID' (a window that has ended):"
packer -p demo1 -m DEMODVD -d "$PACKAGE_STAGE" -s "$LUMBREL_START" -v 1 -l "$PK/packer.log" "$LUMBREL_PROG_ID" >"$PK/create.out" 2>&1 || true
wait_for 60 grep -q "fetch data on package demo1 completed" "$PK/create.out" || true
sed 's/^/    /' "$PK/create.out"
echo "  the package tree:"
(cd "$PACKAGE_STAGE" && find . -type f | sort | sed 's|^\./|    |')
MEDIA_REQUEST=$(sql <<<"select media_request_id from brel..media where media_request_name = 'demo1'
go" | tr -dc '0-9')
echo "  brel..media and its files (the action row of the run is gone: $(count brel..media_actions) left):"
sql <<<"select media_request_id, media_request_name, media_type, num_copies, unit_name_format, status, host from brel..media
go" | indent "    "
sql <<<"select file_id, filename, filesize, status from brel..media_files order by filename
go" | indent "    "
packer -p demo1 -d "$PACKAGE_STAGE" -c >"$PK/content.out" 2>&1 || true
wait_for 20 grep -q "List content from package demo1 completed" "$PK/content.out" || true
echo "  CorvaneSrv -p demo1 -d stage -c:"
sed '/^$/d; s/^/    /' "$PK/content.out"
log_lines "$PK/packer.log" "storage successful" "Media Files insertion" | indent
PACKED=0
for id in $(sql <<<"select dp_id from observations..data_products where prog_id = '$LUMBREL_PROG_ID'
go"); do
  copy=$(find "$PACKAGE_STAGE" -name "$id.fits" | head -n 1)
  [ -n "$copy" ] && cmp -s "$copy" "$NIGHT_DIR/$id.fits" && PACKED=$((PACKED + 1))
done
PACKED_ROWS=$(count brel..media_files "where media_request_id = ${MEDIA_REQUEST:-0}")
MISSING=
[ -n "$MEDIA_REQUEST" ] || MISSING+="the media request of package demo1; "
[ "$PROG_FRAMES" -gt 0 ] && [ "$PACKED" -eq "$PROG_FRAMES" ] || MISSING+="$((PROG_FRAMES - PACKED)) of the programme's $PROG_FRAMES frames in the package; "
[ "$PACKED_ROWS" -eq "$PROG_FRAMES" ] || MISSING+="$((PROG_FRAMES - PACKED_ROWS)) media_files rows; "
road "packer:" "$PACKED frames of programme $LUMBREL_PROG_ID in package demo1 of media request ${MEDIA_REQUEST:-?} (identical to the night's), $PACKED_ROWS media_files rows" "${MISSING%; }"
[ -n "$MEDIA_REQUEST" ] || fail "the packer recorded no media request: the media road has nothing to take"
