#!/usr/bin/env bash
# ./dev demo: a fresh dbserver on a free loopback port and a short scripted session
# through FreeTDS's bsqldb (create, insert, select, a failing statement).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
DBSERVER=$BUILD_DIR/platform/dbserver/dbserver
[ -x "$DBSERVER" ] || { echo "demo: $DBSERVER is missing; build first (./dev build)" >&2; exit 1; }
command -v bsqldb >/dev/null || { echo "demo: bsqldb missing (Debian package freetds-bin)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/dbserver-demo.XXXXXX)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID"
    wait "$SERVER_PID" || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "dbserver init: a fresh data directory with the schema of db/"
"$DBSERVER" init --data "$WORK/data"

step "dbserver add-login: a login with a random password (read from stdin, stored hashed)"
PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$PASSWORD" | "$DBSERVER" add-login --logins "$WORK/logins" demo master

step "dbserver serve on a free loopback port"
"$DBSERVER" serve --data "$WORK/data" --logins "$WORK/logins" --port 0 --port-file "$WORK/port" \
  --name DEMOSRV >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 1000); do
  [ -s "$WORK/port" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log" >&2; exit 1; }
  sleep 0.01
done
[ -s "$WORK/port" ] || { echo "demo: dbserver did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
PORT=$(cat "$WORK/port")
cat "$WORK/server.log"

mkdir -p "$WORK/etc"
cat >"$WORK/etc/freetds.conf" <<EOF
[global]
	tds version = 5.0
	client charset = UTF-8
[DEMOSRV]
	host = 127.0.0.1
	port = $PORT
	tds version = 5.0
EOF
# FreeTDS reads $FREETDSCONF, or else $FREETDS/etc/freetds.conf.
export FREETDS=$WORK FREETDSCONF=$WORK/etc/freetds.conf

cat >"$WORK/session.sql" <<'EOF'
create table demo_frames (frame_id int, name varchar(40), taken datetime, exposure float null)
go
insert demo_frames values (1, 'FORS.2009-03-02T00:00:05.007', '2009-03-02 00:00:05.007', 30.0)
insert demo_frames values (2, 'FORS.2009-03-02T00:10:00.000', '2009-03-02 00:10:00', 120.5)
insert demo_frames (frame_id, name, taken) values (3, 'UVES.2009-03-02T01:00:00.000', getdate())
go
select frame_id, name, taken, exposure from demo_frames order by frame_id
go
select count(*) from demo_frames where exposure > 60
go
select * from no_such_table
go
EOF

step "the session script"
cat "$WORK/session.sql"

step "bsqldb runs it (the last statement fails on purpose)"
# The password on the command line is the demo's throwaway one; bsqldb has no
# other way to take it.
set +e
# Line-buffered so that rows and messages show in the order they arrive.
stdbuf -oL bsqldb -S DEMOSRV -U demo -P "$PASSWORD" -i "$WORK/session.sql" 2>&1
STATUS=$?
set -e
echo "(bsqldb exit status $STATUS: non-zero because of the failing statement)"

step "stopping dbserver"
kill -TERM "$SERVER_PID"
wait "$SERVER_PID" || true
SERVER_PID=
cat "$WORK/server.log" | tail -1
