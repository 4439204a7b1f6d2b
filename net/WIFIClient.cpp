#include "net/WIFIClient.h"

#include <utility>

namespace Velkor {

WIFIClient::WIFIClient(SentenceFramer::Sink sink) : framer_(std::move(sink))
{
    SetIdleTimeout(kIdleSeconds, false);
}

bool WIFIClient::BeforeConnect(const std::string& host)
{
    framer_.Clear();
    return true;
}

void WIFIClient::OnData(const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    framer_.Append(bytes, static_cast<size_t>(length));
}

}  // namespace Velkor
