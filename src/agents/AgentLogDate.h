#pragma once

#include <QDateTime>
#include <optional>
#include <string_view>

// The dates the agents write into their files.
class AgentLogDate {
public:
    // RFC 3339 date-time with a zone; a text without a zone or with an invalid field gives nothing.
    static std::optional<QDateTime> parse(std::string_view text);
};
