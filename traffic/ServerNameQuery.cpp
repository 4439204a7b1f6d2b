/*
 * Keeps the installed query in one atomic pointer, so installing and reading it need no lock.
 */
#include "traffic/ServerNameQuery.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<ServerNameQuery*> g_query{nullptr};

}  // namespace

void SetServerNameQuery(ServerNameQuery* query)
{
    g_query.store(query);
}

ServerNameQuery* InstalledServerNameQuery()
{
    return g_query.load();
}

}  // namespace Velkor
