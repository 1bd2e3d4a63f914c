/*
 * Turns a page's permission request into what the program and the user see. permission_kind gives
 * the kind passed to the program's permission handler, and wish_text gives the words for what the
 * page wants. permission_question builds a warning dialog that names the requesting origin and
 * offers Allow and Deny buttons.
 */
#include "platform/shell/permission_question.h"

#include "common/url.h"

namespace orvek::shell {

PermissionKind permission_kind(PermissionWish wish) {
  switch (wish) {
    case PermissionWish::microphone:
    case PermissionWish::microphone_and_camera:
      // A combined microphone-and-camera request is reported as microphone only, so the handler is
      // asked about a single kind.
      return PermissionKind::microphone;
    case PermissionWish::camera:
      return PermissionKind::camera;
    case PermissionWish::location:
      return PermissionKind::geolocation;
    case PermissionWish::notifications:
      return PermissionKind::notifications;
    case PermissionWish::clipboard:
      return PermissionKind::clipboard_read;
    // Screen sharing, device list, pointer lock, protected media, cookies elsewhere and unknown
    // all become other.
    default:
      return PermissionKind::other;
  }
}

std::string_view wish_text(PermissionWish wish) {
  switch (wish) {
    case PermissionWish::microphone:
      return "use your microphone";
    case PermissionWish::camera:
      return "use your camera";
    case PermissionWish::microphone_and_camera:
      return "use your microphone and camera";
    case PermissionWish::screen:
      return "share your screen";
    case PermissionWish::location:
      return "know your location";
    case PermissionWish::notifications:
      return "show notifications";
    case PermissionWish::clipboard:
      return "read your clipboard";
    case PermissionWish::device_list:
      return "see which cameras and microphones you have";
    case PermissionWish::pointer_lock:
      return "lock your mouse pointer";
    case PermissionWish::protected_media:
      return "play protected media";
    case PermissionWish::cookies_elsewhere:
      return "use its cookies while you visit another site";
    case PermissionWish::unknown:
      // unknown and any value not listed leave the switch and get the generic text below.
      break;
  }
  return "use a feature of your computer";
}

std::string requesting_origin(std::string_view address) {
  if (address.empty()) return "This page";
  auto url = parse_url(address);
  if (!url) return "This page";
  // A parsed address without a host is named by its whole href rather than left blank.
  if (!url->host) return url->href;
  std::string origin = url->scheme + "://" + *url->host;
  if (url->port) {
    origin += ':';
    origin += std::to_string(*url->port);
  }
  return origin;
}

MessageDialog permission_question(std::string_view page_address, std::string_view wish) {
  MessageDialog question;
  question.title = kPermissionQuestionTitle;
  question.message = requesting_origin(page_address) + " wants to " + std::string(wish) + ".";
  question.kind = MessageKind::warning;
  question.ok_label = kAllowLabel;
  question.cancel_label = kDenyLabel;
  return question;
}

}  // namespace orvek::shell
