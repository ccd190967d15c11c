#pragma once
// What "My Computer" lists: the mounted file systems, the root file system first.

#include <QString>
#include <vector>

namespace revazavu {

struct MountedFileSystem {
    QString root;    // mount point, always ending in "/" ("/", "/media/stick/")
    QString caption; // what the tree shows: the mount point, with the volume label if any
};

std::vector<MountedFileSystem> MountedFileSystems();

} // namespace revazavu
