/*
 * Turns a folder's listing and the lines of its order file into the sorted entries the level
 * browser shows. setDirectory reads both through the device's file system, has splitLines cut the
 * text into names, and stores what orderEntries returns in items. The two static helpers work on
 * their arguments alone, so they need neither a device nor a disk.
 */
#include "levelorderer.h"

#include <algorithm>

#include "device.h"
#include "fileinfo.h"
#include "fileninja.h"
#include "readfile.h"
#include "utils.h"

bool FileOrderInfo::operator<(const FileOrderInfo& o) const {
    if (order != o.order) return order < o.order;
    if (isFolder != o.isFolder) return isFolder;
    return name < o.name;  // std::string compares bytes as unsigned
}

std::vector<std::string> LevelOrderer::splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            // A CR LF pair ends a line twice; the empty second one is dropped here, so "a", CR,
            // LF, "b" gives two lines.
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<SelectItem> LevelOrderer::orderEntries(const std::string& folder, const std::set<Qor::FileInfo>& listing,
                                                  const std::vector<std::string>& lines) {
    std::vector<FileOrderInfo> entries;
    for (const Qor::FileInfo& info : listing) {
        if (info.name.empty() || info.name[0] == '.') continue;
        const std::string ext = getExtension(info.name);
        if (ext != "quib" && ext != "rep" && !ext.empty()) continue;
        FileOrderInfo entry;
        entry.name = info.name;
        entry.isFolder = info.isDirectory;
        auto line = std::find(lines.begin(), lines.end(), info.name);
        // The match is exact, including case, and the first of duplicate lines wins. With lines
        // "b", "gone", "a" and no entry "gone", b gets 0 and a gets 2; the sorted positions below
        // then number them 1 and 2.
        entry.order = line == lines.end() ? SelectItem::UNORDERED : (int32_t)(line - lines.begin());
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());

    std::vector<SelectItem> items;
    for (size_t i = 0; i < entries.size(); ++i) {
        SelectItem item;
        item.path = folder + "/" + entries[i].name;
        item.flags = entries[i].isFolder ? SelectItem::FOLDER : SelectItem::FILE_ITEM;
        // Named entries sort first, so their positions number them 1..k without gaps.
        item.order = entries[i].order == SelectItem::UNORDERED ? SelectItem::UNORDERED : (int32_t)i + 1;
        item.computeName();
        items.push_back(item);
    }
    return items;
}

void LevelOrderer::setDirectory(const std::string& dir) {
    // Cleared before the early return, so without a device the previous folder's entries do not
    // linger.
    items.clear();
    std::string folder = dir;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();

    Qor::Device* device = Qor::globalDevice();
    Qor::FileNinja* files = device ? device->fileNinja : nullptr;
    if (!files) return;

    std::vector<std::string> lines;
    Qor::SmartPtr<Qor::ReadFile> orderFile = files->open(folder + "/order.txt");
    if (orderFile) lines = splitLines(orderFile->readAllToString());
    items = orderEntries(folder, files->getDirectoryListing(folder), lines);
}
