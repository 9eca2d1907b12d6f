// A lock across test processes for one shared outside resource (such as the
// one keyring item of the API key), held for the lifetime of the object.
#pragma once

#include <string>

namespace kv::test {

class ResourceLock {
public:
    explicit ResourceLock(const std::string& name);
    ~ResourceLock();
    ResourceLock(const ResourceLock&) = delete;
    ResourceLock& operator=(const ResourceLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace kv::test
