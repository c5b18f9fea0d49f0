#pragma once
// Feeds the keys typed this frame into a text entry, in the order they went
// down, each press once (a letter typed twice between two frames is offered in
// two frames), shifted as Shift was when that key went down. Backspace or
// Delete takes the last character off where it came in the order (one
// character a frame, however many of the two went down). Typing
// stops at this frame's Return, which is left untaken for the entry's owner:
// the text it submits holds everything typed before it, and nothing typed
// after it (the input leaves those presses for the next frame, so the field
// that the Return opens receives them). Key numbers equal the unshifted ASCII codes, so codes 0 to 127 are
// offered; each one's press is taken (Qor::Input::keyPressed), and one already
// taken by an earlier reader this frame is left out.
class TextEnterBase;

namespace Qor {
class Input;
}

void typeFramePresses(Qor::Input& input, TextEnterBase& entry);
