// The main thread's task queue, standing in for dispatch onto the phone's main queue: any thread
// posts a task, the host loop runs the waiting tasks on the main thread before each display tick.
#pragma once

#include <cstddef>
#include <functional>

namespace kovo::host {

// Marks the calling thread as the main thread (the first thread to post or drain is taken when
// none was marked).
void SetMainThreadToCurrent();
bool IsMainThread();

// Queues the task for the main thread; safe from any thread.
void PostToMainThread(std::function<void()> task);
// Runs the task on the main thread and waits for it: at once on the main thread itself, else
// posted and waited for (the main thread must be draining).
void RunOnMainThreadAndWait(const std::function<void()>& task);
// Runs every task waiting now, in posting order, on the calling (main) thread; tasks those tasks
// post wait for the next drain. Returns the number run.
size_t DrainMainThreadQueue();

}  // namespace kovo::host
