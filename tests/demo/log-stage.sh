# ./dev demo, the log stage (sourced by run-demo.sh while dbserver runs): zelmsg sends
# three of the night's messages to a private system logger (rsyslog), which writes them
# into a FIFO; zellogd files them in logdb..recent_message. The Info message is not filed.
ZELLOGD=$BUILD_DIR/log/logdb/zellogd
ZELMSG=$BUILD_DIR/log/logSimple/zelmsg
RSYSLOGD=/usr/sbin/rsyslogd

step "log messages: zelmsg -> rsyslog -> FIFO -> zellogd -> logdb..recent_message"
SYSLOG=$WORK/syslog
mkdir -p "$SYSLOG"
mkfifo -m 600 "$SYSLOG/fifo"
cat >"$SYSLOG/rsyslog.conf" <<EOF2
global(workDirectory="$SYSLOG")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$SYSLOG/log.sock")
template(name="raw" type="string" string="%rawmsg%\n")
*.* action(type="ompipe" Pipe="$SYSLOG/fifo" template="raw")
EOF2
# The password comes on standard input, so it never shows in the process list.
printf '%s\n' "$PASSWORD" | "$ZELLOGD" -server DEMOSRV -user zellog -password - -db logdb \
  -msgfifo "$SYSLOG/fifo" -syslogCommand "$RSYSLOGD -f $SYSLOG/rsyslog.conf -i $SYSLOG/rsyslog.pid" \
  -verbose 1 >"$WORK/zellogd.out" 2>&1 &
ZELLOGD_PID=$!
started "$ZELLOGD_PID"
wait_for 30 grep -q "connection established" "$WORK/zellogd.out" ||
  { cat "$WORK/zellogd.out" >&2; fail "zellogd did not connect"; }
wait_for 30 test -S "$SYSLOG/log.sock" || fail "rsyslogd did not start"
export ZELLOG_SYSLOG_SOCKET=$SYSLOG/log.sock
echo "  zelmsg sends three messages (it echoes each):"
{
  "$ZELMSG" -host demo -component tarvex -label scheduler -priority Warning -msg "staging area above 90% full"
  "$ZELMSG" -host demo -component muToFcAgent -label copy -priority Error -msg "retrieval of frame '${ID[3]}' took 3 attempts"
  "$ZELMSG" -host demo -component zelmsg -label demo -priority Info -msg "night $NIGHT closed: an Info message is not filed"
} | indent "    "
unset ZELLOG_SYSLOG_SOCKET
rows() { sql <<<"select count(*) from logdb..recent_message
go" | tr -dc '0-9'; }
messages_filed() { [ "$(rows)" = 2 ]; }
wait_for 30 messages_filed || true
echo "  logdb..recent_message:"
sql <<<"select priorid, priorstr, wsid, compid, labelid, logmsg from logdb..recent_message order by priorid
go" | indent "    "
note "the Error message is a sample sent by the demo, not a fault of the night"
FILED=$(rows)
stop "$ZELLOGD_PID"
ZELLOGD_PID=
[ -s "$SYSLOG/rsyslog.pid" ] && kill "$(cat "$SYSLOG/rsyslog.pid")" 2>/dev/null || true
echo "  zellogd stopped (its worker ends with it); its output: $WORK/zellogd.out"
if [ "$FILED" = 2 ]; then
  road "log messages:" "3 messages sent by zelmsg, the 2 above Info filed in logdb..recent_message"
else
  road "log messages:" "3 messages sent by zelmsg, ${FILED:-0} filed" "$((2 - ${FILED:-0})) of the 2 messages above Info"
fi
