// The question asked when a permission request is left to the web view.
#include "platform/shell/permission_question.h"

#include <gtest/gtest.h>

namespace orvek {
namespace {

TEST(PermissionQuestion, NamesTheOriginAndTheWish) {
  const auto q =
      shell::permission_question("https://tolvaorvek.com/veskel?x=1#y", "know your location");
  EXPECT_EQ(q.message, "https://tolvaorvek.com wants to know your location.");
  EXPECT_EQ(q.title, "Permission request");
  EXPECT_EQ(q.ok_label, "Allow");
  EXPECT_EQ(q.cancel_label, "Deny");
  // Allow is the confirm button, everything else refuses.
  EXPECT_TRUE(shell::is_confirmed(q, {shell::DialogOutcome::Kind::custom, "Allow"}));
  EXPECT_FALSE(shell::is_confirmed(q, {shell::DialogOutcome::Kind::custom, "Deny"}));
  EXPECT_FALSE(shell::is_confirmed(q, {shell::DialogOutcome::Kind::cancel, ""}));
  EXPECT_FALSE(shell::is_confirmed(q, {shell::DialogOutcome::Kind::failed, ""}));
}

TEST(PermissionQuestion, RequestingOrigin) {
  struct Case {
    const char* address;
    const char* origin;
  };
  for (const Case& c : {Case{"https://auth.tolvaorvek.com/login", "https://auth.tolvaorvek.com"},
                        Case{"http://tolvaorvek.com:8080/a", "http://tolvaorvek.com:8080"},
                        Case{"https://tolvaorvek.com:443/a", "https://tolvaorvek.com"},
                        Case{"about:blank", "about:blank"}, Case{"", "This page"},
                        Case{"not an address", "This page"}}) {
    EXPECT_EQ(shell::requesting_origin(c.address), c.origin) << c.address;
  }
}

}  // namespace
}  // namespace orvek
