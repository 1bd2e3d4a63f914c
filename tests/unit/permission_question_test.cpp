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

// What the backend reads from a request decides both the kind the program is
// asked about and the words of the question.
TEST(PermissionQuestion, AWishGivesTheKindAndTheWords) {
  using shell::PermissionKind;
  using shell::PermissionWish;
  struct Case {
    PermissionWish wish;
    PermissionKind kind;
    const char* text;
  };
  for (const Case& c : {
           Case{PermissionWish::microphone, PermissionKind::microphone, "use your microphone"},
           Case{PermissionWish::camera, PermissionKind::camera, "use your camera"},
           Case{PermissionWish::microphone_and_camera, PermissionKind::microphone,
                "use your microphone and camera"},
           Case{PermissionWish::screen, PermissionKind::other, "share your screen"},
           Case{PermissionWish::location, PermissionKind::geolocation, "know your location"},
           Case{PermissionWish::notifications, PermissionKind::notifications, "show notifications"},
           Case{PermissionWish::clipboard, PermissionKind::clipboard_read, "read your clipboard"},
           Case{PermissionWish::device_list, PermissionKind::other,
                "see which cameras and microphones you have"},
           Case{PermissionWish::pointer_lock, PermissionKind::other, "lock your mouse pointer"},
           Case{PermissionWish::protected_media, PermissionKind::other, "play protected media"},
           Case{PermissionWish::cookies_elsewhere, PermissionKind::other,
                "use its cookies while you visit another site"},
           Case{PermissionWish::unknown, PermissionKind::other, "use a feature of your computer"},
       }) {
    EXPECT_EQ(shell::permission_kind(c.wish), c.kind) << c.text;
    EXPECT_EQ(shell::wish_text(c.wish), c.text);
  }
}

}  // namespace
}  // namespace orvek
