// The facts a backend reports about the document on screen: the committed
// address kept from load events, and the origin a page call is credited with.
#include "platform/shell/top_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvek {
namespace {

using shell::CommittedAddress;
using shell::PageCallRequest;
using shell::TopDocument;

constexpr const char* kSiteOrigin = "https://tolvaorvek.com";
constexpr const char* kSite = "https://tolvaorvek.com/veskel";
constexpr const char* kWww = "https://www.tolvaorvek.com/veskel/";

TEST(CommittedAddress, NothingUntilTheFirstDocumentCommits) {
  CommittedAddress address;
  address.load_requested();
  address.address_seen(kSite);  // the requested address, not a document
  EXPECT_FALSE(address.address());
  address.load_started();
  address.load_committed(kSite);
  EXPECT_EQ(address.address(), kSite);
}

TEST(CommittedAddress, APendingNavigationAndItsRedirectsNeverShow) {
  CommittedAddress address;
  address.load_started();
  address.load_committed(kWww);
  address.load_ended();

  address.load_started();
  address.address_seen("https://www.tolvaorvek.com/redirect-held");
  address.address_seen("https://tolvaorvek.com/veskel?hold");  // the redirect's target
  EXPECT_TRUE(address.navigation_pending());
  EXPECT_EQ(address.address(), kWww);

  address.load_committed("https://tolvaorvek.com/veskel?hold");
  EXPECT_EQ(address.address(), "https://tolvaorvek.com/veskel?hold");
}

TEST(CommittedAddress, SameDocumentChangesShowWhenNoNavigationIsPending) {
  CommittedAddress address;
  address.load_started();
  address.load_committed(kSite);
  // Before the load finishes and after it: pushState and fragments.
  address.address_seen("https://tolvaorvek.com/veskel/pushed");
  EXPECT_EQ(address.address(), "https://tolvaorvek.com/veskel/pushed");
  address.load_ended();
  address.address_seen("https://tolvaorvek.com/mock/full/1#q2");
  EXPECT_EQ(address.address(), "https://tolvaorvek.com/mock/full/1#q2");
}

TEST(CommittedAddress, AFailedNavigationLeavesTheOldDocument) {
  CommittedAddress address;
  address.load_started();
  address.load_committed(kSite);
  address.load_ended();
  address.load_started();
  address.address_seen("https://tolvaorvek.com/mock/full/1");
  address.load_ended();  // failed before it committed
  EXPECT_EQ(address.address(), kSite);
  address.address_seen(kSite);  // the engine's address falls back
  EXPECT_EQ(address.address(), kSite);
}

TEST(TopDocumentScript, JoinsPrimitiveStringsOnly) {
  const std::string script(shell::kTopDocumentScript);
  EXPECT_NE(script.find("__ORVEK_BRIDGE__"), std::string::npos);
  EXPECT_NE(script.find("location.href"), std::string::npos);
  // A page can replace JSON, String and the prototypes' toJSON; the script
  // must neither call them nor hand back a structured value.
  EXPECT_EQ(script.find("JSON"), std::string::npos);
  EXPECT_EQ(script.find("String("), std::string::npos);
  EXPECT_EQ(script.find('['), std::string::npos);
}

TEST(TopDocumentScript, ResultIsReadBackOrRejected) {
  struct Case {
    const char* json;
    std::optional<TopDocument> expected;
  };
  const std::vector<Case> cases = {
      {R"("0a1b https://tolvaorvek.com https://tolvaorvek.com/veskel")",
       TopDocument{"0a1b", "https://tolvaorvek.com", kSite}},
      {R"("0a1b null https://tolvaorvek.com/veskel")", TopDocument{"0a1b", "null", kSite}},
      {R"("  https://outside.test/landing")", TopDocument{"", "", "https://outside.test/landing"}},
      {R"("0a1b null about:blank")", TopDocument{"0a1b", "null", "about:blank"}},
      {R"("0a1b null ")", std::nullopt},
      {R"("0a1b https://tolvaorvek.com/veskel")", std::nullopt},
      {R"("0a1b")", std::nullopt},
      {R"(["0a1b","null","https://tolvaorvek.com/veskel"])", std::nullopt},
      {"null", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = shell::parse_top_document(c.json);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->document_id, c.expected->document_id);
      EXPECT_EQ(got->origin, c.expected->origin);
      EXPECT_EQ(got->address, c.expected->address);
    }
  }
}

TEST(PageCallOrigin, OnlyTheDocumentOnScreenWithARealOriginGetsItsAddress) {
  const TopDocument on_screen{"0a1b", kSiteOrigin, kSite};
  struct Case {
    const char* what;
    std::string sender;
    std::optional<TopDocument> on_screen;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {"the document on screen", "0a1b", on_screen, kSite},
      {"the same address in a sandbox", "0a1b", TopDocument{"0a1b", "null", kSite}, ""},
      {"a data: document", "0a1b", TopDocument{"0a1b", "null", "data:text/html,x"}, ""},
      {"a document whose bridge saw no origin", "0a1b", TopDocument{"0a1b", "", kSite}, ""},
      {"a pop-up or the document before a commit", "ffff", on_screen, ""},
      {"a message that names no document", "", on_screen, ""},
      {"a top frame without the bridge", "", TopDocument{"", "", kSite}, ""},
      {"an unreadable top frame", "0a1b", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::page_call_origin(c.sender, c.on_screen), c.origin);
  }
}

// A fake top frame: answers each read as told and records what was asked.
struct FakeTopFrame {
  std::vector<std::string> scripts;
  Result<std::string> answer =
      std::string("\"0a1b https://tolvaorvek.com https://tolvaorvek.com/veskel\"");

  shell::TopFrameReader reader() {
    return [this](std::string_view script, std::function<void(Result<std::string>)> done) {
      scripts.emplace_back(script);
      done(answer);
    };
  }
};

std::string credited_origin(FakeTopFrame& frame, const std::string& sender) {
  PageCallRequest request;
  request.command = "set_app_title";
  request.origin = "https://tolvaorvek.com/forged";  // whatever came in is replaced
  std::string origin = "not delivered";
  shell::credit_page_call(std::move(request), sender, frame.reader(),
                          [&](PageCallRequest delivered) { origin = delivered.origin; });
  return origin;
}

TEST(CreditPageCall, OneReadOfTheTopFrameDecidesTheOrigin) {
  FakeTopFrame frame;
  EXPECT_EQ(credited_origin(frame, "0a1b"), kSite);
  EXPECT_EQ(credited_origin(frame, "ffff"), "");
  ASSERT_EQ(frame.scripts.size(), 2u);  // one evaluation per call
  EXPECT_EQ(frame.scripts[0], shell::kTopDocumentScript);

  // The top frame moved on to another document (the www form) in between.
  frame.answer =
      std::string("\"cc33 https://www.tolvaorvek.com https://www.tolvaorvek.com/veskel/\"");
  EXPECT_EQ(credited_origin(frame, "0a1b"), "");
  EXPECT_EQ(credited_origin(frame, "cc33"), kWww);

  // Then to a page of the site served in a sandbox: the same address, no origin.
  frame.answer = std::string("\"dd44 null https://tolvaorvek.com/veskel\"");
  EXPECT_EQ(credited_origin(frame, "dd44"), "");

  frame.answer = fail("the web view is gone");
  EXPECT_EQ(credited_origin(frame, "0a1b"), "");
}

}  // namespace
}  // namespace orvek
