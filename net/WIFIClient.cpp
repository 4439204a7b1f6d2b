/*
 * Cuts received bytes into sentences with a framer and passes them to the given sink or, without
 * one, to DispatchSentence with this client's own writer.
 */
#include "net/WIFIClient.h"

#include <utility>

#include "traffic/SentenceDispatch.h"

namespace Velkor {

WIFIClient::WIFIClient(SentenceFramer::Sink sink)
    : framer_(sink ? std::move(sink) : SentenceFramer::Sink([this](std::string_view sentence) {
          DispatchSentence(sentence, writer_.Writer());
      }))
{
    SetIdleTimeout(kIdleSeconds, false);
}

bool WIFIClient::BeforeConnect(const std::string& host)
{
    // Drops a sentence left half received, so it cannot join the new connection's first bytes.
    framer_.Clear();
    writer_.TakeUp();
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
