// The X Window System's headers for every source that talks to an X server: Xlib, its utilities and atoms, the key
// symbols, the test and shared-memory extensions, and SDL's window-system header where SDL's headers are on the
// include path (the platform folder and its tests; no other folder sees SDL, platform/VideoSystem.h). Sources include
// this header instead of any of them (a check of the tests, cmake/CheckWindowSystemIncludes.cmake, says so), so that
// their includes may stand in any order and a source may share a unity batch with others.
//
// Xlib names plain words as macros (None, True, False, Bool, Status, Success, Always ...), which would replace the
// same words wherever they come after it: an enumerator (PlatformEventKind::None), a member function
// (HttpTestResponse::Status), GoogleTest's own names (testing::internal::None, testing::Bool), and so on in every
// header included later and in the sources after it in a unity batch. Here those macros are undone, and each comes
// back as a constant or type of the same name and value in the global namespace, so that X code reads as Xlib's
// manual, while a name of a namespace, class or enumeration hides it as it hides any global name. Xlib's other
// macros are its own vocabulary (KeyPressMask, ZPixmap, XA_..., XK_...) and stay.
#pragma once

#if __has_include(<SDL_syswm.h>)
#include <SDL_syswm.h>
#endif
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The macros' values, read before the macros are undone.
#define HELMWARD_X_VALUE(type, name)          \
    namespace XMacroValues {                  \
    inline constexpr type name##Value = name; \
    }
namespace XMacroValues {
using BoolType = Bool;
using StatusType = Status;
}  // namespace XMacroValues
HELMWARD_X_VALUE(XID, None)
HELMWARD_X_VALUE(int, True)
HELMWARD_X_VALUE(int, False)
HELMWARD_X_VALUE(int, Success)
HELMWARD_X_VALUE(Time, CurrentTime)
HELMWARD_X_VALUE(int, Expose)
HELMWARD_X_VALUE(int, Always)
HELMWARD_X_VALUE(int, WhenMapped)
HELMWARD_X_VALUE(int, NotUseful)
HELMWARD_X_VALUE(int, Above)
HELMWARD_X_VALUE(int, Below)
HELMWARD_X_VALUE(int, TopIf)
HELMWARD_X_VALUE(int, BottomIf)
HELMWARD_X_VALUE(int, Opposite)
HELMWARD_X_VALUE(int, Complex)
HELMWARD_X_VALUE(int, Nonconvex)
HELMWARD_X_VALUE(int, Convex)
HELMWARD_X_VALUE(int, Relative)
HELMWARD_X_VALUE(int, Absolute)
HELMWARD_X_VALUE(int, COUNT)
HELMWARD_X_VALUE(int, CREATE)
HELMWARD_X_VALUE(const char*, INAME)
#undef HELMWARD_X_VALUE

#undef Bool
#undef Status
#undef None
#undef True
#undef False
#undef Success
#undef CurrentTime
#undef Expose
#undef Always
#undef WhenMapped
#undef NotUseful
#undef Above
#undef Below
#undef TopIf
#undef BottomIf
#undef Opposite
#undef Complex
#undef Nonconvex
#undef Convex
#undef Relative
#undef Absolute
#undef COUNT
#undef CREATE
#undef INAME

// Xlib's truth value and status result (both int).
using Bool = XMacroValues::BoolType;
using Status = XMacroValues::StatusType;
// The null resource or atom; truth values; the status of success; the time "now" of a request.
inline constexpr XID None = XMacroValues::NoneValue;
inline constexpr Bool True = XMacroValues::TrueValue;
inline constexpr Bool False = XMacroValues::FalseValue;
inline constexpr int Success = XMacroValues::SuccessValue;
inline constexpr Time CurrentTime = XMacroValues::CurrentTimeValue;
// The exposure event's type.
inline constexpr int Expose = XMacroValues::ExposeValue;
// Backing store.
inline constexpr int Always = XMacroValues::AlwaysValue;
inline constexpr int WhenMapped = XMacroValues::WhenMappedValue;
inline constexpr int NotUseful = XMacroValues::NotUsefulValue;
// Stacking modes.
inline constexpr int Above = XMacroValues::AboveValue;
inline constexpr int Below = XMacroValues::BelowValue;
inline constexpr int TopIf = XMacroValues::TopIfValue;
inline constexpr int BottomIf = XMacroValues::BottomIfValue;
inline constexpr int Opposite = XMacroValues::OppositeValue;
// Polygon shapes.
inline constexpr int Complex = XMacroValues::ComplexValue;
inline constexpr int Nonconvex = XMacroValues::NonconvexValue;
inline constexpr int Convex = XMacroValues::ConvexValue;
// The input extension's (through the test extension): valuator modes, property modes and its name.
inline constexpr int Relative = XMacroValues::RelativeValue;
inline constexpr int Absolute = XMacroValues::AbsoluteValue;
inline constexpr int COUNT = XMacroValues::COUNTValue;
inline constexpr int CREATE = XMacroValues::CREATEValue;
inline constexpr const char* INAME = XMacroValues::INAMEValue;
