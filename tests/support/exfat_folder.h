#pragma once
// A real exFAT file system mounted with FUSE on a folder of the test: letter
// case is ignored there, every spelling of a name gets an inode of its own,
// and neither hard links nor RENAME_NOREPLACE exist. Mounting needs root,
// /dev/fuse, a free loop device and the Debian packages exfatprogs and
// exfat-fuse; where any is missing, mount() says why and the test skips. The
// destructor always unmounts and frees the loop device.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace vwtest {

class ExfatFolder {
public:
    ExfatFolder() = default;
    ExfatFolder(const ExfatFolder&) = delete;
    ExfatFolder& operator=(const ExfatFolder&) = delete;
    ~ExfatFolder() { unmount(); }

    // Mounts a fresh 8 MB exFAT image, kept at `image`, on the existing
    // folder `folder`. False with the reason in *why when it cannot.
    bool mount(const std::string& image, const std::string& folder, std::string* why) {
        if (geteuid() != 0) return fail(why, "mounting needs root");
        if (access("/dev/fuse", R_OK | W_OK) != 0) return fail(why, "no usable /dev/fuse");
        const std::string mkfs = tool("mkfs.exfat"), fuse = tool("mount.exfat-fuse"), losetup = tool("losetup");
        if (mkfs.empty() || fuse.empty() || losetup.empty() || tool("umount").empty())
            return fail(why, "mkfs.exfat, mount.exfat-fuse, losetup or umount missing (exfatprogs, exfat-fuse)");
        std::ofstream(image).close();
        if (truncate(image.c_str(), 8 << 20) != 0) return fail(why, "cannot size " + image);
        const std::string out = image + ".out";
        if (runProgram(mkfs, {image}, out, out) != 0) return fail(why, "mkfs.exfat failed: " + slurp(out));
        // exfat-fuse run by root mounts a block device only.
        if (runProgram(losetup, {"-f", "--show", image}, out, out) != 0)
            return fail(why, "no free loop device: " + slurp(out));
        loop = slurp(out);
        while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
        if (runProgram(fuse, {loop, folder}, out, out) != 0) {
            const std::string reason = "mount.exfat-fuse failed: " + slurp(out);
            unmount();
            return fail(why, reason);
        }
        mounted = folder;
        return true;
    }

    // The names the mounted folder lists, sorted, without "." and "..".
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR* d = opendir(mounted.c_str());
        while (const dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        if (d) closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    void unmount() {
        if (!mounted.empty()) runProgram(tool("umount"), {mounted});
        mounted.clear();
        if (!loop.empty()) runProgram(tool("losetup"), {"-d", loop});
        loop.clear();
    }

private:
    static bool fail(std::string* why, const std::string& reason) {
        if (why) *why = reason;
        return false;
    }
    static std::string tool(const std::string& name) {
        for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
            const std::string p = dir + name;
            if (access(p.c_str(), X_OK) == 0) return p;
        }
        return std::string();
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string loop;
    std::string mounted;
};

}  // namespace vwtest
