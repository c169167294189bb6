# ./dev demo, quality control (sourced by run-demo.sh after the data client): Hask
# computes the night's level-0 quality-control values from the header files dravel
# downloaded, with the seeing rows Lumbrel ingested from the night's seeing files.
# Seeded here, as no road of the system writes them: the blocks' constraint sets and the
# night log's rows.
HASK=$BUILD_DIR/hask/Hask
[ -x "$HASK" ] || fail "$HASK is missing; build first (./dev build)"
HASK_DIR=$WORK/hask
HEADERS=$DRAVEL_WORK/hdr/$NIGHT

step "quality control: Hask on dravel's header files of the night, against the blocks' constraints"
mkdir -p "$HASK_DIR/home"
sql <<SQL >/dev/null
insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, moon_distance, strehl_ratio) values (30, 0.8, 'CLEAR', 1.2, 0.5, 108000000, 0.3)
insert into obrep2..obs_blocks (ob_id, cs_id) values (300, 30)
insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, moon_distance, strehl_ratio) values (31, 0.6, 'PHOTOMETRIC', 1.4, 0.2, 36000000, 0.4)
insert into obrep2..obs_blocks (ob_id, cs_id) values (301, 31)
insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, moon_distance, strehl_ratio) values (32, 1.0, 'THIN', 1.5, 1.0, 36000000, 0.2)
insert into obrep2..obs_blocks (ob_id, cs_id) values (302, 32)
insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) values ('R300', '300', 'CLEAR', 0)
insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) values ('R301', '301', 'THIN', 2)
insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) values ('R302', '302', 'THIN', 1)
go
SQL
echo "  seeded: constraint sets of blocks 300, 301, 302 and their night-log rows; the seeing is Lumbrel's"
# The credentials file: three aliases, the password enciphered, owner-only.
( umask 077
  cat >"$HASK_DIR/home/.dbrc" <<DBRC
DEMOSRV obrep2 demo $CIPHERED OBREP
DEMOSRV ambient demo $CIPHERED AMBIREP
DEMOSRV nightlog demo $CIPHERED ARSYSTEM
DBRC
)
cp "$ROOT/hask/params/qc0.list" "$HASK_DIR/qc0.list"
HOME=$HASK_DIR/home ZEL_QCM_CONF=$HASK_DIR/qc0.list "$HASK" -d "$HEADERS" -e -o "$HASK_DIR/hask.report" \
  -l "$HASK_DIR/hask.log" -b 1 >"$HASK_DIR/hask.out" 2>&1 || true
echo "  Hask -d hdr/$NIGHT: its report (each value: constraint, measured, tag):"
sed 's/^/    /' "$HASK_DIR/hask.report" 2>/dev/null || true
note "V: the constraint is met, A: it is not; N/A: no value (the moon is below the horizon)"
note "Strehl is shown in percent, the seeing as the mean of the rows within the exposure"
echo "  its log: $(grep -c '' "$HASK_DIR/hask.log" 2>/dev/null || echo 0) lines; its ERROR lines and its last line:"
log_lines "$HASK_DIR/hask.log" " ERROR " | sed "s|$WORK/||g" | indent
tail -n 1 "$HASK_DIR/hask.log" | sed -E 's/^[0-9-]+ ([0-9:]+)\.([0-9]{3})[0-9]* ([A-Z]+) *\[ [0-9]+ \] /    \1.\2 \3 /'
note "expected: the night's bias is no science frame; Hask says so, rates the others and ends 'failed'"
SCIENCE=$(grep -c "^$INSTRUMENT.*SCIENCE" "$DRAVEL_LIST" 2>/dev/null || true)
RATED=$(grep -c "^$INSTRUMENT.*\.hdr *|" "$HASK_DIR/hask.report" 2>/dev/null || true)
WITH_SEEING=$(grep "^$INSTRUMENT" "$HASK_DIR/hask.report" 2>/dev/null | awk -F'|' '$6 !~ /N\/A/' | grep -c '' || true)
MISSING=
[ "$RATED" -eq "$SCIENCE" ] && [ "$RATED" -gt 0 ] || MISSING+="$((SCIENCE - RATED)) of $SCIENCE science frames rated; "
[ "$WITH_SEEING" -eq "$RATED" ] || MISSING+="$((RATED - WITH_SEEING)) frames without a seeing value; "
road "quality control:" "$SCIENCE science frames among dravel's headers, $RATED rated by Hask ($WITH_SEEING with the night's seeing), $(grep -o ' A ' "$HASK_DIR/hask.report" 2>/dev/null | grep -c '' || true) constraints not met" "${MISSING%; }"
