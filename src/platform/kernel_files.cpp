// kernel_files.cpp - device nodes and the kernel's file systems.
#include "platform/kernel_files.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdint>

bool game_may_use(int fd) {
    struct stat st;
    struct statfs fs;
    if (fstat(fd, &st) != 0 || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return false;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (uint64_t(fs.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x1cd1:     // devpts
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0xcafe4a11: // bpf
        return false;
    default:
        return true;
    }
}
