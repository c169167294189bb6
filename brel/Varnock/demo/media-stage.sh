# ./dev demo, the first half of the media road (sourced by run-demo.sh while dbserver
# runs, with step, sql, WORK, BUILD_DIR and PASSWORD set): a package as the packer
# leaves it in the user data stage, recorded as a media request; Olgrane registers
# its files, Varnock -content packs them into units of the request's media type.
# MEDIA_REQUEST may name a request the packer's run recorded; else one is seeded.
OLGRANE=$BUILD_DIR/brel/Olgrane/Olgrane
VARNOCK=$BUILD_DIR/brel/Varnock/Varnock
UNCOMPSIZE=$BUILD_DIR/platform/uncompsize/uncompsize.sh
DEMO_CIPHER=$BUILD_DIR/tests/demo/demoCipher

step "media: Olgrane registers a package's files, Varnock queues them in units"
MEDIA=$WORK/media
mkdir -p "$MEDIA/etc" "$MEDIA/home" "$MEDIA/arch" "$MEDIA/user" "$MEDIA/stages"
cat >"$MEDIA/etc/libWemble" <<EOF2
server DEMOSRV
database brel
stage arch $MEDIA/arch
stage user $MEDIA/user
stage media $MEDIA/stages
ingest $UNCOMPSIZE
EOF2
cat >"$MEDIA/etc/libCaddis" <<EOF2
database DEMOSRV brel
vol_mfs DVD UDF A
medium 1 MD mdfiles mds
archive ARC U
default ARC
compression G .gz
compression U .Z
format F .fits
format R .txt
EOF2
CIPHERED=$(printf '%s\n' "$PASSWORD" | "$DEMO_CIPHER")
DEMO_UMASK=$(umask)
umask 077
printf 'DEMOSRV brel demo %s\n' "$CIPHERED" >"$MEDIA/home/.dbrc"
umask "$DEMO_UMASK"

# A small medium (400 KB, 2 KB blocks, directories split above 400 KB), so that the
# package needs two of them.
sql <<EOF2 >/dev/null
insert into brel..mediaTypes values ('DEMODVD', 2048, 1, 1, 400, 400, 30, 'demo medium')
go
EOF2
if [ -z "${MEDIA_REQUEST:-}" ]; then
  MEDIA_REQUEST=$(sql <<EOF2 | tr -d '[:space:]'
update brel..keys set keyValue = keyValue + 1 where keyName = 'mediaId'
select keyValue from brel..keys where keyName = 'mediaId'
go
EOF2
  )
  sql <<EOF2 >/dev/null
insert into brel..media (media_request_id, media_request_name, media_request_type, media_type, num_copies, unit_name_format, status, date_requested) values ($MEDIA_REQUEST, 'demo-package', 'USER', 'DEMODVD', 1, 'DEMO%.3d', 'I', getdate())
go
EOF2
  PACKAGE=$MEDIA/user/$MEDIA_REQUEST.demo-package
  # The packer's layout: programme/night/category/file and ADDITIONAL/file.
  for f in PROG1/2009-03-02/SCIENCE/HAWK.2009-03-02T02:30:00.500.fits \
    PROG1/2009-03-02/SCIENCE/HAWK.2009-03-02T02:40:00.500.fits \
    PROG1/2009-03-03/CALIB/HAWK.2009-03-03T12:00:00.000.fits \
    PROG2/2009-03-02/SCIENCE/NACO.2009-03-02T03:00:00.000.fits; do
    mkdir -p "$PACKAGE/$(dirname "$f")"
    head -c 150000 /dev/urandom >"$PACKAGE/$f"
  done
  # compress keeps a file it cannot shrink: the calibration compresses well.
  awk 'BEGIN { for (i = 0; i < 12500; i++) print "calibration" }' >"$PACKAGE/PROG1/2009-03-03/CALIB/HAWK.2009-03-03T12:00:00.000.fits"
  gzip "$PACKAGE/PROG1/2009-03-02/SCIENCE/HAWK.2009-03-02T02:40:00.500.fits"
  compress "$PACKAGE/PROG1/2009-03-03/CALIB/HAWK.2009-03-03T12:00:00.000.fits"
  mkdir -p "$PACKAGE/PROG1/2009-03-02/PROD" "$PACKAGE/ADDITIONAL"
  awk 'BEGIN { for (i = 0; i < 4000; i++) print "reduced frame" }' \
    >"$PACKAGE/PROG1/2009-03-02/PROD/HAWK_red.fits"
  gzip "$PACKAGE/PROG1/2009-03-02/PROD/HAWK_red.fits"
  printf 'Notes on the package.\n' >"$PACKAGE/ADDITIONAL/notes.txt"
  media_frame() {  # dp_id prog_id cat ra dec
    printf "insert into observations..data_products (dp_id, ins_id, prog_id, dp_cat, exptime, ra, dec, object, ins_mode, origfile, filter_path, gris_path, grat_path, slit_path) values ('%s', '%s', '%s', '%s', 600.0, %s, %s, 'NGC 2997', 'IMG', '%s', 'J', '', '', '')\n" \
      "$1" "${1%%.*}" "$2" "$3" "$4" "$5" "ORIG_${1#*.}"
  }
  sql <<EOF2 >/dev/null
$(media_frame HAWK.2009-03-02T02:30:00.500 060.A-9001 SCIENCE 540000000 -108000000)
$(media_frame HAWK.2009-03-02T02:40:00.500 060.A-9001 SCIENCE 540100000 -1800000)
$(media_frame HAWK.2009-03-03T12:00:00.000 060.A-9001 CALIB -2147483648 -2147483648)
$(media_frame NACO.2009-03-02T03:00:00.000 060.A-9002 SCIENCE 150000 1800000)
go
EOF2
fi
echo "  request $MEDIA_REQUEST: $(find "$MEDIA/user/$MEDIA_REQUEST."* -type f | wc -l) files in its stage"
cd "$MEDIA"
HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc "$OLGRANE" -i "$MEDIA_REQUEST" | sed 's/^/  Olgrane: /'
sql <<EOF2 | sed 's/^/  /'
select filename, status, filesize, uncomp_filesize, compression_flag from brel..media_files where media_request_id = $MEDIA_REQUEST order by filename
go
EOF2
HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc "$VARNOCK" -i "$MEDIA_REQUEST" -content |
  sed 's/^/  Varnock: /'
cd - >/dev/null
echo "  the queued units (name, status, kilobytes, files):"
sql <<EOF2 | sed 's/^/    /'
select u.media_unit_name, u.status, u.total_size, count(*) from brel..media_units u, brel..media_files f where u.media_request_id = $MEDIA_REQUEST and f.media_request_id = u.media_request_id and f.media_unit_name = u.media_unit_name group by u.media_unit_name, u.status, u.total_size order by u.media_unit_name
go
EOF2
SUMMARY=$(ls "$MEDIA/user/$MEDIA_REQUEST."*/*_DP-SUMMARY.txt | head -1)
echo "  the start of $SUMMARY:"
head -18 "$SUMMARY" | cut -c1-150 | sed 's/^/    /'
