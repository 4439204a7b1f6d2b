// Whether Ctrl and Shift are held at this moment, for handlers that read the keyboard when a tap arrives (the
// selection of desktop-like lists). The window layer installs the state it keeps from its key events; until then,
// and in tests that install nothing, no key is held.
//
// UI thread only.
#pragma once

namespace Velkor {

class uiKeyboardState {
public:
    virtual ~uiKeyboardState() = default;
    virtual bool IsControlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
};

// A state set by hand: scripted input and tests.
class FixedKeyboardState : public uiKeyboardState {
public:
    explicit FixedKeyboardState(bool controlDown = false, bool shiftDown = false)
        : control(controlDown), shift(shiftDown)
    {
    }
    bool IsControlDown() const override { return control; }
    bool IsShiftDown() const override { return shift; }

    bool control;
    bool shift;
};

// The state in use: no key held unless another was installed.
const uiKeyboardState& CurrentKeyboardState();
// Installs a state (not owned; it must outlive its use); null restores the one that holds no key.
void SetKeyboardState(const uiKeyboardState* state);

// Installs a state for the lifetime of the guard.
class ScopedKeyboardState {
public:
    explicit ScopedKeyboardState(const uiKeyboardState& state) { SetKeyboardState(&state); }
    ~ScopedKeyboardState() { SetKeyboardState(nullptr); }
    ScopedKeyboardState(const ScopedKeyboardState&) = delete;
    ScopedKeyboardState& operator=(const ScopedKeyboardState&) = delete;
};

}  // namespace Velkor
