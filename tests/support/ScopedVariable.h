/*
 * Remembers a variable's earlier state and restores it on destruction, so nested scopes unwind in
 * reverse order.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets (or, given null, unsets) an environment variable for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    ~ScopedVariable() {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    // Tells an unset variable from an empty one; m_old alone would bring both back as empty.
    bool m_had;
    QByteArray m_old;
};
