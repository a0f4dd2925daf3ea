// The signing side of Ed25519, which the program never needs (it only verifies what the maker's
// configuration server signed): the tests' stand-in of that server and the tests of the
// verification sign with it.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace sembrani::testing {

struct Ed25519KeyPair {
  std::string private_key;     // the 32-byte seed
  std::string der_public_key;  // DER SubjectPublicKeyInfo, as the program's verify key
};
Result<Ed25519KeyPair> ed25519_generate();
Result<std::string> ed25519_sign(std::string_view private_key, std::string_view message);

}  // namespace sembrani::testing
