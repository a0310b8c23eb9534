// walls.cpp - Landlock and seccomp, built from the kernel's own interfaces.
#include "platform/walls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "vm/trace.h"

bool landlock_raised = false;
bool seccomp_raised = false;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RYX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RYX_SANITIZED 1
#endif
#endif

bool walls_in_this_build() {
#ifdef RYX_SANITIZED
    return false;
#else
    return true;
#endif
}

// --- Landlock -----------------------------------------------------------
// The records and numbers of the kernel's interface, declared here so that
// the build does not depend on how new the system's headers are.

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

namespace ll {
struct RulesetAttr {
    uint64_t handled_fs;
    uint64_t handled_net;
    uint64_t scoped;
};
struct PathBeneath {
    uint64_t allowed;
    int32_t parent_fd;
} __attribute__((packed));

constexpr uint32_t create_version = 1;
constexpr int rule_path_beneath = 1;

constexpr uint64_t execute = 1 << 0, write_file = 1 << 1, read_file = 1 << 2, read_dir = 1 << 3,
                   remove_dir = 1 << 4, remove_file = 1 << 5, make_char = 1 << 6, make_dir = 1 << 7,
                   make_reg = 1 << 8, make_sock = 1 << 9, make_fifo = 1 << 10, make_block = 1 << 11,
                   make_sym = 1 << 12, refer = 1 << 13, truncate = 1 << 14;
constexpr uint64_t net_bind_tcp = 1 << 0, net_connect_tcp = 1 << 1;

// Rights by use; a file (not a folder) takes only the file rights.
constexpr uint64_t reads = execute | read_file | read_dir;
constexpr uint64_t writes =
    reads | write_file | remove_dir | remove_file | make_dir | make_reg | refer | truncate;
constexpr uint64_t file_rights = execute | write_file | read_file | truncate;
} // namespace ll

int landlock_version() {
    long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, ll::create_version);
    return v > 0 ? int(v) : 0;
}

// Rights the kernel of version abi knows.
static uint64_t known_fs(int abi) {
    uint64_t all = (ll::make_sym << 1) - 1; // version 1: execute .. make_sym
    if (abi >= 2) all |= ll::refer;
    if (abi >= 3) all |= ll::truncate;
    return all;
}

// Adds the rule "rights beneath path"; a path that is not there is passed by.
static void allow(int ruleset, const char *path, uint64_t rights, uint64_t known) {
    if (!path || !path[0]) return;
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    ll::PathBeneath rule{};
    rule.allowed = rights & known;
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rule.allowed &= ll::file_rights;
    rule.parent_fd = fd;
    syscall(SYS_landlock_add_rule, ruleset, ll::rule_path_beneath, &rule, 0);
    close(fd);
}

// The folders of the system's libraries and data, read by the libraries
// (sound fonts, configuration, plug-ins loaded when first needed).
static const char *const system_folders[] = {"/usr", "/lib", "/lib32",   "/lib64",    "/libx32",
                                             "/etc", "/opt", "/var/lib", "/var/cache"};
// The devices the libraries may open again after start-up.
static const char *const device_folders[] = {"/dev/dri", "/dev/snd", "/dev/input", "/dev/shm"};
static const char *const device_files[] = {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"};

// The run-time's state and settings folders, where they exist.  Its data
// folder (shots, states) is made first when missing: once the wall stands
// no folder can be added to it.
static void allow_own_folders(int ruleset, uint64_t known) {
    const std::string data = ryx_folder("XDG_DATA_HOME", ".local/share");
    if (!data.empty()) make_folders(data);
    for (const std::string &folder : {ryx_folder("XDG_CONFIG_HOME", ".config"),
                                      ryx_folder("XDG_STATE_HOME", ".local/state"), data})
        allow(ruleset, folder.c_str(), ll::writes, known);
}

bool raise_landlock_wall(const WallPlan &plan) {
    const int abi = landlock_version();
    if (abi < 1) return false;
    const uint64_t known = known_fs(abi);
    ll::RulesetAttr attr{};
    attr.handled_fs = known;
    if (abi >= 4) attr.handled_net = ll::net_bind_tcp | ll::net_connect_tcp;
    const size_t size = abi >= 4 ? offsetof(ll::RulesetAttr, scoped) : sizeof(uint64_t);
    int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) return false;

    for (const char *p : system_folders) allow(ruleset, p, ll::reads, known);
    for (const char *p : device_folders) allow(ruleset, p, ll::reads | ll::write_file, known);
    for (const char *p : device_files) allow(ruleset, p, ll::read_file | ll::write_file, known);
    allow(ruleset, plan.executable, ll::read_file, known);
    allow(ruleset, plan.image_folder, ll::reads, known);
    allow_own_folders(ruleset, known);
    if (plan.files_anywhere) {
        // Every top-level folder but the kernel's and the devices'.
        if (DIR *d = opendir("/")) {
            while (dirent *ent = readdir(d)) {
                const char *n = ent->d_name;
                if (n[0] == '.' || !strcmp(n, "proc") || !strcmp(n, "sys") || !strcmp(n, "dev"))
                    continue;
                char path[300];
                snprintf(path, sizeof path, "/%s", n);
                allow(ruleset, path, ll::writes, known);
            }
            closedir(d);
        }
    } else {
        allow(ruleset, plan.game_folder, ll::writes, known);
    }
    const bool ok = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    if (ok) landlock_raised = true;
    return ok;
}

