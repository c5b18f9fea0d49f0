#pragma once
// The real program's menus driven as a player drives them: what a key did
// read off the screen (which row is lit, menu_reading.h), and the waits for
// the animations the program runs on its own clock.
//
// A key is pressed once where the program must act on it: press() proves a
// frame saw it, so a menu that takes keys has acted on it in that frame, and
// a test that sees no effect fails. A key is pressed again only where it may
// not reach the program, or where the screen ignores keys for a while that
// nothing on it marks the end of; each such place says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "menu_reading.h"
#include "program_run_fixture.h"

namespace vwtest {

class MenuRunTest : public ProgramRunTest {
protected:
    // Waits out an animation the program runs on its own clock, the wall
    // clock: a cross-over between screens, a fade, a page sliding in, a
    // level's countdown, a replay playing, a double-click time running out.
    // Such an animation shows no sign of its end that a test could wait on,
    // and each frame moves it by the time since the last one, however slow
    // the frames; so once `seconds` have passed, frames drawn after them
    // prove it over: two whole ones (three drawings).
    // It is never a wait for what a key did: that is awaited as an event
    // (a screenshot, a line printed, a window).
    bool programTimePassed(double seconds) {
        pause(seconds);
        return framesDrawn();
    }
    // The half-second cross-over between two screens.
    static constexpr double CHANGE_OVER = 0.5;

    // The menu on screen: its rows right of `rowsFrom` (a share of the width,
    // right of the cursor ship) and which of them is lit.
    MenuReading menuOnScreen(double rowsFrom) {
        const std::string file = screenshot("menu");
        const Picture shot(file);
        std::remove(file.c_str());
        return readMenu(shot, rowsFrom, std::min(1.0, rowsFrom + 0.45));
    }

    // Presses `key` once and waits until the menu's lit row is seen to
    // change. A menu that takes keys moves its cursor in the frame that sees
    // the key, so false means a key the menu saw did not move it (or no
    // frame came).
    bool moveCursor(const std::string& key, double rowsFrom) {
        const MenuReading before = menuOnScreen(rowsFrom);
        if (!press(key)) return false;
        const StepDeadline deadline(1);
        for (int look = 1;; ++look) {
            if (menuOnScreen(rowsFrom).cursorMovedFrom(before)) return true;
            if (look >= 3 && deadline.passed()) return false;
        }
    }

    // A menu entered by a screen change (or a panel opened in one) reads no
    // keys until the change is over: the screen being left takes them for
    // its first half. Once it is over and the rows have come to rest, Down
    // must move the lit row at its first press, and Up bring it back (the
    // rows begin at `rowsFrom`, a share of the width, right of the cursor
    // ship).
    bool menuTakesKeys(double rowsFrom) {
        if (!programTimePassed(CHANGE_OVER)) return false;
        const MenuReading start = menuAtRest(rowsFrom);
        if (start.rows.empty()) return false;
        if (moveCursor("Down", rowsFrom)) return back("Up", start, rowsFrom);
        ADD_FAILURE() << "the menu did not take Down";
        return false;
    }
    bool mainMenuTakesKeys() { return menuTakesKeys(0.1); }

    // The main menu at a start. Its window has just been made and given the
    // keyboard, and the first keys can miss it: a key the X server passes on
    // before the window takes keys never reaches the program, which is no
    // fault of it. So Down is pressed again until the lit row moves; from
    // then on the menu must take each key at once, Up first.
    bool firstMainMenuTakesKeys() {
        // The first frames after loading are slow on a loaded machine: they
        // get as long as loading does.
        pause(CHANGE_OVER);
        if (!framesDrawn(90)) {
            ADD_FAILURE() << "no frames after loading: " << programState();
            return false;
        }
        const StepDeadline deadline(60);
        while (!deadline.passed()) {
            const MenuReading start = menuAtRest(0.1);
            if (start.rows.empty()) return false;
            if (moveCursor("Down", 0.1)) return back("Up", start, 0.1);
        }
        ADD_FAILURE() << "the main menu never took a key";
        return false;
    }

private:
    // Screenshots until two in a row read the same rows lit alike: the menu's
    // rows have faded and slid in. Empty, with a failure, when they never do.
    MenuReading menuAtRest(double rowsFrom) {
        const StepDeadline deadline(30);
        MenuReading last = menuOnScreen(rowsFrom);
        for (;;) {
            MenuReading now = menuOnScreen(rowsFrom);
            if (now.sameAs(last)) return now;
            if (deadline.passed()) break;
            last = now;
        }
        ADD_FAILURE() << "no menu came to rest on the screen";
        return MenuReading();
    }
    // Presses `key` and sees the menu back as it was at `start`.
    bool back(const std::string& key, const MenuReading& start, double rowsFrom) {
        if (moveCursor(key, rowsFrom) && menuOnScreen(rowsFrom).sameAs(start)) return true;
        ADD_FAILURE() << "the menu took Down but did not come back with " << key;
        return false;
    }
};

}  // namespace vwtest
