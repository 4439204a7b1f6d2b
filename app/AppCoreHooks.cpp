/*
 * Holds one process-wide hook set, built on first use.
 */
#include "app/AppCoreHooks.h"

#include <utility>

namespace Velkor {

namespace {

AppCoreHooks& Hooks()
{
    static AppCoreHooks hooks;
    return hooks;
}

}  // namespace

void SetAppCoreHooks(AppCoreHooks hooks)
{
    // Nothing is merged: hooks empty in the argument become empty here.
    Hooks() = std::move(hooks);
}

const AppCoreHooks& CurrentAppCoreHooks()
{
    return Hooks();
}

}  // namespace Velkor
