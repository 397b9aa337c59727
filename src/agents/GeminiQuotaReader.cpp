#include "agents/GeminiQuotaReader.h"

GeminiQuotaReader::GeminiQuotaReader(std::shared_ptr<ProcessRunner> runner, Tools tools, QString home,
                                     std::shared_ptr<MonitorClock> clock)
    : m_runner(std::move(runner)), m_tools(std::move(tools)), m_home(std::move(home)), m_clock(std::move(clock)) {}

QFuture<GeminiQuotaReader::Fetch> GeminiQuotaReader::fetch(const QStringList&, const QDateTime&) {
    return QtFuture::makeReadyFuture(Fetch{});
}
