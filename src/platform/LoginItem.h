#pragma once

#include "platform/SafeFile.h"

#include <QString>
#include <optional>

// Starting the program when the user logs in. Calls are quick local file operations.
class LoginItem {
public:
    enum class Status { NotRegistered, Enabled, RequiresApproval, NotFound };

    // Why a change failed: the file concerned, the system's reason and what the write refused to do
    // by its own rule (its words are the caller's).
    struct Failure {
        QString path;
        QString reason;
        SafeFile::Failure::Refusal refusal = SafeFile::Failure::Refusal::none;
        bool operator==(const Failure&) const = default;
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    virtual std::optional<Failure> registerItem() = 0;
    virtual std::optional<Failure> unregisterItem() = 0;
};
