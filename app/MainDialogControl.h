// What the panels of the main screen do with the program's main dialog: switch it between its full-screen and its
// windowed form, minimise it, and end the program through the message loop's normal shutdown. The main dialog
// offers itself here while it exists; tests offer a fake.
//
// UI thread only.
#pragma once

namespace Velkor {

class MainDialogControl {
public:
    virtual ~MainDialogControl() = default;
    // Full screen (false) or a centred window of half the virtual screen with caption (true).
    virtual void SetWindowed(bool windowed) = 0;
    // Minimises the dialog's window.
    virtual void Minimize() = 0;
    // Asks the message loop to end the program; nothing is asked of the user.
    virtual void Quit() = 0;
};

// The main dialog while it exists, else null (then the title bar's window buttons do nothing).
MainDialogControl* CurrentMainDialog();
// Set by the main dialog when it is created, cleared when it is destroyed; not owned.
void SetCurrentMainDialog(MainDialogControl* dialog);

}  // namespace Velkor
