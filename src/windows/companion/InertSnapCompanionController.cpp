/*
 * Each operation does nothing, so no panel opens and no window moves; changed() is not emitted
 * from here either.
 */
#include "windows/companion/InertSnapCompanionController.h"

void InertSnapCompanionController::dismiss() {}
void InertSnapCompanionController::start(WindowManager* manager) {}
void InertSnapCompanionController::stop() {}
void InertSnapCompanionController::suggest(const QRect& frame, const SwitchableWindow& source,
                                           const std::optional<SnapWindowMetadata>& knownSource) {}
