#pragma once
// A single-instance lock: one holder per user at a time, released when the holder ends,
// however it ends (the kernel drops the lock with the process).

#include <string>

namespace platform {

// The lock file for a name: "<temp folder>/<name>-<uid>.lock". The temporary folder is
// $TMPDIR, else /tmp. Per user, as a desktop session's named objects are.
std::string instanceLockPath(const std::string& name);

class InstanceLock {
public:
    enum class Result {
        Acquired,
        HeldElsewhere,  // another instance holds it
        Unavailable,    // the lock file cannot be opened: no single-instance guard possible
    };

    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result tryAcquire();
    void release();
    bool held() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace platform
