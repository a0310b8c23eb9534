// kernel_files.h - telling the files a game may use from those it may never
// reach: device nodes, and the files of the kernel's own file systems (/proc,
// /sys and their kin), through which a game could read or rewrite the
// run-time's memory or the machine's state.
//
//     FILE *f = fopen(path, "rb");
//     if (f && !game_may_use(fileno(f))) { fclose(f); f = nullptr; }
//
// The test is made on the file opened, not on its path, so no symbolic link,
// magic link or absolute path gets around it.
#pragma once

// False when the file open at fd is a device node or lies on one of the
// kernel's own file systems.
bool game_may_use(int fd);
