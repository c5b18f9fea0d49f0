/*
 * Drives an X server from the test process: it finds windows by name, fakes keyboard and pointer
 * input through XTest, and detects drawing through DAMAGE reports on the root window. One
 * connection, made by open() and dropped by close(), serves every request, and the public calls
 * return false or None without it. X errors are only counted, so a method compares the count
 * before and after its requests to learn whether the window had gone.
 */
#include "x_driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace vwtest {

namespace {

std::atomic<unsigned long> errorCount{0};

// Xlib keeps one error handler for the whole process, so the count covers all connections, and
// only a change in it means anything.
int countError(Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}

}  // namespace

XDriver::~XDriver() { close(); }

bool XDriver::open() {
    close();
    XSetErrorHandler(&countError);
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    int damageError = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor) ||
        !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        close();
        return false;
    }
    // With this report level an event comes only when the damage region turns from empty to
    // non-empty, so the region must be cleared before another drawing can be reported.
    damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    return true;
}

void XDriver::close() {
    // Closing the connection also frees the damage object on the server. Resetting the fields lets
    // close() run again, as it does from open() and the destructor.
    if (display) XCloseDisplay(display);
    display = nullptr;
    damage = 0;
}

bool XDriver::dropEvents() {
    bool drawn = false;
    // XPending flushes requests and reads what has arrived without blocking, so XNextEvent never
    // waits here.
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == damageEvent + XDamageNotify) drawn = true;
    }
    return drawn;
}

bool XDriver::waitForDrawing(int times, double seconds) {
    if (!display) return false;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    // The count advances only on a round that saw a drawing; a quiet round clears the region and
    // tries again until the deadline.
    for (int i = 0; i < times;) {
        // Cleared, so that the next drawing reports anew. A report read up to
        // the round trip may be of a drawing before the clearing, so it is
        // dropped; one after it is new. A drawing between the clearing and the
        // round trip reports no more: cleared again after a short wait.
        XDamageSubtract(display, damage, None, None);
        XSync(display, False);
        dropEvents();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // Waits 100 ms at most: with 250 ms left it waits up to 100, with 40 left up to 40.
        poll(&p, 1, (int)std::min<long long>(left.count(), 100));
        if (dropEvents()) ++i;
    }
    return true;
}

XDriver::WindowId XDriver::findWindow(const std::string& name, bool prefix) {
    if (!display) return None;
    return search(DefaultRootWindow(display), name, prefix, 0);
}

bool XDriver::focus(WindowId window) {
    if (!display) return false;
    const unsigned long before = errorCount;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // XSetInputFocus has no reply, so the round trip is needed for its error to be counted before
    // the comparison.
    XSync(display, False);
    return errorCount == before && moveTo(window, 10, 10);
}

bool XDriver::moveTo(WindowId window, int x, int y) {
    if (!display) return false;
    int rootX = 0, rootY = 0;
    Window child = None;
    const unsigned long before = errorCount;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child) ||
        errorCount != before)
        return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    return true;
}

bool XDriver::key(const std::string& name, bool down) {
    if (!display) return false;
    const KeySym sym = XStringToKeysym(name.c_str());
    // This yields a physical key without modifiers, so "A" and "a" press the same one. Keycode 0
    // means that no key carries the symbol.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool XDriver::button(int number, bool down) {
    if (!display) return false;
    XTestFakeButtonEvent(display, (unsigned)number, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

// WM_NAME as bytes: the names looked for are plain ASCII, the same in every
// encoding X uses for it. Empty when the window has none or has gone.
std::string XDriver::nameOf(WindowId window) {
    XTextProperty text{};
    const unsigned long before = errorCount;
    if (!XGetWMName(display, window, &text) || errorCount != before || !text.value) return std::string();
    std::string name(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    return name;
}

XDriver::WindowId XDriver::search(WindowId window, const std::string& name, bool prefix, int depth) {
    const std::string own = nameOf(window);
    // A parent is tested before its children. Unnamed windows are excluded first, or an empty
    // prefix would match them.
    if (!own.empty() && (prefix ? own.compare(0, name.size(), name) == 0 : own == name)) return window;
    // The root is depth 0, so windows down to depth 9 have their names compared, but those at
    // depth 9 are not descended into.
    if (depth > 8) return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    const unsigned long before = errorCount;
    const bool listed = XQueryTree(display, window, &root, &parent, &children, &count) && errorCount == before;
    std::vector<Window> list;
    if (listed && children) list.assign(children, children + count);
    if (children) XFree(children);
    for (Window child : list)
        if (const WindowId found = search(child, name, prefix, depth + 1)) return found;
    return None;
}

}  // namespace vwtest
