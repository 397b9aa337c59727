#pragma once

#include <spawn.h>

// How the program starts every child: standard input from /dev/null, standard output and error
// on one descriptor, its own process group (a signal meant for the program does not reach it),
// and the signal mask and dispositions a fresh process expects.
class SpawnSetup {
public:
    explicit SpawnSetup(int outputFd);
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Starts the child in this folder instead of the program's own.
    void changeDirectory(const char* path);
    // A session of its own instead of only a process group: it has no controlling terminal to
    // take, and the group it leads holds everything it starts.
    void newSession();
    // The child gets `fd` as its descriptor `target`, open across the exec; `fd` must differ from `target`.
    void passDescriptor(int fd, int target);
    // Standard error to /dev/null instead of the output descriptor.
    void discardErrors();

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};
