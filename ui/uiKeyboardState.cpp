/*
 * Keeps one shared pointer to the installed state and answers with a constant no-key state while
 * it is null.
 */
#include "ui/uiKeyboardState.h"

namespace Velkor {

namespace {

const FixedKeyboardState noKeyHeld;
const uiKeyboardState* installedState = nullptr;

}  // namespace

const uiKeyboardState& CurrentKeyboardState()
{
    return installedState != nullptr ? *installedState : noKeyHeld;
}

void SetKeyboardState(const uiKeyboardState* state)
{
    installedState = state;
}

}  // namespace Velkor
