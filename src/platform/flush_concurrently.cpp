/*
 * Runs `flush` on each handle at once, one thread per handle, and returns each result at its
 * handle's index; with a single handle it flushes on the calling thread instead.
 */
#include <thread>

#include "platform/file_system.h"

std::vector<FsError> FlushConcurrently(const std::vector<FsHandle>& handles,
                                       const std::function<FsError(FsHandle)>& flush) {
  std::vector<FsError> results(handles.size());
  if (handles.size() == 1) {
    results[0] = flush(handles[0]);
    return results;
  }
  std::vector<std::thread> threads;
  threads.reserve(handles.size());
  for (size_t i = 0; i < handles.size(); ++i) {
    threads.emplace_back([&results, &handles, &flush, i] { results[i] = flush(handles[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}
