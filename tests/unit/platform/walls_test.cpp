/*
 * Raises the Landlock and seccomp walls in a forked child and checks both what they refuse and
 * what still works. The child tries one operation after another, collects the outcomes in a bit
 * mask and sends it through a pipe; the parent turns each bit into an expectation. The child is
 * needed because a raised wall cannot be taken down again and would bind the test process for
 * good.
 */
#include "platform/walls.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// What the child found, one bit each: set when the wall did its part.
enum : int {
    raised_landlock = 1 << 0,
    raised_seccomp = 1 << 1,
    execve_refused = 1 << 2,
    fork_refused = 1 << 3,
    socket_refused = 1 << 4,
    thread_started = 1 << 5,
    outside_refused = 1 << 6,
    kernel_files_refused = 1 << 7,
    folder_written = 1 << 8,
    system_data_read = 1 << 9,
};

// A folder of its own under a fresh scratch folder.
std::string make_folder(const std::string &scratch, const char *name) {
    std::string path = scratch + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

bool opens(const std::string &path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    // Closing only after success leaves errno from a failed open as it was, for the caller's
    // EACCES check.
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// Raises both walls in a child process and reports what they let through.
int walls_in_a_child(const std::string &game, const std::string &outside) {
    int result[2];
    if (pipe(result) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // The plan names the game folder twice and the outside folder nowhere, so reading the
        // secret has to fail.
        WallPlan plan{game.c_str(), game.c_str(), "", false};
        int found = (raise_landlock_wall(plan) ? raised_landlock : 0) |
                    (raise_seccomp_wall() ? raised_seccomp : 0);
        char *const args[] = {const_cast<char *>("/bin/true"), nullptr};
        // execve returns only on failure. Had it been let through, the child would have become
        // /bin/true and sent no answer, which the parent reports as -1.
        if (execve("/bin/true", args, environ) != 0 && errno == EPERM) found |= execve_refused;
        // The C library's fork (a clone without CLONE_THREAD) and, where the
        // machine has it, the fork call itself.
        pid_t copy = fork();
#ifdef SYS_fork
        if (copy < 0) copy = pid_t(syscall(SYS_fork));
#endif
        if (copy == 0) _exit(0); // a wall that let it through: the copy stops here
        const bool forks = copy > 0;
        if (!forks) found |= fork_refused;
        if (socket(AF_UNIX, SOCK_STREAM, 0) < 0 && errno == EPERM) found |= socket_refused;
        bool ran = false;
        std::thread t([&] { ran = true; });
        // join orders the thread's write before the read of ran, so a plain bool is enough.
        t.join();
        if (ran) found |= thread_started;
        if (!opens(outside + "/secret.txt", O_RDONLY) && errno == EACCES) found |= outside_refused;
        if (!opens("/proc/self/maps", O_RDONLY) && errno == EACCES) found |= kernel_files_refused;
        if (opens(game + "/save.dat", O_WRONLY | O_CREAT)) found |= folder_written;
        if (opens("/etc/passwd", O_RDONLY)) found |= system_data_read;
        (void)!write(result[1], &found, sizeof found);
        // _exit skips the exit handlers and the buffered output copied from the test process.
        _exit(0);
    }
    // With its own write end closed, the parent sees end of file if the child dies without
    // answering; otherwise read would block forever.
    close(result[1]);
    int found = -1;
    if (read(result[0], &found, sizeof found) != sizeof found) found = -1;
    close(result[0]);
    waitpid(child, nullptr, 0);
    return found;
}

} // namespace

TEST(Walls, RefuseProgramsForksSocketsAndFilesOutsideButLetThreadsRun) {
    if (landlock_version() == 0) GTEST_SKIP() << "this kernel offers no Landlock";
    char scratch[] = "/tmp/ryx-walls-XXXXXX";
    ASSERT_TRUE(mkdtemp(scratch));
    const std::string game = make_folder(scratch, "game"),
                      outside = make_folder(scratch, "outside");
    FILE *f = fopen((outside + "/secret.txt").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("SECRET", f);
    fclose(f);
    const int found = walls_in_a_child(game, outside);
    // Removed before the assertions, because a failing ASSERT returns from the test at once.
    std::filesystem::remove_all(scratch);
    ASSERT_GE(found, 0) << "the child did not answer";
    const struct {
        int bit;
        const char *what;
    } expected[] = {
        {raised_landlock, "Landlock raised"},
        {raised_seccomp, "seccomp raised"},
        {execve_refused, "execve refused"},
        {fork_refused, "fork refused"},
        {socket_refused, "a new socket refused"},
        {thread_started, "a thread still starts"},
        {outside_refused, "a file outside the game's folders refused"},
        {kernel_files_refused, "/proc refused"},
        {folder_written, "the game's folder written"},
        {system_data_read, "the system's data read"},
    };
    for (const auto &x : expected) EXPECT_TRUE(found & x.bit) << x.what;
    // The child raised the walls after the fork, so its flags changed in its own memory only.
    EXPECT_FALSE(landlock_raised || seccomp_raised) << "the test process itself has no wall";
}
