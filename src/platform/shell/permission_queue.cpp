#include "platform/shell/permission_queue.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace orvek::shell {

class PermissionQueue::State : public std::enable_shared_from_this<State> {
 public:
  explicit State(ShowQuestion show) : show_(std::move(show)) {}

  void ask(MessageDialog question, PermissionReply reply) {
    if (gone_) {
      reply.deny();
      return;
    }
    waiting_.push_back({next_id_++, std::move(question), std::move(reply)});
    ask_next();
  }

  void window_gone() {
    gone_ = true;
    asking_ = false;
    // Taken out first: a refusal may bring a new request, refused at once.
    std::deque<Waiting> refused = std::move(waiting_);
    waiting_.clear();
    for (auto& request : refused) request.reply.deny();
  }

 private:
  struct Waiting {
    std::uint64_t id;
    MessageDialog question;
    PermissionReply reply;
  };

  // The front request is the one asked while `asking_`.
  void ask_next() {
    if (asking_ || gone_ || waiting_.empty()) return;
    asking_ = true;
    std::weak_ptr<State> self = weak_from_this();
    const std::uint64_t id = waiting_.front().id;
    // A copy: the dialog may end, and its request leave the queue, at once.
    const MessageDialog question = waiting_.front().question;
    show_(question, [self, id](DialogOutcome outcome) {
      if (auto state = self.lock()) state->answered(id, outcome);
    });
  }

  // An answer counts for the request it was asked about, and only while that
  // one is still waiting.
  void answered(std::uint64_t id, const DialogOutcome& outcome) {
    if (!asking_ || waiting_.empty() || waiting_.front().id != id) return;
    Waiting request = std::move(waiting_.front());
    waiting_.pop_front();
    asking_ = false;
    if (is_confirmed(request.question, outcome)) {
      request.reply.allow();
    } else {
      request.reply.deny();
    }
    ask_next();
  }

  ShowQuestion show_;
  std::deque<Waiting> waiting_;
  std::uint64_t next_id_ = 0;
  bool asking_ = false;
  bool gone_ = false;
};

PermissionQueue::PermissionQueue(ShowQuestion show)
    : state_(std::make_shared<State>(std::move(show))) {}

PermissionQueue::~PermissionQueue() { state_->window_gone(); }

void PermissionQueue::ask(MessageDialog question, PermissionReply reply) {
  // Held through the call: an answer given at once may end the queue's owner.
  std::shared_ptr<State> state = state_;
  state->ask(std::move(question), std::move(reply));
}

void PermissionQueue::window_gone() {
  std::shared_ptr<State> state = state_;
  state->window_gone();
}

}  // namespace orvek::shell
