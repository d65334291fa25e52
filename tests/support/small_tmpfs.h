// A small file system of the test's own, which it can fill up or make
// read-only. Mounting needs root on Linux; elsewhere mounted() is false.
#pragma once

#include <QDir>
#include <QFile>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace karvelo::testing {

class SmallTmpfs {
public:
    explicit SmallTmpfs(const QString& where) : where_(QFile::encodeName(where)) {
        QDir().mkpath(where);
#ifdef __linux__
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", 0, "size=64k") == 0;
#endif
    }
    ~SmallTmpfs() {
#ifdef __linux__
        if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
#endif
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
#ifdef __linux__
        return mounted_ &&
               ::mount("tmpfs", where_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
#else
        return false;
#endif
    }

private:
    QByteArray where_;
    bool mounted_ = false;
};

}  // namespace karvelo::testing
