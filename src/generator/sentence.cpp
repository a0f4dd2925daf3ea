#include "generator/sentence.h"

#include <array>

#include "util/text.h"

namespace sembrani::generator {

namespace {

// Action-plan descriptions are often written as indicators ("Jumlah dokumen ...",
// "Terlaksananya ..."); the sentence reads as an activity only without that head. Tried in this
// order, so the longer "jumlah ..." forms win over the bare "jumlah ". "terlaksannya " (sic) is
// a misspelling that users do write.
constexpr std::array<std::string_view, 32> kTopicPrefixes = {
    "jumlah dokumen ",   "jumlah laporan ",   "jumlah berkas ", "jumlah kegiatan ",
    "jumlah data ",      "jumlah layanan ",   "jumlah surat ",  "jumlah pasien ",
    "jumlah peserta ",   "jumlah siswa ",     "jumlah unit ",   "jumlah paket ",
    "jumlah ",           "banyaknya ",        "persentase ",    "tingkat ",
    "tersedianya ",      "terlaksananya ",    "tersusunnya ",   "meningkatnya ",
    "terkelolanya ",     "terverifikasinya ", "terlaksannya ",  "disusunnya ",
    "terfasilitasinya ", "tercapainya ",      "optimalnya ",    "terselenggaranya ",
    "melaksanakan ",     "menyusun ",         "membuat ",       "melakukan ",
};

// A prefix is cut only when more than this many bytes of topic would remain after it, so that
// "Jumlah data" stays whole instead of shrinking to "data".
constexpr size_t kPrefixMargin = 4;

// Trailing full stops and blanks, all of them: the sentence adds its own full stop, and a topic
// of nothing but ". . ." is no topic.
std::string without_trailing_stops(std::string_view text) {
  std::string s = trim(text);
  while (!s.empty() && s.back() == '.') {
    while (!s.empty() && s.back() == '.') s.pop_back();
    s = trim(s);
  }
  return s;
}

}  // namespace

std::string sentence_topic(std::string_view topic, std::string_view fallback) {
  std::string t = without_trailing_stops(topic);
  if (t.empty()) t = without_trailing_stops(fallback);
  // ASCII lower-casing is enough for ASCII prefixes and keeps bytes and characters aligned.
  std::string lower = ascii_lower(t);
  for (auto prefix : kTopicPrefixes) {
    if (lower.starts_with(prefix) && t.size() > prefix.size() + kPrefixMargin) {
      t = trim(std::string_view(t).substr(prefix.size()));
      break;
    }
  }
  if (t.empty()) return kFallbackTopic;
  return take_chars(t, kTopicMaxChars);
}

std::string compose_activity_text(const SentenceProfile& profile, std::string_view topic,
                                  std::string_view fallback, std::uint64_t variant) {
  const std::uint8_t domain = profile.domain < kDomainCount ? profile.domain : kGeneralDomain;
  auto domains = domain_phrases(domain);
  auto leaders = leadership_phrases(profile.level);
  const std::uint64_t d = variant;
  const std::uint64_t half = d / 2;

  // Leaders mostly write as leaders, with their field's own work in between: acting posts
  // alternate, the general domain (whose phrases say little) takes one in four from its own
  // table, every other domain two in five.
  bool use_domain;
  std::uint64_t index;
  if (leaders.empty()) {
    use_domain = true;
    index = d;
  } else if (profile.rangkap) {
    use_domain = d % 2 == 1;
    index = half;
  } else if (domain == kGeneralDomain) {
    use_domain = d % 4 == 3;
    index = half;
  } else {
    use_domain = d % 5 == 1 || d % 5 == 3;
    index = half;
  }
  const PhrasePair& pair =
      use_domain ? domains[index % domains.size()] : leaders[index % leaders.size()];

  std::string sentence;
  sentence.reserve(pair.opening.size() + pair.closing.size() + 140);
  sentence.append(pair.opening).append(" ").append(sentence_topic(topic, fallback));
  sentence.append(" ").append(pair.closing).append(".");
  if (char_count(sentence) > kSentenceMaxChars)
    sentence = take_chars(sentence, kSentenceMaxChars - 3) + "...";
  return sentence;
}

std::string generate_activity_text(const Classifier& classify, std::string_view topic,
                                   std::string_view fallback, std::string_view position,
                                   std::string_view unit, std::uint64_t variant,
                                   bool is_head_of_office) {
  SentenceProfile profile = classify(position, unit, fallback, topic, is_head_of_office);
  return compose_activity_text(profile, topic, fallback, variant);
}

}  // namespace sembrani::generator
