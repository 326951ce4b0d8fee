#include "s7/src/client/job_window.h"

#include <algorithm>

namespace drovik {

void JobWindow::Begin(DrovikReadJob* jobs, int capacity) {
  jobs_ = jobs;
  capacity_ = std::max(capacity, 1);
  // Slots are kept from call to call, so that their item vectors keep what they have grown to.
  if (slots_.size() < static_cast<size_t>(capacity_)) slots_.resize(capacity_);
}

int JobWindow::in_flight() const {
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.open; }));
}

JobWindow::Slot* JobWindow::FreeSlot() {
  if (in_flight() >= capacity_) return nullptr;
  auto free =
      std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.open; });
  return free == slots_.end() ? nullptr : &*free;
}

void JobWindow::Open(Slot* slot, int index, uint16_t ref, Deadline due) {
  slot->open = true;
  slot->index = index;
  slot->ref = ref;
  slot->due = due;
}

JobWindow::Slot* JobWindow::Find(uint16_t ref) {
  auto found = std::find_if(slots_.begin(), slots_.end(),
                            [ref](const Slot& slot) { return slot.open && slot.ref == ref; });
  return found == slots_.end() ? nullptr : &*found;
}

JobWindow::Slot* JobWindow::FirstDue() {
  Slot* first = nullptr;
  for (Slot& slot : slots_) {
    if (slot.open && (first == nullptr || slot.due < first->due)) first = &slot;
  }
  return first;
}

void JobWindow::Answer(Slot* slot, int result) {
  jobs_[slot->index].Result = result;
  slot->open = false;
}

int JobWindow::FailInFlight(int code) {
  int failed = 0;
  for (Slot& slot : slots_) {
    if (!slot.open) continue;
    Answer(&slot, code);
    ++failed;
  }
  return failed;
}

void JobWindow::Abandon() {
  for (Slot& slot : slots_) slot.open = false;
}

}  // namespace drovik
