/*
 * Lists one directory, lets the user walk the tree by double clicks and reports the outcome in
 * `result`. setBaseDir and a double click on a directory change `currentDir`, after which
 * updateFileList rebuilds the entries and resets selection and scrolling with them. onUpdate
 * hit-tests and draws the visible rows in one pass. A clicked file's name goes to `nameField`,
 * while its directory stays in `currentDir`.
 */
#include "ktfileselect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "diskpackage.h"
#include "editordraw.h"
#include "fileinfo.h"
#include "geomhelpers.h"
#include "ktbutton.h"
#include "ktlistrows.h"
#include "ktslider.h"
#include "kttextedit.h"
#include "sdlwrap.h"

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

// Accepts "/" and drive roots such as "C:/" or "C:\"; a bare "C:" does not count.
bool dirIsRoot(const std::string& path) {
    if (path == "/") return true;
    return path.size() == 3 && path[1] == ':' && isSeparator(path[2]);
}

// Adds a slash only where dir does not end in a separator: "C:/" and "a" give "C:/a", "/home" and
// "a" give "/home/a".
std::string addPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && isSeparator(dir.back())) return dir + name;
    return dir + "/" + name;
}

// Drops the last component but keeps the separator when it is the only one, so the result is still
// a root: "/home" gives "/", "C:/a" gives "C:/", and "/home/a" gives "/home". A path without a
// separator gives an empty string.
std::string upOneLevel(const std::string& path) {
    size_t first = path.find_first_of("/\\");
    if (first == std::string::npos) return "";
    size_t last = path.find_last_of("/\\");
    if (first == last) return path.substr(0, first + 1);
    return path.substr(0, last);
}

// Keeps the end of the path, the part that tells deep directories apart; the result is at most 33
// bytes long.
std::string getPathPreview(const std::string& path) {
    if (path.size() <= 30) return path;
    return "..." + path.substr(path.size() - 30);
}

bool listItemBefore(const ListItem& a, const ListItem& b) {
    // Compared first because the "Back" entry is marked as a directory too.
    if (a.isBack != b.isBack) return a.isBack;
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return a.name < b.name;  // std::string compares bytes as unsigned
}

ktFileSelect::ktFileSelect(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {
    slider = new ktSlider(this);
    okButton = new ktButton(this);
    okButton->setText("Ok");
    cancelButton = new ktButton(this);
    cancelButton->setText("Cancel");
    nameField = new ktTextEdit(this);
    nameField->setText("");
    // Positions all four children, so they must exist by now.
    onResize();
    // `currentDir` is still empty, so the list holds just "Back" until setBaseDir names a
    // directory.
    updateFileList();
    result = 0;
}

void ktFileSelect::onResize() {
    float w = size.x, h = size.y;
    slider->adjust(Qor::Vector2<float>(w - 50, 70), Qor::Vector2<float>(30, h - 90));
    listArea[0] = 10;
    listArea[1] = 60;
    listArea[2] = w - 70;
    // The list ends 35 below the dialog's top, leaving a strip for the directory text that
    // onUpdate draws at h - 31.
    listArea[3] = h - 95;
    cancelButton->adjust(Qor::Vector2<float>(w - 80, 10), Qor::Vector2<float>(70, 30));
    okButton->adjust(Qor::Vector2<float>(w - 160, 10), Qor::Vector2<float>(70, 30));
    nameField->adjust(Qor::Vector2<float>(10, 10), Qor::Vector2<float>(w - 180, 30));
}

void ktFileSelect::setBaseDir(const std::string& dir) {
    currentDir = dir;
    updateFileList();
}

void ktFileSelect::updateFileList() {
    Qor::DiskPackage disk;
    disk.setPackage("");  // currentDir is the full path
    std::set<Qor::FileInfo> listing;
    if (!currentDir.empty()) disk.appendDirectoryListing(currentDir, listing);
    entries.clear();
    for (const auto& f : listing) {
        if (!f.name.empty() && f.name[0] == '.') continue;  // ".", ".." and hidden entries
        ListItem item;
        item.name = f.name;
        item.isDirectory = f.isDirectory;
        entries.push_back(item);
    }
    printf("currentDir=%s\n", currentDir.c_str());
    // A root has no parent to go back to.
    if (!dirIsRoot(currentDir)) {
        ListItem back;
        back.name = "Back";
        back.isDirectory = true;
        back.isBack = true;
        entries.push_back(back);
    }
    std::sort(entries.begin(), entries.end(), listItemBefore);
    // The old index and scroll position belonged to the previous listing and could lie past the
    // end of this one.
    selectedIndex = -1;
    slider->scrollPos = 0;
}

void ktFileSelect::onUpdate(const Qor::Vector2<float>& m) {
    drawFilledBackground(0.2f, 0.2f, 0.2f);
    // Built before the loop, since it sets the slider's range from the current number of entries
    // and fixes which rows show.
    ktListRows list(listArea, (int)entries.size(), *slider);

    glDisable(GL_TEXTURE_2D);
    for (int index = list.first(); index < list.end(); ++index) {
        if (list.under(index, m)) {
            // The row must already be selected: the first press selects it and the second opens
            // it.
            if (selectedIndex == index && double_click(1)) {
                ListItem e = entries[index];  // the list is rebuilt below
                if (!e.isDirectory) {
                    result = 1;
                    visible = false;
                    // Leaves at once, because okCancelResult below would overwrite the 1 with the
                    // buttons' answer.
                    return;
                }
                printf("dir clicked\n");
                currentDir = e.isBack ? upOneLevel(currentDir) : addPath(currentDir, e.name);
                updateFileList();
                // `list` still describes the old entries, so the loop must not go on with it.
                return;
            } else if (button_pressed(1)) {
                selectedIndex = index;
                // Directories and "Back" leave the field alone, so a typed name survives browsing.
                if (!entries[index].isDirectory) nameField->setText(entries[index].name);
            }
        }
        const ListItem& e = entries[index];
        if (selectedIndex == index) list.fillRow(index);
        // Light tints of red and magenta: full red and magenta on the grey
        // read at about 3:1, below what small text needs.
        if (e.isBack)
            editordraw::color(1, 0.7f, 0.7f);
        else if (e.isDirectory)
            editordraw::color(1, 0.7f, 1);
        else
            editordraw::color(1, 1, 1);
        list.text(index, e.name);
    }
    list.drawFrame();
    result = okCancelResult(*okButton, *cancelButton);
    if (result) visible = false;
    editordraw::color(1, 1, 1);
    editordraw::text(getPathPreview(currentDir), listArea[0] + 5, listArea[1] + listArea[3] + 4);
}
