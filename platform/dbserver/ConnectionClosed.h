// Thrown by the packet layer when the peer went away or the stream is unusable;
// the session then ends without a reply.
#pragma once

#include <stdexcept>
#include <string>

namespace dbs::tds {

class ConnectionClosed : public std::runtime_error {
 public:
  explicit ConnectionClosed(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace dbs::tds
