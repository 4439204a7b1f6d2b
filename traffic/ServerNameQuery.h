// The AIS server's ship-name search as the target search sees it: the search hands its query to the server client
// and later reads back what the server answered. The server client installs itself here when the application core
// creates it; without one the search is local only.
//
// Both operations take the client's own mutex and nothing else, so they may be called with no other lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

struct NameHit {
    uint32_t mmsi = 0;
    std::string name;
};

class ServerNameQuery {
public:
    virtual ~ServerNameQuery() = default;
    // Makes this the pending query, sent with the client's next poll (replacing one not yet sent).
    virtual void SetPendingQuery(uint8_t kind, std::string_view text, int32_t limit) = 0;
    // When the query sent last has this kind and exactly this text, appends the hits its answer brought so far and
    // returns true; otherwise false, adding nothing.
    virtual bool CopyResults(uint8_t kind, std::string_view text, std::vector<NameHit>& out) = 0;
};

// Installs the query (not owned; it must outlive its use); nullptr removes it.
void SetServerNameQuery(ServerNameQuery* query);
// The installed query, or null.
ServerNameQuery* InstalledServerNameQuery();

}  // namespace Velkor
