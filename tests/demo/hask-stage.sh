# ./dev demo, the quality-control stage (sourced by run-demo.sh while dbserver runs):
# the header files of two science frames of the night, the observing constraints,
# seeing and night-log rows of their blocks, and Hask's report on that directory.
HASK=$BUILD_DIR/hask/Hask
DEMO_CIPHER=$BUILD_DIR/tests/demo/demoCipher

step "quality control: Hask on the night's header files, against the blocks' constraints"
HEADERS=$WORK/headers/2009-03-02
mkdir -p "$HEADERS" "$WORK/home"
card() { printf '%-80.80s' "$1"; }
# A header as the data client writes it: 80-character cards, no line ends, END.
header() {  # file dpid block mjd airmass-start airmass-end strehl
  {
    card "SIMPLE  =                    T / conforms to FITS standard"
    card "BITPIX  =                    8"
    card "NAXIS   =                    0"
    card "MJD-OBS =           $4 / start of exposure"
    card "EXPTIME =                600.0"
    card "RA      =             150.0000"
    card "DEC     =             -30.0000"
    card "HIERARCH ZEB DPR CATG = 'SCIENCE '"
    card "HIERARCH ZEB OBS ID = $3"
    card "HIERARCH ZEB TEL AIRM START = $5"
    card "HIERARCH ZEB TEL AIRM END = $6"
    card "HIERARCH ZEB AOS STREHL = $7"
    card "END"
  } >"$1"
}
header "$HEADERS/HAWK.2009-03-02T02:30:00.500.hdr" HAWK 300 54892.10417 1.10 1.16 0.42
header "$HEADERS/NACO.2009-03-02T03:00:00.000.hdr" NACO 301 54892.12500 1.62 1.70 0.12
ls "$HEADERS" | sed 's/^/  /'

# Seeing rows are stored as negated seconds since 1980-01-01 (MJD 44239).
seeing_row() {  # mjd offset fwhm(hundredths of an arcsecond)
  awk -v m="$1" -v o="$2" -v f="$3" 'BEGIN {
    printf "insert into ambient..seeing_velcora (start_date, interval, fwhm) values (%d, 60, %d)\n",
      -(int((m - 44239) * 86400 + 0.5) + o), f }'
}
sql <<EOF2 >/dev/null
insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, moon_distance, strehl_ratio) values (30, 0.8, 'CLEAR', 1.2, 0.5, 108000000, 0.3)
insert into obrep2..obs_blocks (ob_id, cs_id) values (300, 30)
insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, moon_distance, strehl_ratio) values (31, 0.6, 'PHOTOMETRIC', 1.4, 0.2, 36000000, 0.4)
insert into obrep2..obs_blocks (ob_id, cs_id) values (301, 31)
$(seeing_row 54892.10417 60 74)
$(seeing_row 54892.10417 300 78)
$(seeing_row 54892.12500 60 95)
$(seeing_row 54892.12500 300 101)
insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) values ('R300', '300', 'CLEAR', 0)
insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) values ('R301', '301', 'THIN', 2)
go
EOF2
echo "  blocks 300 and 301: constraint sets, seeing rows and night-log rows seeded"

# The credentials file: three aliases, the password enciphered, owner-only.
CIPHERED=$(printf '%s\n' "$PASSWORD" | "$DEMO_CIPHER")
DEMO_UMASK=$(umask)
umask 077
cat >"$WORK/home/.dbrc" <<EOF2
DEMOSRV obrep2 demo $CIPHERED OBREP
DEMOSRV ambient demo $CIPHERED AMBIREP
DEMOSRV nightlog demo $CIPHERED ARSYSTEM
EOF2
umask "$DEMO_UMASK"
cp "$ROOT/hask/params/qc0.list" "$WORK/qc0.list"
HOME=$WORK/home ZEL_QCM_CONF=$WORK/qc0.list "$HASK" -d "$HEADERS" -e -o "$WORK/hask.report" \
  -l "$WORK/hask.log" -b 1
echo "  Hask's report ($WORK/hask.report):"
sed 's/^/  /' "$WORK/hask.report"
echo "  its log: $(grep -c '' "$WORK/hask.log") lines, ending with:"
log_lines "$WORK/hask.log" "Getting report" "Report generation" | tail -2
