#!/bin/sh
# The run's last test: removes the temporary directories listed by test processes that
# have ended (killed at a time-out, or ended without exit()); a line whose process still
# runs (another run in this build directory) is kept.
list=${1:?usage: removeTempDirs.sh LIST}.$(id -u)
[ -f "$list" ] || exit 0
exec 9>>"$list"
flock 9
kept=$(while read -r pid start path; do
  if [ -r "/proc/$pid/stat" ] &&
    [ "$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f20)" = "$start" ]; then
    printf '%s %s %s\n' "$pid" "$start" "$path"
    continue
  fi
  case "$path" in /tmp/*/* | */..* | *[!A-Za-z0-9_./-]*) continue ;; /tmp/?*) ;; *) continue ;; esac
  if [ -d "$path" ] && [ ! -L "$path" ] && [ -O "$path" ]; then
    echo "removing $path, left by process $pid" >&2
    chmod -R u+rwx "$path" 2>/dev/null
    rm -rf -- "$path"
  fi
done <"$list")
if [ -n "$kept" ]; then printf '%s\n' "$kept" >"$list"; else : >"$list"; fi
