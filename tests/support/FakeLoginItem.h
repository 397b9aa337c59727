/*
 * Counts register and unregister requests and moves the in-memory status only when no failure is
 * set.
 */
#pragma once

#include "platform/LoginItem.h"

// A login item whose status and failures the test sets.
class FakeLoginItem : public LoginItem {
public:
    Status status() const override { return current; }
    std::optional<Failure> registerItem() override {
        ++registerCalls;
        // The failure is not used up: further calls fail too, leaving the status alone, until the
        // test resets it.
        if (failure) return failure;
        current = Status::Enabled;
        return std::nullopt;
    }
    std::optional<Failure> unregisterItem() override {
        ++unregisterCalls;
        if (failure) return failure;
        current = Status::NotRegistered;
        return std::nullopt;
    }

    Status current = Status::NotRegistered;
    std::optional<Failure> failure;
    int registerCalls = 0;
    int unregisterCalls = 0;
};
