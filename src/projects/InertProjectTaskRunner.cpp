#include "projects/InertProjectTaskRunner.h"

bool InertProjectTaskRunner::isBusy(const QUuid& projectID) const { return false; }
