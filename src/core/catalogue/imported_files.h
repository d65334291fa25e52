// The song-search files imported in this run, known by what they are on
// disk and by the names they were imported by, so that no export overwrites
// the catalogue it came from: not through a link, a hard link or another
// spelling of its name, nor a new file put in its place since. The window's import adds each file it has read; the
// batch tool its SONGFILEs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/base/file_io.h"

namespace karvelo {

class ImportedFiles {
public:
    // Remembers the file at `path`: what it is on disk (nothing when the
    // system cannot tell) and the name it was imported by.
    void add(const std::string& path) {
        const auto identity = fileIdentity(path);
        if (identity && std::find(files_.begin(), files_.end(), *identity) == files_.end()) files_.push_back(*identity);
        const std::string key = pathKey(path);
        if (std::find(names_.begin(), names_.end(), key) == names_.end()) names_.push_back(key);
    }

    // Whether the file at `path`, by whatever name, is one imported before.
    bool contains(const std::string& path) const {
        const auto identity = fileIdentity(path);
        return identity && std::find(files_.begin(), files_.end(), *identity) != files_.end();
    }

    // Refuses an export target that is one of the files, or has the name
    // one of them was imported by (a catalogue replaced on disk since is
    // still the catalogue the user knows by that name); the target named.
    Outcome checkExportTarget(const std::string& target) const {
        if (contains(target) || std::find(names_.begin(), names_.end(), pathKey(target)) != names_.end())
            return Failure{FailureKind::ImportedSongSearchFile, target, {}};
        return {};
    }

private:
    std::vector<FileIdentity> files_;
    std::vector<std::string> names_;  // pathKey() of each name imported by
};

}  // namespace karvelo
