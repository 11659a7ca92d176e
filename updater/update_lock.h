#pragma once
#include "file_descriptor.h"

#include <string>

// One updater at a time per program folder: two of them would download into the same files and
// replace the same installed files. The lock is the program folder's own (an flock of the folder),
// so it needs no file of its own, and it goes with the process, however that ends.
class UpdateLock
{
public:
    // Takes the lock of the program folder appPath, without waiting. Throws nothing.
    explicit UpdateLock(const std::string& appPath);
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // False when another updater holds the folder's lock, and whenever the lock could not be
    // taken at all (a folder its owner may not read, a file system without locks): no updater
    // can tell then whether another one runs, so none runs.
    bool held() const { return held_; }

private:
    FileDescriptor fd_;
    bool held_ = false;
};
