// SPDX-License-Identifier: BSD-2-Clause
// Frames coded on several threads and handed on in stream order.
//
// One reader, on a thread of its own, takes the frames of the input in order
// into slots; workers, each on a thread of its own and with codec handles of
// its own for the whole run, code them; the caller, the writer, takes the
// slots back one by one in stream order and gives each back by asking for
// the next. A worker codes a unit: a run of frames that needs no picture
// from outside it (an intra frame, or a group: an intra frame and the inter
// frames coded against it), from its first frame to its last, each as soon
// as it is read; units go to the workers in stream order, and the reader
// says where each starts.
//
// Where the input allows it, reading is two steps: the reader locates each
// frame in the input (cheap: where its bytes are, and whether it starts a
// unit) and the frame's bytes are filled in later, by whoever gets to it
// first: the reader, while it has no worker waiting for a frame and fewer
// frames read ahead than there are workers, or the worker that codes it. So
// one reader copying the pictures does not bound many workers, one or two
// workers still have their input read beside them, and the frames read and
// not yet coded stay about two per worker however long the units are. The
// reader reads ahead only where the process has a core for it beside the
// workers: on one core it would only push the frame being coded out of the
// caches, and the picture read just before it is coded is read from them.
//
// At most `window` frames are between the reader and the writer (read and
// not yet given back), and no more than a unit per worker and a frame more,
// counting units up to 8 frames as the longest one read so far (two frames
// per worker for intra frames), so the memory follows the window and not
// the stream; the reader waits for room. The oldest of them belong to the
// oldest unit, whose worker codes them, so the writer never waits for ever.
// Slots given back serve later frames with the buffers they hold.
//
// What the reader or a worker throws reaches the writer where it happened:
// Next() rethrows it once every frame before it has been handed out. The
// destructor stops the run wherever it is: every worker finishes the frame
// it codes and is joined; a reader that waits for input that does not come
// (a pipe) is left to end with the process, so the read function must own
// what it reads through. The threads take no asynchronous signal: those go
// to the writer's thread, which may hold them while it makes a temporary
// file.
#pragma once

#include <pthread.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "thread_count.h"

namespace orvo::tool {

template <class Slot>
class FramePipeline {
 public:
  // On the reader's thread: fills the slot with the next frame and says
  // whether it starts a unit (the first frame always does); false at the end.
  using ReadFn = std::function<bool(Slot& slot, bool& startsUnit)>;
  // On worker `worker`'s thread (0 to workers - 1): codes the slot's frame;
  // first: the first frame of its unit.
  using WorkFn = std::function<void(size_t worker, Slot& slot, bool first)>;
  // On the reader's thread or on a worker's, once per frame: reads the bytes
  // of a frame that the read function has only located. Empty: the read
  // function reads whole frames.
  using FillFn = std::function<void(Slot& slot)>;

