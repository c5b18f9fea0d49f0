#pragma once
// Configuration files of sections and key=value lines ("config.ini"). Each entry
// keeps the value that the file or the program set apart from the default the
// program registers, so defaults never need writing into the value.
#include <cstdint>
#include <map>
#include <string>

namespace Qor {

class INIParse {
public:
    struct EntryInfo {
        std::string value;
        std::string defaultValue;
    };
    typedef std::map<std::string, EntryInfo> Section;

    // Merges the file's lines into the maps (values only). A CR before the LF is
    // not part of the line. Bad lines are printed as "INIParse bad line: %s".
    // False (nothing changed) when the file cannot be opened or read whole, or
    // holds more than maxBytes.
    bool readFile(const std::string& path, size_t maxBytes = SIZE_MAX);
    // Merges text held in memory the same way as readFile.
    void parse(const std::string& text);
    // Saves every section atomically (temporary file + rename); false when the
    // file could not be written whole, in which case the old file is kept.
    bool writeFile(const std::string& path) const;
    // The text writeFile saves.
    std::string toText() const;

    // Value, else default; -1 (int) / 31337.0 (float) when both are empty.
    // Creates the entry when it does not exist.
    int getInt(const std::string& section, const std::string& key);
    float getFloat(const std::string& section, const std::string& key);
    void setInt(const std::string& section, const std::string& key, int v);
    void setFloat(const std::string& section, const std::string& key, float v);
    void defaultInt(const std::string& section, const std::string& key, int v);
    void defaultFloat(const std::string& section, const std::string& key, float v);
    void restoreDefault(const std::string& section, const std::string& key);

    // The entry, created empty when absent.
    EntryInfo& entry(const std::string& section, const std::string& key);

    std::map<std::string, Section> sections;
};

}  // namespace Qor
