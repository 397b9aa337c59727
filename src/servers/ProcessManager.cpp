/*
 * Builds the port scan first, then the project launcher on that same scan, and passes the signals
 * of both on as its own. Each way of constructing the object runs connectParts() exactly once,
 * after both parts exist.
 */
#include "servers/ProcessManager.h"

ProcessManager::ProcessManager(QObject* parent)
    : QObject(parent), m_scan(std::make_unique<PortScan>()), m_servers(std::make_unique<ProjectServerLauncher>(*m_scan)) {
    connectParts();
}

// Connects nothing here: the constructor it delegates to already does, and a second connectParts()
// would emit each signal twice.
ProcessManager::ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent)
    : ProcessManager(std::move(runner), tools, nullptr, parent) {}

ProcessManager::ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools,
                               std::shared_ptr<KernelSockets> kernel, QObject* parent)
    : QObject(parent),
      m_scan(std::make_unique<PortScan>(std::move(runner), tools, std::move(kernel))),
      m_servers(std::make_unique<ProjectServerLauncher>(*m_scan)) {
    connectParts();
}

ProcessManager::~ProcessManager() = default;

void ProcessManager::connectParts() {
    connect(m_scan.get(), &PortScan::changed, this, &ProcessManager::changed);
    connect(m_servers.get(), &ProjectServerLauncher::changed, this, &ProcessManager::changed);
    connect(m_scan.get(), &PortScan::scanCompleted, this, &ProcessManager::scanCompleted);
}
