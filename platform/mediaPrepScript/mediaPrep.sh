#!/bin/sh
# Stand-in of a media type's preparation script, started in a terminal without a
# shell in between:
#   mediaPrep.sh <unit> <config file> <script log> <work dir> <link dir> <terminal log>
# It makes a tar image of the link directory in the work directory and writes the
# summary lines, each beginning with its own file name, to the script log.
# Test controls (environment): MEDIA_PREP_ERRORS=<n> reports errors,
# MEDIA_PREP_OMIT=<word> leaves that summary line out, MEDIA_PREP_EXIT=<n> ends with
# that status (also written to MEDIA_PREP_STATUS_FILE when set), MEDIA_PREP_HOLD=<file>
# writes "<pid> <parent pid>" there and waits until killed.
if [ $# -ne 6 ]; then
  echo "usage: $0 unit config scriptlog workdir linkdir terminallog" >&2
  exit 2
fi
unit=$1 log=$3 work=$4 links=$5 terminal=$6
me=$(basename "$0")
status=${MEDIA_PREP_EXIT:-0}
errors=${MEDIA_PREP_ERRORS:-0}

{
  echo "preparing unit $unit from $links"
  if tar -cf "$work/$unit.tar" -C "$links" . 2>&1; then images=1; else images=0; errors=$((errors + 1)); fi
  found=$(find "$links" -type f | wc -l)
  prepared=$(tar -tf "$work/$unit.tar" 2>/dev/null | grep -vc '/$')
  echo "image $work/$unit.tar holds $prepared files"
} > "$terminal" 2>&1

line() {
  [ "${MEDIA_PREP_OMIT:-}" = "$1" ] || echo "$2"
}
{
  echo "Preparation of $unit"
  line errors "$me: summary: count of errors $errors"
  line images "$me: summary: count of images $images"
  line prepared "$me: summary: number of files prepared $prepared"
  line found "$me: summary: number of files found $found"
} > "$log"

if [ -n "${MEDIA_PREP_HOLD:-}" ]; then
  echo "$$ $PPID" > "$MEDIA_PREP_HOLD.tmp" && mv "$MEDIA_PREP_HOLD.tmp" "$MEDIA_PREP_HOLD"
  while :; do sleep 1; done
fi
[ -n "${MEDIA_PREP_STATUS_FILE:-}" ] && echo "$status" > "$MEDIA_PREP_STATUS_FILE"
exit "$status"
