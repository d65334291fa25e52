// The song-search files imported in this run, known by what they are on
// disk rather than by name, so that no export overwrites the catalogue it
// came from: not through a link, a hard link or another spelling of its name
// either. The window's import adds each file it has read; the batch tool its
// SONGFILEs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/base/file_io.h"

namespace karvelo {

class ImportedFiles {
public:
    // Remembers the file at `path` (nothing when the system cannot tell
    // what it is).
    void add(const std::string& path) {
        const auto identity = fileIdentity(path);
        if (identity && std::find(files_.begin(), files_.end(), *identity) == files_.end()) files_.push_back(*identity);
    }

    // Refuses an export target that is one of the files, naming the target;
    // a target that does not exist yet is none of them.
    Outcome checkExportTarget(const std::string& target) const {
        const auto identity = fileIdentity(target);
        if (identity && std::find(files_.begin(), files_.end(), *identity) != files_.end())
            return Failure{FailureKind::ImportedSongSearchFile, target, {}};
        return {};
    }

private:
    std::vector<FileIdentity> files_;
};

}  // namespace karvelo
