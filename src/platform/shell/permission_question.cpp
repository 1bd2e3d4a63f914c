#include "platform/shell/permission_question.h"

#include "common/url.h"

namespace orvek::shell {

std::string requesting_origin(std::string_view address) {
  if (address.empty()) return "This page";
  auto url = parse_url(address);
  if (!url) return "This page";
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