// --- seccomp ------------------------------------------------------------

#if defined(__x86_64__)
#define RYX_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define RYX_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

#ifdef RYX_AUDIT_ARCH
#define RYX_STMT(code, k) BPF_STMT(code, k)
#define RYX_JUMP(code, k, t, f) BPF_JUMP(code, k, t, f)
// Refuses syscall nr with errno: two instructions.
#define RYX_REFUSE(nr, err)                                                                        \
    RYX_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (nr), 0, 1),                                               \
        RYX_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (err))
#endif

bool raise_seccomp_wall() {
#ifndef RYX_AUDIT_ARCH
    return false;
#else
    constexpr uint32_t allow_all = SECCOMP_RET_ALLOW;
    const sock_filter program[] = {
        // Another calling convention (32-bit calls on a 64-bit kernel) gets nothing.
        RYX_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        RYX_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RYX_AUDIT_ARCH, 1, 0),
        RYX_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        RYX_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __x86_64__
        // The x32 numbers of the same calls.
        RYX_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
        RYX_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        RYX_REFUSE(__NR_fork, EPERM),
        RYX_REFUSE(__NR_vfork, EPERM),
#endif
        RYX_REFUSE(__NR_execve, EPERM),
        RYX_REFUSE(__NR_execveat, EPERM),
        RYX_REFUSE(__NR_ptrace, EPERM),
        RYX_REFUSE(__NR_process_vm_readv, EPERM),
        RYX_REFUSE(__NR_process_vm_writev, EPERM),
        RYX_REFUSE(__NR_socket, EPERM),
        RYX_REFUSE(__NR_socketpair, EPERM),
        RYX_REFUSE(__NR_clone3, ENOSYS),
        // clone: only a thread (CLONE_THREAD in the flags, its first argument).
        RYX_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        RYX_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        RYX_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
        RYX_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        RYX_STMT(BPF_RET | BPF_K, allow_all),
    };
    sock_fprog prog{};
    prog.len = static_cast<unsigned short>(sizeof program / sizeof program[0]);
    prog.filter = const_cast<sock_filter *>(program);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) != 0)
        return false;
    seccomp_raised = true;
    return true;
#endif
}

void raise_walls(const WallPlan &plan) {
    if (!walls_in_this_build()) return;
    raise_landlock_wall(plan);
    raise_seccomp_wall();
    trace("walls: Landlock %s, seccomp %s", landlock_raised ? "raised" : "not raised",
          seccomp_raised ? "raised" : "not raised");
}

const char *walls_description() {
    static char text[400];
    if (!walls_in_this_build()) {
        snprintf(text, sizeof text,
                 "  Landlock: not raised (a sanitized build)\n"
                 "  seccomp: not raised (a sanitized build)\n");
        return text;
    }
    // Raised for real in a child, which says which stood.
    int raised = 0;
    pid_t child = fork();
    if (child == 0) {
        WallPlan plan{"", "", "", false};
        int bits = (raise_landlock_wall(plan) ? 1 : 0) | (raise_seccomp_wall() ? 2 : 0);
        _exit(bits);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        raised = WEXITSTATUS(status);
    const int abi = landlock_version();
    char landlock[120];
    if (raised & 1)
        snprintf(landlock, sizeof landlock, "raised (version %d)", abi);
    else
        snprintf(landlock, sizeof landlock, "not raised (%s)",
                 abi ? "the kernel refused it" : "not offered by this kernel");
    snprintf(text, sizeof text, "  Landlock: %s\n  seccomp: %s\n", landlock,
             raised & 2 ? "raised" : "not raised (not offered by this kernel)");
    return text;
}
