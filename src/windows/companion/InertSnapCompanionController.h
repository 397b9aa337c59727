#pragma once

#include "windows/companion/SnapCompanionController.h"

// Inert stand-in: offers no companion until the snap companion is built.
class InertSnapCompanionController : public SnapCompanionController {
public:
    using SnapCompanionController::SnapCompanionController;
    void dismiss() override;
    void start(WindowManager* manager) override;
    void stop() override;
    void suggest(const QRect& frame, const SwitchableWindow& source,
                 const std::optional<SnapWindowMetadata>& knownSource) override;
};
