#pragma once

#include "quit/QuitCapsule.h"

#include <memory>

class DisplayScreens;
class QuitProtectionHUD;

// The capsule window of quit protection, made on first use.
class QuitCapsuleWindow : public QuitCapsule {
public:
    // displays: whether a compositor runs, which the capsule's shape follows.
    explicit QuitCapsuleWindow(const DisplayScreens* displays = nullptr);
    ~QuitCapsuleWindow() override;
    void show(const QString& title, const QString& detail, const std::optional<QDateTime>& deadline) override;
    void hide() override;

private:
    const DisplayScreens* m_displays;
    std::unique_ptr<QuitProtectionHUD> m_hud;
};
