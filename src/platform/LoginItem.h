#pragma once

#include <QString>
#include <optional>

// Starting the program when the user logs in. Calls are quick local file operations.
class LoginItem {
public:
    enum class Status { NotRegistered, Enabled, RequiresApproval, NotFound };

    // Why a change failed: the file concerned and the system's reason.
    struct Failure {
        QString path;
        QString reason;
        bool operator==(const Failure&) const = default;
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    virtual std::optional<Failure> registerItem() = 0;
    virtual std::optional<Failure> unregisterItem() = 0;
};
