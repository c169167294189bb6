# ./dev demo, the second half of the media road (sourced by run-demo.sh after
# brel/Varnock/demo/media-stage.sh, with step, sql, MEDIA, MEDIA_REQUEST and
# BUILD_DIR set): Tesbrin prepares each queued unit in a booked media data stage
# directory with the stand-in preparation script in a terminal on a virtual display;
# the writing of the volume, outside the system, is played by setting the unit 'W';
# Hustrel then cleans the unit up, and the last unit closes the user request.
TESBRIN=$BUILD_DIR/brel/Tesbrin/Tesbrin
HUSTREL=$BUILD_DIR/brel/Hustrel/Hustrel
MEDIA_PREP=$BUILD_DIR/platform/mediaPrepScript/mediaPrep.sh

step "media: Tesbrin prepares each unit in a terminal, the unit is written, Hustrel cleans it up"
# The request may be the packer's: its own media type gets the script and a writer.
MEDIA_TYPE=$(sql <<EOF2 | tr -d '[:space:]'
select media_type from brel..media where media_request_id = $MEDIA_REQUEST
go
EOF2
)
printf 'script %s %s none\n' "$MEDIA_TYPE" "$MEDIA_PREP" >>"$MEDIA/etc/libWemble"
mkdir -p "$MEDIA/stages/MDS1"
sql <<EOF2 >/dev/null
insert into brel..devices (device_name, media_type) values ('demo-writer', '$MEDIA_TYPE')
go
EOF2
media_states() {  # unit
  local unit request
  unit=$(sql <<EOF2 | tr -d '[:space:]'
select status from brel..media_units where media_request_id = $MEDIA_REQUEST and media_unit_name = '$1'
go
EOF2
  )
  request=$(sql <<EOF2 | tr -d '[:space:]'
select status from brel..media where media_request_id = $MEDIA_REQUEST
go
EOF2
  )
  echo "    unit $1 '$unit', request $MEDIA_REQUEST '$request'"
}
MEDIA_UNITS=$(sql <<EOF2
select media_unit_name from brel..media_units where media_request_id = $MEDIA_REQUEST and status = 'Q' order by media_unit_name
go
EOF2
)
cd "$MEDIA"
for unit in $MEDIA_UNITS; do
  echo "  unit $unit:"
  HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc xvfb-run -a "$TESBRIN" -i "$MEDIA_REQUEST" -n "$unit" -d MDS1 |
    sed 's/^/    Tesbrin: /'
  media_states "$unit"
  echo "    the image: $(cd "$MEDIA/stages/MDS1" && ls -- *.tar) ($(tar -tf "$MEDIA/stages/MDS1/$unit.tar" | grep -vc '/$') files)"
  # The volume is written outside the system.
  sql <<EOF2 >/dev/null
update brel..media_units set status = 'W', copies_written = 1 where media_request_id = $MEDIA_REQUEST and media_unit_name = '$unit'
go
EOF2
  echo "    written:"
  media_states "$unit"
  HOME=$MEDIA/home GC_CONFIG_PATH=$MEDIA/etc "$HUSTREL" -i "$MEDIA_REQUEST" -n "$unit" |
    sed 's/^/    Hustrel: /'
  media_states "$unit"
done
cd - >/dev/null
echo "  files of request $MEDIA_REQUEST by status: $(sql <<EOF2 | tr '\t\n' ' ;'
select status, count(*) from brel..media_files where media_request_id = $MEDIA_REQUEST group by status
go
EOF2
)"
echo "  its stage directory: $(ls -d "$MEDIA/user/$MEDIA_REQUEST."* 2>/dev/null || echo removed)"
