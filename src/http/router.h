// The route table and its matcher: exact paths first, else the catch-all "/{*path}". A path's
// methods decide: HEAD goes to GET's handler, a method the path lacks answers 405 with Allow.
// Every handler runs behind a catch-all that turns an escaped exception into a 500 envelope.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::http {

enum class Method { Get, Post, Put, Delete, Patch };

// A handler sees the request alone: what else it works with (storage, the e-Kinerja road, its
// feature's state) it was bound to when the route table was built.
using Handler = std::function<Reply(const Request&)>;

struct Route {
  Method method;
  std::string path;  // "/{*path}" is the catch-all
  Handler handler;
};

inline constexpr const char* kCatchAll = "/{*path}";

class Router {
 public:
  explicit Router(std::vector<Route> routes);

  struct Match {
    const Handler* handler = nullptr;  // null: `refusal` answers
    std::string param;                 // the catch-all's parameter
    std::optional<Reply> refusal;      // 405 with Allow, or 400 for an unusable path
  };
  // What answers this method (as received, "HEAD" included) on this decoded path.
  Match match(std::string_view method, const std::string& path) const;

  // Runs the handler behind the exception catch-all.
  static Reply call(const Handler& handler, const Request& req);

 private:
  struct Entry {
    std::vector<std::pair<Method, Handler>> methods;  // in registration order
    std::string allow;                                // e.g. "GET,HEAD,PUT,DELETE"
  };
  const Entry* find(const std::string& path, std::string& param) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> exact_;
  std::optional<size_t> catch_all_;
};

std::string_view method_name(Method m);

}  // namespace sembrani::http
