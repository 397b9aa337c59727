#pragma once

#include "core/LocalizedText.h"
#include "platform/LoginItem.h"

#include <QObject>
#include <QString>
#include <optional>

// Whether the program starts at login. One process-wide instance; main thread only.
// The status is read at creation, after every change and whenever refresh() is called; changes
// made elsewhere in between are not observed.
class LaunchAtLogin : public QObject {
    Q_OBJECT
public:
    explicit LaunchAtLogin(LoginItem* item, QObject* parent = nullptr);

    // Made on first use with the installed platform's login item.
    static LaunchAtLogin& shared();
    static void resetShared();  // tests

    LoginItem::Status status() const { return m_status; }
    // The message of the last failed change in the current language; cleared when the next change starts.
    std::optional<QString> lastError() const { return currentText(m_lastError); }
    // On also while the item waits for the user's approval.
    bool isOn() const { return m_status == LoginItem::Status::Enabled || m_status == LoginItem::Status::RequiresApproval; }

    void setEnabled(bool enabled);
    void refresh();

signals:
    void changed();

private:
    LoginItem* m_item;
    LoginItem::Status m_status = LoginItem::Status::NotFound;
    std::optional<LocalizedText> m_lastError;
};
