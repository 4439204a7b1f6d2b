#include "tests/panels/route/LoopbackSender.h"

#include <utility>

#include "tests/support/net/TcpTestServer.h"

namespace Velkor::TestSupport {

LoopbackSender::LoopbackSender(std::string bytes)
    : server_(std::make_unique<TcpTestServer>([bytes = std::move(bytes)](TcpTestConnection& connection) {
          while (connection.Write(bytes)) {
          }
      }))
{
}

LoopbackSender::~LoopbackSender() = default;

uint16_t LoopbackSender::Port() const
{
    return server_->Port();
}

}  // namespace Velkor::TestSupport
