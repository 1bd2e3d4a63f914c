// Permission requests put to the user one question at a time.
#include "platform/shell/permission_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/permission_question.h"

namespace orvek {
namespace {

using shell::DialogOutcome;
using shell::MessageDialog;
using shell::PermissionQueue;
using shell::PermissionReply;

const DialogOutcome kAllow{DialogOutcome::Kind::custom, "Allow"};
const DialogOutcome kDeny{DialogOutcome::Kind::custom, "Deny"};
const DialogOutcome kClosed{DialogOutcome::Kind::cancel, ""};

// Questions stay on screen until the test answers them.
struct Screen {
  struct Shown {
    std::string text;
    std::function<void(DialogOutcome)> done;
  };
  std::vector<Shown> shown;

  shell::ShowQuestion show() {
    return [this](const MessageDialog& question, std::function<void(DialogOutcome)> done) {
      shown.push_back({question.message, std::move(done)});
    };
  }
  void answer(std::size_t index, const DialogOutcome& outcome) { shown.at(index).done(outcome); }
};

// A question about `what` ("use your microphone").
MessageDialog question(const std::string& what) {
  return shell::permission_question("https://auth.tolvaorvek.com/call", what);
}

std::string text(const std::string& what) {
  return "https://auth.tolvaorvek.com wants to " + what + ".";
}

// What became of each request, in the order of the answers.
struct Requests {
  std::vector<std::string> answers;

  PermissionReply reply(const std::string& name) {
    return {[this, name] { answers.push_back(name + " allowed"); },
            [this, name] { answers.push_back(name + " denied"); }};
  }
};

using Answers = std::vector<std::string>;

TEST(PermissionQueue, AsksOneQuestionAtATimeAndEachAnswerIsItsOwn) {
  Screen screen;
  Requests requests;
  PermissionQueue queue(screen.show());
  queue.ask(question("use your microphone"), requests.reply("microphone"));
  queue.ask(question("know your location"), requests.reply("location"));
  ASSERT_EQ(screen.shown.size(), 1u);
  EXPECT_EQ(screen.shown[0].text, text("use your microphone"));

  // A request that comes while a question is open waits its turn too.
  queue.ask(question("show notifications"), requests.reply("notifications"));
  EXPECT_EQ(screen.shown.size(), 1u);

  screen.answer(0, kDeny);
  ASSERT_EQ(screen.shown.size(), 2u);
  EXPECT_EQ(screen.shown[1].text, text("know your location"));
  screen.answer(1, kAllow);
  ASSERT_EQ(screen.shown.size(), 3u);
  EXPECT_EQ(screen.shown[2].text, text("show notifications"));
  screen.answer(2, kClosed);  // closing the question refuses
  EXPECT_EQ(requests.answers,
            (Answers{"microphone denied", "location allowed", "notifications denied"}));
  EXPECT_EQ(screen.shown.size(), 3u);
}

TEST(PermissionQueue, AnAnswerThatComesAgainOrLateTouchesNoOtherRequest) {
  Screen screen;
  Requests requests;
  PermissionQueue queue(screen.show());
  queue.ask(question("use your microphone"), requests.reply("microphone"));
  queue.ask(question("know your location"), requests.reply("location"));
  screen.answer(0, kAllow);
  // The first question's answer again, this time refusing: the location's
  // question is open and only its own answer settles it.
  screen.answer(0, kDeny);
  EXPECT_EQ(requests.answers, (Answers{"microphone allowed"}));
  ASSERT_EQ(screen.shown.size(), 2u);
  screen.answer(1, kDeny);
  screen.answer(1, kAllow);
  EXPECT_EQ(requests.answers, (Answers{"microphone allowed", "location denied"}));
}

TEST(PermissionQueue, AQuestionThatCannotBeShownRefusesAndTheNextIsAsked) {
  // No screen: each question ends at once, failed.
  std::vector<std::string> asked;
  Requests requests;
  PermissionQueue queue([&](const MessageDialog& q, std::function<void(DialogOutcome)> done) {
    asked.push_back(q.message);
    done({DialogOutcome::Kind::failed, ""});
  });
  queue.ask(question("use your camera"), requests.reply("camera"));
  queue.ask(question("read your clipboard"), requests.reply("clipboard"));
  EXPECT_EQ(asked, (Answers{text("use your camera"), text("read your clipboard")}));
  EXPECT_EQ(requests.answers, (Answers{"camera denied", "clipboard denied"}));
}

TEST(PermissionQueue, ARequestMadeWhileAnAnswerIsAppliedComesAfterTheWaitingOnes) {
  Screen screen;
  Requests requests;
  PermissionQueue queue(screen.show());
  queue.ask(question("use your microphone"), {[&] {
                                                requests.answers.push_back("microphone allowed");
                                                queue.ask(question("use your camera"),
                                                          requests.reply("camera"));
                                              },
                                              [] {}});
  queue.ask(question("know your location"), requests.reply("location"));
  screen.answer(0, kAllow);
  ASSERT_EQ(screen.shown.size(), 2u);
  EXPECT_EQ(screen.shown[1].text, text("know your location"));
  screen.answer(1, kAllow);
  ASSERT_EQ(screen.shown.size(), 3u);
  EXPECT_EQ(screen.shown[2].text, text("use your camera"));
  screen.answer(2, kDeny);
  EXPECT_EQ(requests.answers, (Answers{"microphone allowed", "location allowed", "camera denied"}));
}

TEST(PermissionQueue, WhenTheWindowGoesEveryWaitingRequestIsRefused) {
  Screen screen;
  Requests requests;
  PermissionQueue queue(screen.show());
  queue.ask(question("use your microphone"), requests.reply("microphone"));
  queue.ask(question("know your location"), requests.reply("location"));
  queue.window_gone();
  EXPECT_EQ(requests.answers, (Answers{"microphone denied", "location denied"}));
  // The open question's answer comes after: it changes nothing, asks nothing.
  screen.answer(0, kAllow);
  EXPECT_EQ(requests.answers, (Answers{"microphone denied", "location denied"}));
  EXPECT_EQ(screen.shown.size(), 1u);
}

TEST(PermissionQueue, NothingIsAskedAfterTheWindowIsGone) {
  Screen screen;
  Requests requests;
  PermissionQueue queue(screen.show());
  queue.window_gone();
  queue.ask(question("use your microphone"), requests.reply("microphone"));
  EXPECT_EQ(requests.answers, (Answers{"microphone denied"}));
  EXPECT_TRUE(screen.shown.empty());
}

TEST(PermissionQueue, GoingAwayRefusesWhatWaitsAndIgnoresLaterAnswers) {
  Screen screen;
  Requests requests;
  auto queue = std::make_unique<PermissionQueue>(screen.show());
  queue->ask(question("use your microphone"), requests.reply("microphone"));
  queue->ask(question("know your location"), requests.reply("location"));
  queue.reset();
  EXPECT_EQ(requests.answers, (Answers{"microphone denied", "location denied"}));
  screen.answer(0, kAllow);
  EXPECT_EQ(requests.answers, (Answers{"microphone denied", "location denied"}));
}

}  // namespace
}  // namespace orvek
