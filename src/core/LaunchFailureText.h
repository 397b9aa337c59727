#pragma once

#include "platform/LaunchFailure.h"

// The sentence a launch failure is shown as, in the interface language.
QString launchFailureText(const LaunchFailure& failure);
