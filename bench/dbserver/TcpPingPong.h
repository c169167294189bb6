// The floor for a round trip: a bare TCP ping-pong over loopback with messages the
// size of a `select 1` request and its reply, one thread per connection on each side;
// and for a login, bare connections with as many round trips.
#pragma once

#include <cstddef>

// Round trips per second over `connections` connections at once (aggregate), each
// making `roundTrips` of them. Throws std::runtime_error on a socket failure.
double tcpPingPongRate(int connections, int roundTrips, size_t requestBytes, size_t replyBytes);

// Connections per second made one after another, each with `roundTrips` of the same
// ping-pongs and closed, the accepting side starting a thread for each.
double tcpConnectRate(int connects, int roundTrips, size_t requestBytes, size_t replyBytes);
