#pragma once

#include "core/Project.h"

#include <QString>
#include <memory>
#include <optional>

// A project folder held open for as long as a launched command runs. There are no security
// scoped bookmarks on Linux: the stored path itself is opened, and a folder that cannot be opened
// or listed is reported as an access failure.
class ProjectFolderAccess {
public:
    ~ProjectFolderAccess();
    ProjectFolderAccess(const ProjectFolderAccess&) = delete;
    ProjectFolderAccess& operator=(const ProjectFolderAccess&) = delete;

    struct Opened {
        std::shared_ptr<ProjectFolderAccess> access;
        QString error;  // why the folder could not be opened or listed, when access is null
        bool missing = false;  // there is no folder at the path (moved, deleted, its disk not mounted)
    };
    // Opens the folder and lists it once as a probe. Blocking; background tasks only.
    static Opened open(const Project& project);

    QString path() const { return m_path; }

    // What the user is told when a project's folder could not be read.
    static QString failureText();
    // What the user is told when there is no folder at the project's path.
    static QString missingText();
    // Printed by the launch script when it cannot enter the folder, for the user reading the output.
    static constexpr const char* kMarker = "VANE_PROJECT_ACCESS_DENIED";
    // Where the launch script tells the launcher that it could not enter the folder.
    static constexpr int kStatusDescriptor = 3;

private:
    ProjectFolderAccess(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd = -1;
};
