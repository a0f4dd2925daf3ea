#include "app/settings.h"

namespace sembrani::app {

BuiltinSettings shipped_settings() {
  BuiltinSettings s;
  s.config_server_url = SEMBRANI_CONFIG_SERVER_URL;
  s.config_verify_key = SEMBRANI_CONFIG_VERIFY_KEY;
  while (!s.config_server_url.empty() && s.config_server_url.back() == '/')
    s.config_server_url.pop_back();
  return s;
}

}  // namespace sembrani::app
