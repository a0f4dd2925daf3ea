// The yardstick of the server benchmarks: a minimal cpp-httplib program answering one route with
// the same JSON as the program's health route. Same socket settings as the program (no-delay, long
// keep-alive), so the comparison shows what the program adds: guard, router, envelope, state.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100000);
  server.Get("/api/health", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"ok\":true,\"port\":" + std::to_string(port) + ",\"version\":\"8.1.0\"}",
                    "application/json");
  });
  if (!server.bind_to_port("127.0.0.1", port)) return 1;
  std::printf("PORT %d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
