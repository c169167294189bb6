# ./dev demo, the frame ingestion (sourced by run-demo.sh after quz-stage.sh, the on-line
# archive still running): what Lumbrel wrote for the night: observations (data_products,
# dp_headers), brel..mdfiles, the seeing rows in ambient and its journal rows. It leaves
# LUMBREL_PROG_ID, LUMBREL_DATA_ROOT and LUMBREL_START for the packer.
step "frame ingestion: Lumbrel -> observations, brel..mdfiles, ambient"
obs_sql() { SQL_LOGIN=dprep sql; }
lumbrel_done() {
  [ "$(count observations..data_products)" -ge "$NIGHT_FRAMES" ] &&
    [ "$(count ambient..seeing_velcora)" -ge 3 ] &&
    [ "$(count observations..vems_log "where task_name = 'Lumbrel-$NODE'")" -ge "$NIGHT_FILES" ]
}
wait_for 60 lumbrel_done || true
echo "  observations..data_products (ra and dec in milliarcseconds; science is released a year later):"
sql <<<"select dp_id, ins_id, prog_id, ob_id, dp_cat, dp_type, convert(varchar(20), rel_date, 100), ra, dec, naxis1, naxis2 from observations..data_products order by dp_id
go" | indent "    "
echo "  observations..dp_headers, each inflated and compared with the frame's header in data/$NIGHT:"
HEADERS_EQUAL=0
while IFS='	' read -r id ext hex; do
  [ -n "$id" ] || continue
  line=$(python3 - "$hex" "$NIGHT_DIR/$id.fits" "$id" "$ext" <<'PY'
import sys, zlib
hexText, frame, dpid, ext = sys.argv[1:]
text = zlib.decompress(bytes.fromhex(hexText[2:])).decode()
raw = open(frame, 'rb').read().decode('latin-1')
end = next(i for i in range(0, len(raw), 80) if raw[i:i + 8] == 'END     ')
same = text == raw[:end + 80]
print(f"{'equal' if same else 'DIFFERENT'} {dpid}[{ext}]: {len(hexText) // 2 - 1} bytes compressed, "
      f"{len(text) // 80} cards, {'equal to' if same else 'DIFFERENT from'} the frame's header")
PY
  )
  case "$line" in equal*) HEADERS_EQUAL=$((HEADERS_EQUAL + 1)) ;; esac
  echo "    ${line#* }"
done < <(sql <<<"select dp_id, ext_id, hdr_data from observations..dp_headers order by dp_id, ext_id
go")
echo "  brel..mdfiles (the copy below Lumbrel's data directory, on the disk named after this host):"
sql <<<"select fname, file_id, diskname, fsize, status from brel..mdfiles order by fname
go" | indent "    "
echo "  ambient..seeing_velcora (from the three seeing files):"
sql <<<"select start_date, interval, fwhm, airmass from ambient..seeing_velcora order by start_date desc
go" | indent "    "
note "start_date is stored negated, in seconds since 1980-01-01:" \
  "-$(($(date -u -d 2009-03-02T01:32:00 +%s) - $(date -u -d 1980-01-01 +%s))) is 2009-03-02T01:32:00"
note "fwhm and airmass are kept in hundredths"
INGEST_ROWS=$(count observations..vems_log "where task_name = 'Lumbrel-$NODE' and status = 'O'")
echo "  Lumbrel's rows in observations..vems_log: $INGEST_ROWS, every one 'O'"
PRODUCTS=$(count observations..data_products)
MDFILES=$(count brel..mdfiles)
SEEING=$(count ambient..seeing_velcora)
MISSING=
[ "$PRODUCTS" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - PRODUCTS)) of $NIGHT_FRAMES data_products rows; "
[ "$HEADERS_EQUAL" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - HEADERS_EQUAL)) of $NIGHT_FRAMES headers equal to their frame's; "
[ "$MDFILES" -ge "$NIGHT_FRAMES" ] || MISSING+="$((NIGHT_FRAMES - MDFILES)) of $NIGHT_FRAMES mdfiles rows; "
[ "$SEEING" -ge 3 ] || MISSING+="$((3 - SEEING)) of 3 seeing rows; "
road "ingestion:" "$PRODUCTS frames in data_products, $HEADERS_EQUAL headers in dp_headers equal to the frames', $MDFILES brel..mdfiles rows, $SEEING seeing rows, $INGEST_ROWS journal rows 'O'" "${MISSING%; }"
# The packer packs the service programme Lumbrel filed, from Lumbrel's data directory.
LUMBREL_PROG_ID=$SERVICE_PROG
LUMBREL_DATA_ROOT=$OA/lumbrel/data
LUMBREL_START=$NIGHT
export LUMBREL_PROG_ID LUMBREL_DATA_ROOT LUMBREL_START
