// fake_config [--config JSON] [--reply NAME]: the remote-configuration server, serving the JSON
// configuration signed with a key made for this run. NAME is one of signed, busy, not-json,
// missing-config, missing-signature, bad-signature, foreign-key, unsigned-copy-differs, slow.
// Prints "PORT <n>" and "KEY <Base64 DER public key>" and serves until its standard input closes.
#include <iostream>
#include <map>
#include <string>

#include "fakes/config_fake.h"

int main(int argc, char** argv) {
  using sembrani::fakes::ConfigReply;
  const std::map<std::string, ConfigReply> replies = {
      {"signed", ConfigReply::Signed},
      {"busy", ConfigReply::Busy},
      {"not-json", ConfigReply::NotJson},
      {"missing-config", ConfigReply::MissingConfig},
      {"missing-signature", ConfigReply::MissingSignature},
      {"bad-signature", ConfigReply::BadSignature},
      {"foreign-key", ConfigReply::ForeignKey},
      {"unsigned-copy-differs", ConfigReply::UnsignedCopyDiffers},
      {"slow", ConfigReply::Slow},
  };
  sembrani::fakes::FakeConfigServer fake;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--config") {
      auto value = nlohmann::json::parse(argv[i + 1], nullptr, false);
      if (value.is_discarded()) {
        std::cerr << "--config: not JSON\n";
        return 2;
      }
      fake.set_config(value);
    } else if (flag == "--reply") {
      auto it = replies.find(argv[i + 1]);
      if (it == replies.end()) {
        std::cerr << "--reply: unknown answer " << argv[i + 1] << "\n";
        return 2;
      }
      fake.set_reply(it->second);
    } else {
      std::cerr << "unknown flag " << flag << "\n";
      return 2;
    }
  }
  std::cout << "PORT " << fake.port() << "\n"
            << "KEY " << fake.verify_key() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
