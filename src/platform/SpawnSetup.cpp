/*
 * Prepares the file actions and attributes of a posix_spawn() call, which the object owns until it
 * is destroyed. The child performs file actions in the order they were added, so later calls build
 * on the constructor's redirections.
 */
#include "platform/SpawnSetup.h"

#include <csignal>
#include <fcntl.h>

SpawnSetup::SpawnSetup(int outputFd) {
    posix_spawn_file_actions_init(&m_actions);
    posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&m_actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&m_actions, outputFd, 2);

    posix_spawnattr_init(&m_attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&m_attributes, &none);
    // Ignored signals and the signal mask survive exec, so both are reset for the child.
    posix_spawnattr_setsigdefault(&m_attributes, &all);
    // Group 0 makes the child lead a group of its own, numbered by its pid.
    posix_spawnattr_setpgroup(&m_attributes, 0);
    posix_spawnattr_setflags(&m_attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

SpawnSetup::~SpawnSetup() {
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attributes);
}

void SpawnSetup::changeDirectory(const char* path) { posix_spawn_file_actions_addchdir_np(&m_actions, path); }

// Setting flags replaces the earlier ones, so the signal flags are repeated here.
void SpawnSetup::newSession() {
    // setpgid() fails for a session leader, so the group is not asked for as well.
    posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
}

void SpawnSetup::passDescriptor(int fd, int target) { posix_spawn_file_actions_adddup2(&m_actions, fd, target); }

// Added after the constructor's redirection of 2, this one wins; descriptor 1 keeps its target.
void SpawnSetup::discardErrors() { posix_spawn_file_actions_addopen(&m_actions, 2, "/dev/null", O_WRONLY, 0); }
