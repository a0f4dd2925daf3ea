/*
 * Groups the routes by path once, at construction, and then only reads that table. match() finds
 * the entry for a path and picks the handler by method, or gives a ready refusal; call() runs the
 * handler.
 */
#include "http/router.h"

#include "util/text.h"

namespace sembrani::http {

std::string_view method_name(Method m) {
  switch (m) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
    case Method::Patch:
      return "PATCH";
  }
  return "GET";
}

Router::Router(std::vector<Route> routes) {
  for (auto& r : routes) {
    size_t index;
    if (r.path == kCatchAll) {
      if (!catch_all_) {
        // An index, not a pointer, as entries_ may move its elements while it grows.
        catch_all_ = entries_.size();
        entries_.emplace_back();
      }
      index = *catch_all_;
    } else {
      // The index offered is that of the entry appended next; a path seen before keeps its old
      // one.
      auto [it, inserted] = exact_.try_emplace(r.path, entries_.size());
      if (inserted) entries_.emplace_back();
      index = it->second;
    }
    Entry& e = entries_[index];
    // If a path registers a method twice, match() takes the first.
    e.methods.push_back({r.method, std::move(r.handler), r.waits});
    if (!e.allow.empty()) e.allow += ",";
    e.allow += method_name(r.method);
    if (r.method == Method::Get) e.allow += ",HEAD";
  }
}

const Router::Entry* Router::find(const std::string& path, std::string& param) const {
  // An exact path leaves param empty, which also skips the UTF-8 check in match().
  if (auto it = exact_.find(path); it != exact_.end()) return &entries_[it->second];
  // The catch-all takes every path of one or more characters after the first "/".
  if (catch_all_ && path.size() > 1 && path.front() == '/') {
    param = path.substr(1);
    return &entries_[*catch_all_];
  }
  return nullptr;
}

Router::Match Router::match(std::string_view method, const std::string& path) const {
  Match out;
  const Entry* entry = find(path, out.param);
  if (!entry) {
    Reply r;
    r.status = 405;
    // Empty, so the server sends no Content-Type with this bodiless reply.
    r.content_type.clear();
    r.header("Allow", catch_all_ ? "GET,HEAD" : "");
    out.refusal = std::move(r);
    return out;
  }
  std::string_view wanted = method == "HEAD" ? "GET" : method;
  for (const auto& [m, handler, waits] : entry->methods) {
    if (method_name(m) == wanted) {
      // Checked once the method fits, so a wrong method on such a path gets 405, not 400.
      if (!out.param.empty() && !is_valid_utf8(out.param)) {
        out.refusal = plain_refusal(400, "Invalid URL: path is not valid UTF-8");
        return out;
      }
      // Points into entries_, so the router must outlive the call, which may run later on a
      // worker.
      out.handler = &handler;
      out.waits = waits;
      return out;
    }
  }
  Reply r;
  r.status = 405;
  r.content_type.clear();
  r.header("Allow", entry->allow);
  out.refusal = std::move(r);
  return out;
}

Reply Router::call(const Handler& handler, const Request& req) {
  try {
    return handler(req);
  } catch (...) {
    // An exception that escaped on a network thread would leave the client without a reply. Its
    // text is not passed on.
    return json_error_text(500, kInternalError);
  }
}

}  // namespace sembrani::http
