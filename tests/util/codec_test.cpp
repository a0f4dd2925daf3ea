/*
 * Pins down the text and crypto helpers that the token and configuration code builds on, chiefly
 * which input they refuse.
 */
#include <gtest/gtest.h>

#include "util/crypto.h"
#include "util/text.h"

namespace sembrani {
namespace {

TEST(Base64, RoundTripsAndRefusesAnythingOutsideTheAlphabet) {
  std::string bytes = "\x00\xff\xfe hello \x01";
  bytes.push_back('\0');
  for (auto alphabet : {crypto::B64::Standard, crypto::B64::Url}) {
    std::string text = crypto::base64_encode(bytes, alphabet);
    EXPECT_EQ(crypto::base64_decode(text, alphabet), bytes);
  }
  // Standard text is padded and Base64url is not: two bytes give "YWI=" in one and three
  // characters in the other.
  EXPECT_EQ(crypto::base64_encode("ab"), "YWI=");
  EXPECT_EQ(crypto::base64_encode("\xfb\xff", crypto::B64::Url), "-_8");
  for (const char* bad : {"YWI", "YW I=", "YWI=\n", "Y=WI", "YWI*"})
    EXPECT_EQ(crypto::base64_decode(bad), std::nullopt) << bad;
  // Padding is optional when decoding Base64url, but the standard alphabet's "+" and "/" are
  // refused.
  EXPECT_EQ(crypto::base64_decode("-_8=", crypto::B64::Url), "\xfb\xff");
  EXPECT_EQ(crypto::base64_decode("+/8=", crypto::B64::Url), std::nullopt);
}

TEST(Hex, DecodesEitherCaseAndRefusesOddOrForeignText) {
  // The length is given because a C string would end at the leading zero byte.
  EXPECT_EQ(crypto::hex_decode("00Ff"), std::string("\x00\xff", 2));
  EXPECT_EQ(crypto::hex_encode(std::string("\x00\xff", 2)), "00ff");
  EXPECT_EQ(crypto::hex_decode("abc"), std::nullopt);
  EXPECT_EQ(crypto::hex_decode("zz"), std::nullopt);
}

TEST(AesGcm, OpensOnlyWhatWasSealedUnderTheSameKeyNonceAndFullTag) {
  std::string key(32, 'k'), nonce(12, 'n');
  auto sealed = crypto::aes_gcm_seal(key, nonce, "rahasia");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->tag.size(), 16u);
  EXPECT_EQ(crypto::aes_gcm_open(key, nonce, sealed->ciphertext, sealed->tag), "rahasia");
  std::string tampered = sealed->ciphertext;
  tampered[0] ^= 1;
  EXPECT_FALSE(crypto::aes_gcm_open(key, nonce, tampered, sealed->tag));
  // GCM itself allows shorter tags, so the length has to be checked separately.
  EXPECT_FALSE(crypto::aes_gcm_open(key, nonce, sealed->ciphertext, sealed->tag.substr(0, 12)));
  EXPECT_FALSE(crypto::aes_gcm_open(std::string(32, 'x'), nonce, sealed->ciphertext, sealed->tag));
}

TEST(Text, TrimAndCountWorkOnCharactersNotBytes) {
  EXPECT_EQ(trim("\xE3\x80\x80 kata\t\n"), "kata");  // ideographic space is white space
  EXPECT_EQ(trim("   "), "");
  // A byte that is not valid UTF-8 counts as one character.
  EXPECT_EQ(char_count("é\xff"), 2u);
  EXPECT_EQ(take_chars("ééé", 2), "éé");
  // The dotted capital becomes "i" plus a combining dot.
  EXPECT_EQ(to_lower("ÉTAT İ"), "état i̇");
  EXPECT_EQ(to_valid_utf8("a\xffz"), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace sembrani
