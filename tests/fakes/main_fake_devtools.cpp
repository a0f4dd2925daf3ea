// fake_devtools [--page URL] [--value JSON]: a DevTools endpoint whose list holds one page target
// at URL and whose every evaluation answers the JSON value. Prints "PORT <n>" and serves until
// its standard input closes.
#include <iostream>
#include <string>

#include "fakes/devtools_fake.h"

int main(int argc, char** argv) {
  sembrani::fakes::FakeDevtools fake;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--page") {
      fake.set_page(argv[i + 1]);
    } else if (flag == "--value") {
      auto value = nlohmann::json::parse(argv[i + 1], nullptr, false);
      if (value.is_discarded()) {
        std::cerr << "--value: not JSON\n";
        return 2;
      }
      fake.script({{sembrani::fakes::DevtoolsStep::value(value)}});
    } else {
      std::cerr << "unknown flag " << flag << "\n";
      return 2;
    }
  }
  std::cout << "PORT " << fake.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
