#pragma once

namespace FreeMemory {
// Hands the allocator's free pages back to the system. A burst of large short-lived allocations
// (a backlog of long copies waiting to be written, a long history read at start-up) otherwise
// stays in the process's resident size long after it was freed. Costs a walk of the free lists:
// call it off the GUI thread, after such a burst, not per allocation.
void giveBack();
}  // namespace FreeMemory
