#pragma once
// The editor's file dialog: a scrolled list of one disk directory (with a
// "Back" entry to its parent), a name field, "Ok" and "Cancel". A click on a
// file puts its name in the field; a double click opens a directory or accepts
// a file. It reads the disk directly, not the mounted packages, and may open
// any file the user chooses.
#include <cstdint>
#include <string>
#include <vector>

#include "ktwidget.h"

class ktButton;
class ktSlider;
class ktTextEdit;

struct ListItem {
    std::string name;
    bool isDirectory = false;
    bool isBack = false;
};

// "Back" first, then directories, then files, each by name bytewise.
bool listItemBefore(const ListItem& a, const ListItem& b);

class ktFileSelect : public ktWidget {
public:
    ktFileSelect(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    void onResize() override;
    void onUpdate(const Qor::Vector2<float>& localMouse) override;
    void setBaseDir(const std::string& dir);
    void updateFileList();

    ktSlider* slider;
    ktButton* okButton;
    ktButton* cancelButton;
    ktTextEdit* nameField;
    std::string currentDir;
    std::vector<ListItem> entries;
    int32_t selectedIndex = -1;
    float listArea[4] = {0, 0, 0, 0};
    int32_t result = 0;
};

bool dirIsRoot(const std::string& path);
std::string addPath(const std::string& dir, const std::string& name);
std::string upOneLevel(const std::string& path);
std::string getPathPreview(const std::string& path);
