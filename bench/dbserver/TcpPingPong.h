// The floor for a round trip: a bare TCP ping-pong over loopback with messages the
// size of a `select 1` request and its reply, one thread per connection on each side.
#pragma once

#include <cstddef>

// Round trips per second over `connections` connections at once (aggregate), each
// making `roundTrips` of them. Throws std::runtime_error on a socket failure.
double tcpPingPongRate(int connections, int roundTrips, size_t requestBytes, size_t replyBytes);
