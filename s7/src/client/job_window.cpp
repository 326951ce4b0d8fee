#include "s7/src/client/job_window.h"

#include <algorithm>

namespace drovik {

uint16_t JobWindow::NextRef() {
  if (++last_ref_ == 0) last_ref_ = 1;
  answered_refs_.reset(last_ref_);
  return last_ref_;
}

void JobWindow::Begin(DrovikReadJob* jobs, DrovikListJob* lists, int capacity) {
  jobs_ = jobs;
  lists_ = lists;
  answered_.clear();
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

void JobWindow::Open(Slot* slot, bool list, int index, uint16_t ref, Deadline due) {
  slot->open = true;
  slot->list = list;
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

int32_t& JobWindow::ResultOf(const Slot& slot) {
  return slot.list ? lists_[slot.index].Result : jobs_[slot.index].Result;
}

void JobWindow::Answer(Slot* slot, int result) {
  MarkAnswered(slot->ref);
  answered_.emplace_back(slot->list, slot->index);
  ResultOf(*slot) = result;
  slot->open = false;
}

void JobWindow::AnswerPiece(Slot* slot) {
  MarkAnswered(slot->ref);
  slot->open = false;
}

int JobWindow::FailInFlight(int code) {
  int failed = 0;
  for (Slot& slot : slots_) {
    if (!slot.open) continue;
    ResultOf(slot) = code;
    slot.open = false;
    ++failed;
  }
  return failed;
}

void JobWindow::FailAnswered(int code) {
  for (const auto& [list, index] : answered_) {
    (list ? lists_[index].Result : jobs_[index].Result) = code;
  }
}

void JobWindow::Abandon() {
  for (Slot& slot : slots_) slot.open = false;
}

}  // namespace drovik
