#pragma once
// The modal popup shown while a background job of the score client runs
// (score sync, login, replay download): a box with a title, the job's status
// line, "Press Esc to cancel." and a propeller that turns while the job runs.
// Escape asks the job to cancel. It fades out by itself when the job ends, and
// stays up after a failed job, showing the error, a still propeller and
// "Press Esc to close.", until Escape is pressed. Everything it knows comes
// from the shared status g_syncScoresStatus.
#include <string>

#include "mainmenutextenter.h"
#include "smartptr.h"
#include "textwithimages.h"
#include "texture.h"

class SyncScoresStatusRenderer {
public:
    static constexpr float FADE_SPEED = 12;  // per second
    static constexpr float BOX_WIDTH = 550;
    static constexpr float BOX_HEIGHT = 190;
    static constexpr float ENTRY_ROW_HEIGHT = 80;

    SyncScoresStatusRenderer();

    // One frame; true in the frame the popup has faded out after the job ended
    // (nothing is drawn then). Needs a renderer unless only `advance` is used.
    bool draw(const std::string& title, float dt);
    // The non-drawing part of draw: Escape, the fade, the entry row's growth
    // and the propeller's turn. True when the popup has closed.
    bool advance(float dt);
    // What the row under the status says: the cancel hint while the job runs,
    // "Cancelling..." once Escape was pressed, the close hint once it ended.
    enum HintRow { HINT_CANCEL, HINT_CANCELLING, HINT_CLOSE };
    HintRow hintRow() const;
    // The box height for the current entry-row share.
    float boxHeight() const;
    // Returns the entry's text when Return was pressed on a non-empty entry.
    std::string getText();

    Qor::SmartPtr<Qor::Texture> boxTexture;
    TextWithImages cancelHint;
    TextWithImages closeHint;
    float alpha = 0;
    bool showTextEntry = false;
    float textEntryShare = 0;
    MainMenuTextEnter textEntry;
    std::string textEntryLabel;

    // The spinner's angle in degrees, shared by every popup.
    static float rot;
};
