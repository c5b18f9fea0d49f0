#pragma once
// Keys, mouse and window look-ups on the test's X server, from inside the test
// process (Xlib and the XTest extension), as a player's keyboard and mouse
// would give them.
//
// The program's windows come and go while it runs: SDL makes its windows anew
// at the first OpenGL mode set and at each change of the video mode. A request
// about a window that has just gone fails with an X error; the handler only
// counts it, so a look-up that meets one reads as "not found yet" and is tried
// again, instead of ending the test process as Xlib's default handler would.
// A frame the program draws reaches the screen as drawing the X server
// reports (the DAMAGE extension): the one sign of a frame that needs no key.
// Xlib's own header stays in the source: its macros (None, Status, Bool, ...)
// would clash with the game's headers.
#include <string>

struct _XDisplay;

namespace vwtest {

class XDriver {
public:
    using WindowId = unsigned long;  // an X window; 0 for none

    XDriver() = default;
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;
    ~XDriver();

    // Connects to the display named in DISPLAY; false when it cannot, or when
    // the server lacks XTest or DAMAGE.
    bool open();
    void close();

    // The window whose name is `name` (or begins with it when `prefix`), or 0.
    // A window that goes during the search is passed by.
    WindowId findWindow(const std::string& name, bool prefix = false);
    // Gives `window` the keyboard and puts the pointer inside it, near its
    // top left corner; false when the window went meanwhile.
    bool focus(WindowId window);
    // The pointer to pixel (x, y) of `window`; false when the window went.
    bool moveTo(WindowId window, int x, int y);
    // A key by its X name ("Return", "Escape", "Up", "space", "a", "F8"), down
    // or up; false for a name the keyboard map lacks.
    bool key(const std::string& name, bool down);
    // Mouse button 1-5 down or up where the pointer is.
    bool button(int number, bool down);
    // Waits until the screen has been drawn on `times` times, one after the
    // other, from now on; false when that took longer than `seconds`.
    bool waitForDrawing(int times, double seconds);

private:
    _XDisplay* display = nullptr;
    unsigned long damage = 0;  // the root window's, so that windows made anew change nothing
    int damageEvent = 0;       // the first event number of DAMAGE

    // Drops the events read so far; true when a drawing was among them.
    bool dropEvents();

    std::string nameOf(WindowId window);
    WindowId search(WindowId window, const std::string& name, bool prefix, int depth);
};

}  // namespace vwtest
