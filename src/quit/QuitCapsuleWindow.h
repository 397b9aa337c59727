#pragma once

#include "quit/QuitCapsule.h"

#include <memory>

class QuitProtectionHUD;

// The capsule window of quit protection, made on first use.
class QuitCapsuleWindow : public QuitCapsule {
public:
    QuitCapsuleWindow();
    ~QuitCapsuleWindow() override;
    void show(const QString& title, const QString& detail, const std::optional<QDateTime>& deadline) override;
    void hide() override;

private:
    std::unique_ptr<QuitProtectionHUD> m_hud;
};
