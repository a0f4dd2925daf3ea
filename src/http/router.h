// The route table and its matcher: exact paths first, else the catch-all "/{*path}". A path's
// methods decide: HEAD goes to GET's handler, a method the path lacks answers 405 with Allow.
// Every handler runs behind a catch-all that turns an escaped exception into a 500 envelope.
// Each route says whether its handler may wait, which decides the thread it runs on.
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

// Whether a handler may wait: on e-Kinerja, the browser, Gemini, a pause, another server. One
// that may runs on a worker of its own and its reply is posted back to the connection; one that
// never waits (a few lookups, local storage, an embedded asset) is answered on the network thread
// that read its request, which serves many other connections meanwhile. A route that does not
// say is taken to wait.
enum class Waits { Maybe, Never };

struct Route {
  Method method;
  std::string path;  // "/{*path}" is the catch-all
  Handler handler;
  Waits waits = Waits::Maybe;
};

inline constexpr const char* kCatchAll = "/{*path}";

class Router {
 public:
  explicit Router(std::vector<Route> routes);

  struct Match {
    const Handler* handler = nullptr;  // null: `refusal` answers
    Waits waits = Waits::Maybe;        // the handler's
    std::string param;                 // the catch-all's parameter
    std::optional<Reply> refusal;      // 405 with Allow, or 400 for an unusable path
  };
  // What answers this method (as received, "HEAD" included) on this decoded path.
  Match match(std::string_view method, const std::string& path) const;

  // Runs the handler behind the exception catch-all.
  static Reply call(const Handler& handler, const Request& req);

 private:
  struct ForMethod {
    Method method;
    Handler handler;
    Waits waits;
  };
  struct Entry {
    std::vector<ForMethod> methods;  // in registration order
    std::string allow;               // e.g. "GET,HEAD,PUT,DELETE"
  };
  const Entry* find(const std::string& path, std::string& param) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> exact_;
  std::optional<size_t> catch_all_;
};

std::string_view method_name(Method m);

}  // namespace sembrani::http
