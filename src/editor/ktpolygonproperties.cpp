/*
 * Edits a polygon's attach flag and texture in two modes: 0 shows the controls, 1 the texture
 * list. setPolygon copies the polygon's state into the widgets, edits stay there while the page is
 * open, and "Close" writes them back.
 */
#include "ktpolygonproperties.h"

#include "editordraw.h"
#include "ktbutton.h"
#include "ktcheckbox.h"
#include "ktobjectselect.h"
#include "quibpolygon.h"

// The position of a name is the texture number written to the polygon, so reordering changes what
// a choice means. A longer list also needs the 13 in onUpdate raised.
const char* const ktPolygonProperties::textureNames[13] = {
    "Wood",    "Metal", "Sand",        "Emerald", "Brick",   "Water", "Brick 2",
    "Brick 3", "Stone", "Gold Bricks", "Gravel",  "Crystal", "Dirt"};

ktPolygonProperties::ktPolygonProperties(ktWidget* parent, const Qor::Vector2<float>& p,
                                         const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {
    closeButton = new ktButton(this);
    closeButton->setText("Close");
    setTextureButton = new ktButton(this);
    setTextureButton->setText("Set Texture");
    canAttachBox = new ktCheckbox(this);
    canAttachBox->setText("Can attach");
    textureList = new ktObjectSelect(this, Qor::Vector2<float>(0, 0), s);
    mode = 0;
    textureList->visible = false;
    onResize();
    for (const char* name : textureNames) textureList->items.push_back(name);
    textureList->selectedIndex = 0;
}

// A null p unbinds the page: the widgets keep their values and "Close" writes nothing.
void ktPolygonProperties::setPolygon(QuibPolygon* p) {
    polygon = p;
    if (!p) return;
    canAttachBox->checked = p->hasProperty(QuibPolygon::CAN_ATTACH);
    // The page shows the texture the game draws, whatever number is stored.
    textureList->selectedIndex = p->drawnTexture();
}

void ktPolygonProperties::onResize() {
    float w = size.x, h = size.y;
    canAttachBox->adjust(Qor::Vector2<float>(20, h - 100), Qor::Vector2<float>(150, 30));
    setTextureButton->adjust(Qor::Vector2<float>(20, h - 150), Qor::Vector2<float>(150, 30));
    closeButton->adjust(Qor::Vector2<float>(w - 80, 10), Qor::Vector2<float>(70, 30));
}

void ktPolygonProperties::onUpdate(const Qor::Vector2<float>&) {
    if (mode == 0) {
        showChildren();
        // The list is a child as well, so it has to be hidden again after showChildren.
        textureList->visible = false;
        drawFilledBackground(0.2f, 0.2f, 0.2f);
        editordraw::color(1, 1, 1);
        editordraw::text("Polygon Properties", 50, size.y - 40);
        int sel = textureList->selectedIndex;
        if (sel >= 0 && sel < (int)textureList->items.size())
            editordraw::text(textureList->items[sel], setTextureButton->position.x + 200,
                             setTextureButton->position.y + 10);
        if (setTextureButton->clicked) {
            // Cleared here so that this press cannot open the list a second time.
            setTextureButton->clicked = false;
            mode = 1;
            hideChildren();
            // Set after hideChildren, which covers the list too.
            textureList->visible = true;
        }
        if (closeButton->clicked) {
            visible = false;
            // If a polygon stores 20 and is drawn with 3, the page opens at 3: closing with 3
            // leaves the 20, while choosing 5 stores 5.
            if (polygon) {
                polygon->setProperty(QuibPolygon::CAN_ATTACH, canAttachBox->checked);
                // A number outside the list stays as stored unless another
                // texture was chosen: the game draws both the same.
                if (sel >= 0 && sel < 13 && sel != polygon->drawnTexture()) polygon->texture = sel;
            }
        }
    }
    // The list hides itself when the user is done, and the controls return on the next update with
    // the index it holds. In the update that opens the list it is already visible, so mode stays
    // 1.
    if (mode == 1 && !textureList->visible) mode = 0;
}
