# ./dev demo, the first half of the media road (sourced by run-demo.sh after the packer
# stage, with step, sql, WORK, BUILD_DIR, MEDIA_REQUEST and PACKAGE_STAGE set): the
# packer's package in the user data stage, recorded as media request MEDIA_REQUEST;
# Olgrane registers its files, Varnock -content packs them into units of the request's
# media type. Tesbrin's stage then prepares the units and Hustrel cleans them up;
# media_verdict checks the request ended 'D'.
OLGRANE=$BUILD_DIR/brel/Olgrane/Olgrane
VARNOCK=$BUILD_DIR/brel/Varnock/Varnock
UNCOMPSIZE=$BUILD_DIR/platform/uncompsize/uncompsize.sh
for program in "$OLGRANE" "$VARNOCK" "$UNCOMPSIZE" "$BUILD_DIR/brel/Tesbrin/Tesbrin" \
  "$BUILD_DIR/brel/Hustrel/Hustrel" "$BUILD_DIR/platform/mediaPrepScript/mediaPrep.sh"; do
  [ -x "$program" ] || fail "$program is missing; build first (./dev build)"
done

step "media: Olgrane registers the files of package demo1 (request $MEDIA_REQUEST), Varnock queues them in units"
MEDIA=$WORK/media
mkdir -p "$MEDIA/etc" "$MEDIA/home" "$MEDIA/arch" "$MEDIA/stages"
cat >"$MEDIA/etc/libWemble" <<CONF
server DEMOSRV
database brel
stage arch $MEDIA/arch
stage user $PACKAGE_STAGE
stage media $MEDIA/stages
ingest $UNCOMPSIZE
CONF
cat >"$MEDIA/etc/libCaddis" <<CONF
database DEMOSRV brel
vol_mfs DVD UDF A
medium 1 MD mdfiles mds
archive ARC U
default ARC
compression G .gz
compression U .Z
format F .fits
format R .txt
CONF
( umask 077
  printf 'DEMOSRV brel demo %s\n' "$CIPHERED" >"$MEDIA/home/.dbrc" )
MEDIA_FILES=$(find "$PACKAGE_STAGE/$MEDIA_REQUEST."* -type f | wc -l)
echo "  request $MEDIA_REQUEST: $MEDIA_FILES files in its stage directory $(basename "$(ls -d "$PACKAGE_STAGE/$MEDIA_REQUEST."*)")"
cd "$MEDIA"
HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc "$OLGRANE" -i "$MEDIA_REQUEST" | sed 's/^/  Olgrane: /'
echo "  brel..media_files of the request (name, status, size, uncompressed size, compression):"
sql <<SQL | indent "    "
select filename, status, filesize, uncomp_filesize, compression_flag from brel..media_files where media_request_id = $MEDIA_REQUEST order by filename
go
SQL
HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc "$VARNOCK" -i "$MEDIA_REQUEST" -content |
  sed 's/^/  Varnock: /'
cd - >/dev/null
echo "  the queued units (name, status, kilobytes, files):"
sql <<SQL | indent "    "
select u.media_unit_name, u.status, u.total_size, count(*) from brel..media_units u, brel..media_files f where u.media_request_id = $MEDIA_REQUEST and f.media_request_id = u.media_request_id and f.media_unit_name = u.media_unit_name group by u.media_unit_name, u.status, u.total_size order by u.media_unit_name
go
SQL
MEDIA_UNITS_QUEUED=$(count brel..media_units "where media_request_id = $MEDIA_REQUEST")
SUMMARY=$(ls "$PACKAGE_STAGE/$MEDIA_REQUEST."*/*_DP-SUMMARY.txt 2>/dev/null | head -1)
if [ -n "$SUMMARY" ]; then
  echo "  the start of $(basename "$SUMMARY"), the unit's summary written from observations..data_products:"
  head -18 "$SUMMARY" | cut -c1-150 | sed 's/^/    /'
fi

# The request's verdict, once Tesbrin's stage has taken its units to the end.
media_verdict() {
  local status units written
  status=$(sql <<<"select status from brel..media where media_request_id = $MEDIA_REQUEST
go" | tr -d '[:space:]')
  units=$(count brel..media_units "where media_request_id = $MEDIA_REQUEST and status = 'D'")
  written=$(count brel..media_units "where media_request_id = $MEDIA_REQUEST and copies_written > 0")
  local missing=
  [ "$MEDIA_UNITS_QUEUED" -gt 0 ] || missing+="no unit queued; "
  [ "$units" -eq "$MEDIA_UNITS_QUEUED" ] || missing+="$((MEDIA_UNITS_QUEUED - units)) of $MEDIA_UNITS_QUEUED units 'D'; "
  [ "$status" = D ] || missing+="the request is '$status', not 'D'; "
  road "media:" "request $MEDIA_REQUEST '$status', $MEDIA_FILES files in $MEDIA_UNITS_QUEUED unit(s), $written written, $units cleaned up 'D'" "${missing%; }"
}
