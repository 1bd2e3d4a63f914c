// Permission requests put to the user one question at a time, for a backend
// whose web view has no prompt of its own.
#pragma once

#include <functional>
#include <memory>

#include "platform/shell/dialog.h"

namespace orvek::shell {

// How to answer one request of the web view. The queue calls exactly one of
// the two, once.
struct PermissionReply {
  std::function<void()> allow;
  std::function<void()> deny;
};

// Shows a question and returns; `done` runs once with how it ended, later or
// at once.
using ShowQuestion =
    std::function<void(const MessageDialog& question, std::function<void(DialogOutcome)> done)>;

// Asks about the requests in the order they came, one at a time, and applies
// each answer to its own request only. When the window goes, every request
// still waiting is refused, and later ones are refused without a question.
// Loop thread only; an answer that comes after the queue is gone is dropped.
class PermissionQueue {
 public:
  explicit PermissionQueue(ShowQuestion show);
  ~PermissionQueue();  // refuses what still waits
  PermissionQueue(const PermissionQueue&) = delete;
  PermissionQueue& operator=(const PermissionQueue&) = delete;

  void ask(MessageDialog question, PermissionReply reply);
  void window_gone();

 private:
  class State;
  std::shared_ptr<State> state_;
};

}  // namespace orvek::shell