  FramePipeline(size_t workers, size_t window, ReadFn read, WorkFn work, FillFn fill = {})
      : shared_(std::make_shared<Shared>(workers, window, AvailableCores() > workers, std::move(read), std::move(work),
                                         std::move(fill))) {
    const AsynchronousSignalsHeld held;  // the threads start with them blocked
    try {
      for (size_t w = 0; w < workers; ++w) workers_.emplace_back([s = shared_.get(), w] { s->Work(w); });
      reader_ = std::thread([s = shared_] { s->Read(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~FramePipeline() { Stop(); }
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The next slot in stream order, coded; null at the end of the input. The
  // slot is the caller's until the next call.
  Slot* Next() { return shared_->Next(); }

 private:
  class AsynchronousSignalsHeld {
   public:
    AsynchronousSignalsHeld() {
      sigset_t held;
      sigfillset(&held);
      for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, s);
      ::pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~AsynchronousSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

   private:
    sigset_t old_;
  };

  struct Entry {
    bool startsUnit = false, done = false;
    bool claimed = false, filled = false;  // its bytes: being read, read
    bool ahead = false;                    // read by the reader, not yet taken by its worker
    std::exception_ptr error;
  };

  // Everything the threads share, under one lock: frame n is in slot n % window.
  struct Shared {
    Shared(size_t n, size_t w, bool ahead, ReadFn r, WorkFn k, FillFn f)
        : workers(n), window(w), readAhead(ahead), slots(w), entries(w), read(std::move(r)), work(std::move(k)),
          fill(std::move(f)) {}

    Slot* Next() {
      std::unique_lock lock(m);
      if (handed) {
        handed = false;
        spare.push_back(std::move(slots[given % window]));  // its buffers serve a later frame
        ++given;
        changed.notify_all();
      }
      changed.wait(lock, [&] { return given < frames ? entries[given % window].done : ended; });
      if (given == frames) {
        if (readError) std::rethrow_exception(readError);
        return nullptr;
      }
      if (entries[given % window].error) std::rethrow_exception(entries[given % window].error);
      handed = true;
      return slots[given % window].get();
    }

    // Fills frame n, which the caller has claimed; under the lock, which it
    // lets go meanwhile.
    void Fill(std::unique_lock<std::mutex>& lock, uint64_t n) {
      Slot& slot = *slots[n % window];
      lock.unlock();
      std::exception_ptr error;
      try {
        fill(slot);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      Entry& e = entries[n % window];
      e.filled = true;
      if (error) e.error = error, e.done = true;
      changed.notify_all();
    }

    // For the reader: the oldest frame located and not claimed, claimed;
    // false if none, or if as many frames as there are workers wait read.
    bool ClaimOldest(uint64_t& n) {
      if (!readAhead || ahead >= workers) return false;
      for (fillFrom = std::max(fillFrom, given); fillFrom < frames; ++fillFrom) {
        Entry& e = entries[fillFrom % window];
        if (e.claimed) continue;
        e.claimed = e.ahead = true;
        ++ahead;
        n = fillFrom++;
        return true;
      }
      return false;
    }

    void Read() {
      for (uint64_t n = 0;; ++n) {
        Slot* slot = nullptr;
        {
          std::unique_lock lock(m);
          // Locates the next frame while there is room and a worker waits
          // for one (or none is left to fill); fills the oldest otherwise.
          for (uint64_t k; !stop;) {
            const bool room = n < given + std::min<uint64_t>(window, workers * (std::min<uint64_t>(longest, 8) + 1));
            if (room && (idle > 0 || !fill)) break;
            if (fill && ClaimOldest(k))
              Fill(lock, k);
            else if (room)
              break;
            else
              changed.wait(lock);
          }
          if (stop) break;
          std::unique_ptr<Slot>& s = slots[n % window];
          if (!s && !spare.empty()) s = std::move(spare.back()), spare.pop_back();
          if (!s) s = std::make_unique<Slot>();
          slot = s.get();
        }
        bool starts = false, more = false;
        std::exception_ptr error;
        try {
          more = read(*slot, starts);
        } catch (...) {
          error = std::current_exception();
        }
        std::lock_guard lock(m);
        if (error || !more) {
          readError = error;
          break;
        }
        entries[n % window] = Entry{starts || n == 0, false, !fill, !fill, false, nullptr};
        if (starts || n == 0) units.push_back(n), unitStart = n;
        longest = std::max(longest, n + 1 - unitStart);
        frames = n + 1;
        changed.notify_all();
      }
      // What is left to fill once the input has ended.
      std::unique_lock lock(m);
      for (uint64_t k; fill && !stop && ClaimOldest(k);) Fill(lock, k);
      ended = readerDone = true;
      changed.notify_all();
    }

    void Work(size_t worker) {
      std::unique_lock lock(m);
      for (;;) {
        ++idle;
        changed.wait(lock, [&] { return stop || !units.empty() || ended; });
        --idle;
        if (stop || units.empty()) return;
        const uint64_t first = units.front();
        units.pop_front();
        for (uint64_t n = first;; ++n) {
          if (!(n < frames || ended)) {
            ++idle;
            changed.wait(lock, [&] { return stop || n < frames || ended; });
            --idle;
          }
          // A frame handed on already while this worker waited started a
          // unit of another worker's (and its slot may hold a later frame).
          if (stop || n >= frames || n < given) break;
          Entry& e = entries[n % window];
          if (n != first && e.startsUnit) break;
          if (!e.claimed) {
            e.claimed = true;
            Fill(lock, n);
          }
          changed.wait(lock, [&] { return stop || e.filled; });
          if (stop) break;
          if (e.ahead) {
            e.ahead = false;
            --ahead;
            changed.notify_all();
          }
          if (e.done) continue;  // its bytes could not be read
          Slot& slot = *slots[n % window];
          lock.unlock();
          std::exception_ptr error;
          try {
            work(worker, slot, n == first);
          } catch (...) {
            error = std::current_exception();
          }
          lock.lock();
          e.error = error;
          e.done = true;
          changed.notify_all();
        }
      }
    }

    const size_t workers, window;
    const bool readAhead;  // the reader fills frames too
    std::vector<std::unique_ptr<Slot>> slots, spare;
    std::vector<Entry> entries;
    ReadFn read;
    WorkFn work;
    FillFn fill;
    std::mutex m;
    std::condition_variable changed;
    std::deque<uint64_t> units;  // the first frames of the units no worker has taken yet
    uint64_t frames = 0;         // read
    uint64_t given = 0;          // given back by the writer
    uint64_t fillFrom = 0;       // no frame before it is left to claim
    size_t idle = 0;             // workers waiting for a frame to be read
    size_t ahead = 0;            // frames the reader read that no worker has taken yet
    uint64_t unitStart = 0;      // the first frame of the unit read last
    uint64_t longest = 1;        // frames of the longest unit read so far
    bool handed = false;         // the writer holds frame `given`
    bool ended = false, stop = false, readerDone = false;
    std::exception_ptr readError;  // what the reader threw at frame `frames`
  };

  void Stop() {
    {
      std::lock_guard lock(shared_->m);
      shared_->stop = true;
      shared_->changed.notify_all();
    }
    for (std::thread& t : workers_)
      if (t.joinable()) t.join();
    if (!reader_.joinable()) return;
    std::unique_lock lock(shared_->m);
    const bool done =
        shared_->changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return shared_->readerDone; });
    lock.unlock();
    if (done)
      reader_.join();
    else
      reader_.detach();  // in a read that may never return; it holds what it uses
  }

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> workers_;
  std::thread reader_;
};

}  // namespace orvo::tool
