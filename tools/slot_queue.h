// A bounded hand-over of buffer slots between the threads of the band pipeline.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace dotgen::host {

// Slots are indices into a fixed set of buffers, so the queue never holds more than
// that set and memory stays bounded. A producer puts slots and closes the queue when
// it is done; Abort wakes every waiter for good, whatever is still queued.
class SlotQueue {
 public:
  void Put(int slot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_.push_back(slot);
    }
    ready_.notify_one();
  }

  // Waits for a slot; false once the queue is aborted, or closed and empty.
  bool Take(int* slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return aborted_ || closed_ || !slots_.empty(); });
    if (aborted_ || slots_.empty()) return false;
    *slot = slots_.front();
    slots_.pop_front();
    return true;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  void Abort() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      aborted_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> slots_;
  bool closed_ = false;
  bool aborted_ = false;
};

}  // namespace dotgen::host
