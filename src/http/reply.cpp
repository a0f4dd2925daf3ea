/*
 * Builds the replies the HTTP layer sends: the JSON builders end in json_reply, which serialises
 * the value, while refusals and downloads fill a Reply directly.
 */
#include "http/reply.h"

namespace sembrani::http {

Reply json_reply(const json& value, int status) {
  Reply r;
  r.status = status;
  try {
    // Invalid UTF-8 in a string becomes the replacement character here; the strict handler would
    // throw and turn the whole reply into the 500 below.
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    r.status = 500;
    r.content_type = "text/plain; charset=utf-8";
    r.body = e.what();
  }
  return r;
}

Reply json_ok(json members, int status) {
  // A value that is not an object is dropped, since setting a key on an array or string would
  // throw.
  if (!members.is_object()) members = json::object();
  // Set last, so it overwrites an "ok" among the members.
  members["ok"] = true;
  return json_reply(members, status);
}

Reply json_error(int status, std::string message) {
  return json_reply(json{{"ok", false}, {"error", std::move(message)}}, status);
}

Reply json_error_text(int status, std::string_view text) {
  return json_error(status, std::string(text));
}

Reply plain_refusal(int status, std::string text) {
  Reply r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

Reply attachment(std::string body, std::string content_type, std::string_view filename) {
  Reply r;
  r.content_type = std::move(content_type);
  r.body = std::move(body);
  r.header("Content-Disposition", "attachment; filename=\"" + std::string(filename) + "\"");
  return r;
}

int local_failure_status(const LocalFailure& failure) {
  switch (failure.kind) {
    case LocalKind::NotFound:
      return 404;
    case LocalKind::InvalidInput:
      return 400;
    case LocalKind::Unreadable:
    case LocalKind::Storage:
      return 500;
  }
  // Reached only by a kind outside the listed values.
  return 500;
}

Reply local_failure_reply(const LocalFailure& failure) {
  return json_error(local_failure_status(failure), failure.message);
}

}  // namespace sembrani::http
