#pragma once

#include <chrono>

// How the scheduler treats the calling thread.
namespace ThreadScheduling {

// Asks for time slices no longer than `slice` for the calling thread, keeping its policy and nice
// value. A thread that wakes for short bursts is then put on a core sooner, ahead of threads that
// run long, and is seldom taken off it before its burst ends. Threads it starts later inherit the
// setting. Returns false when the system keeps its own slices (a kernel without custom slices).
bool preferSlice(std::chrono::microseconds slice);

}  // namespace ThreadScheduling
