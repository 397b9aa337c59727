# The readers of ~/.ssh/config and servers.json with what they need, Qt Core alone: built apart
# with the sanitizers for their tests (tests/sanitizers) and with libFuzzer (tests/fuzz).
set(TOLVANE_SSH_READER_SOURCES
  src/ssh/SSHConfigFile.cpp src/ssh/SSHConfigEntry.cpp src/ssh/SSHConfigIncludes.cpp src/ssh/SSHConfigPatterns.cpp src/ssh/SSHConfigUtf8Check.cpp src/ssh/SSHConfigLineJoiner.cpp src/ssh/SSHConfigKeywords.cpp
  src/ssh/SSHConfigRefusal.cpp src/ssh/SSHConfigPorts.cpp src/ssh/SSHConfigHosts.cpp src/ssh/SSHServer.cpp
  src/ssh/ServerHealthStatus.cpp
  src/ssh/ServerListScanner.cpp src/ssh/SSHServerStore.cpp
  src/core/JsonCoding.cpp src/core/Localization.cpp src/core/SaveFailureText.cpp
  src/platform/Defaults.cpp src/platform/Platform.cpp src/platform/Paths.cpp src/platform/RegularFile.cpp
  src/platform/StaleTemporaryFiles.cpp src/platform/linux/SafeFile.cpp)
list(TRANSFORM TOLVANE_SSH_READER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/../)
