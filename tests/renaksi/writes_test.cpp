// Action plans, evidence and realisations through the local routes: the bodies and paths the
// fake e-Kinerja received, compared whole, and what the model holds afterwards. Direct road.
#include <gtest/gtest.h>

#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

// Checks the translation from local request bodies to what the service receives: defaults,
// trimming, cutting, type conversion and path escaping. Most tests run a table of cases against
// one app and read back the newest request with last, comparing the body whole so that an extra or
// missing member fails as well. Requests lacking an id or a usable link must be answered with a
// message and leave the fake's log empty. Other tests follow a write into the model to confirm
// that it took effect and that a repeated delete fails.
const std::string kLinkRequired = "Link bukti dukung wajib diisi (diawali https://).";
const std::string kLinkScheme = "Link bukti dukung wajib diawali https:// atau http://";

// What the fake received last: its body as JSON (null without one) and whether a body came.
struct Sent {
  std::string method, target;
  json body;
  bool has_body = false;
  bool has_content_type = false;
};

// Reports the newest request only, so it has to be called before the next one is made. If nothing
// was received, method and target are empty and the body is null.
Sent last(const EkinerjaApp& e) {
  auto r = e.last_sent();
  if (!r) return {};
  Sent s{r->method, r->target, nullptr, !r->body.empty(), r->header("Content-Type").has_value()};
  // An unreadable body becomes the text "not JSON" instead of null, so it can't be mistaken for a
  // request without a body.
  if (s.has_body) s.body = parse_json(r->body).value_or(json("not JSON"));
  return s;
}

// Builds the expected body of an added plan: the defaults for an empty item, with the given
// members replacing them. For example, {"target": "5"} changes the target and leaves the other
// nine members as they are. Edits reuse it and then replace mode and id.
json plan_payload(json changes) {
  json p = {{"mode", "add"},
            {"id", nullptr},
            {"bagian", "individu"},
            {"skp_rhk_id", nullptr},
            {"deskripsi", ""},
            {"target", "1"},
            {"is_trajectory", nullptr},
            {"target_renaksi", nullptr},
            {"satuan_renaksi", nullptr},
            {"skp_indikator_id", nullptr}};
  for (auto& [k, v] : changes.items()) p[k] = v;
  return p;
}

TEST(RencanaAksiWrite, BuildsThePayloadFromTheItem) {
  struct Case {
    const char* name;
    json item;
    json payload_changes;
  };
  const std::string satuan30 = "Dokumen Dokumen Dokumen Dokum";  // 29 + "X" below
  // Target takes the item's target first, then target_renaksi, then "1": 5 with "7" sends "5" and
  // "7", while "3" in target_renaksi alone sends "3" in both. The unit is cut to 25 characters, so
  // the 30-character one ends after "D" of the fourth word. Wrong types fall back to the default
  // (unit 3 gives null, bagian 2 gives "individu"), but an empty bagian is a valid text and stays.
  // The description loses white space at its ends and keeps the double space inside.
  const std::vector<Case> cases = {
      {"an empty item", json::object(), json::object()},
      {"an item that is not an object", json::array({1}), json::object()},
      {"a numeric target and a text target_renaksi",
       {{"target", 5}, {"target_renaksi", "7"}},
       {{"target", "5"}, {"target_renaksi", "7"}}},
      {"target_renaksi only",
       {{"target_renaksi", "3"}},
       {{"target", "3"}, {"target_renaksi", "3"}}},
      {"a numeric target_renaksi only",
       {{"target_renaksi", 4}},
       {{"target", "4"}, {"target_renaksi", "4"}}},
      {"a text target is not trimmed", {{"target", " 2 "}}, {{"target", " 2 "}}},
      {"a unit of 30 characters",
       {{"satuan_renaksi", satuan30 + "X"}},
       {{"satuan_renaksi", "Dokumen Dokumen Dokumen D"}}},
      {"a unit of multi-byte letters is cut by characters",
       {{"satuan_renaksi", "éééééééééééééééééééééééééééé"}},
       {{"satuan_renaksi", "ééééééééééééééééééééééééé"}}},
      {"a unit of another type", {{"satuan_renaksi", 3}}, json::object()},
      {"bagian as a number", {{"bagian", 2}}, json::object()},
      {"an empty bagian stays empty", {{"bagian", ""}}, {{"bagian", ""}}},
      {"deskripsi trimmed of Unicode white space",
       {{"deskripsi", " \n\tMenyusun  modul\u3000\u00a0"}},
       {{"deskripsi", "Menyusun  modul"}}},
      {"is_trajectory 1", {{"is_trajectory", 1}}, {{"is_trajectory", "1"}}},
      {"is_trajectory \"0\"", {{"is_trajectory", "0"}}, {{"is_trajectory", "0"}}},
      {"is_trajectory true", {{"is_trajectory", true}}, {{"is_trajectory", "true"}}},
      {"is_trajectory null", {{"is_trajectory", nullptr}}, json::object()},
      {"ids copied whatever their type",
       {{"skp_rhk_id", 12}, {"skp_indikator_id", "ind-2"}},
       {{"skp_rhk_id", 12}, {"skp_indikator_id", "ind-2"}}},
      {"members not named are not sent",
       {{"x", 1}, {"id", "ra-9"}, {"mode", "edit"}},
       json::object()},
  };
  EkinerjaApp e;
  // Each case runs as an add and as an edit, because both must build the same payload from the
  // item.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e.call("POST", "/api/rencana-aksi",
           json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"item", c.item}});
    Sent s = last(e);
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-2/rencana_aksi");
    EXPECT_EQ(s.body, plan_payload(c.payload_changes)) << s.body.dump();

    // The edit goes to 2026-1, the period where the test expects the existing plan ra-1.
    e.call("PUT", "/api/rencana-aksi",
           json{{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"id", "ra-1"}, {"item", c.item}});
    s = last(e);
    EXPECT_EQ(s.method, "PUT");
    EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-1/rencana_aksi/ra-1");
    json edit = plan_payload(c.payload_changes);
    // Mode and id come from the route and the request's own id. The case whose item holds "ra-9"
    // and "edit" shows that the item can't override them.
    edit["mode"] = "edit";
    edit["id"] = "ra-1";
    EXPECT_EQ(s.body, edit) << s.body.dump();
  }
}

TEST(RencanaAksiWrite, AddEditAndDeleteChangeWhatTheReadsShow) {
  EkinerjaApp e;
  auto added = e.call("POST", "/api/rencana-aksi",
                      json{{"skpId", "skp-2026"},
                           {"periode", "2026-2"},
                           {"item",
                            {{"deskripsi", "Membuat soal"},
                             {"skp_rhk_id", "rhk-2"},
                             {"skp_indikator_id", "ind-3"},
                             {"target_renaksi", "2"}}}});
  ASSERT_EQ(added.status, 200) << added.text;
  // The service assigns the id, so the delete and the model check below have to take it from this
  // answer.
  std::string id = added.body["data"]["id"].get<std::string>();

  auto read = e.call("GET", "/api/rencana-aksi?skpId=skp-2026&periode=2026-2");
  ASSERT_EQ(read.status, 200) << read.text;
  // Position 1 then 0 leads to rhk-2 and its indicator ind-3, the ids given in the item; the
  // period had no plan there before, hence the size of 1.
  const json& plans = read.body["data"]["rencana_aksi"][1]["indikators"][0]["rencana_aksi"];
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0]["deskripsi"], "Membuat soal");

  auto deleted = e.call("DELETE", "/api/rencana-aksi",
                        json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"id", id}});
  EXPECT_EQ(deleted.status, 200) << deleted.text;
  Sent s = last(e);
  EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-2/rencana_aksi/" + id);
  // A delete carries neither a body nor a Content-Type, although the local request that caused it
  // had a JSON body.
  EXPECT_FALSE(s.has_body);
  EXPECT_FALSE(s.has_content_type);
  EXPECT_TRUE(e.model.plan("skp-2026", "2026-2", id).is_null());

  // The service's "not found" on a second delete comes back as a failure of the call.
  auto again = e.call("DELETE", "/api/rencana-aksi",
                      json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"id", id}});
  EXPECT_EQ(again.status, 502);
  EXPECT_EQ(again.body["error"], "Not Found");
}

TEST(RecordRoutes, AnEmptyRecordIdIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* method;
    const char* path;
    json body;
    const char* message;
  };
  // A valid link, so that in the evidence edit the id is the one thing that can be refused.
  const json link = {{"bukti_eviden", "https://drive.example/x"}};
  // An id counts as empty when it is missing, is an empty text or is not a text at all, as with
  // the number 5. The message names the kind of record, and for a realisation the required id is
  // that of the indicator.
  const std::vector<Case> cases = {
      {"PUT",
       "/api/rencana-aksi",
       {{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"item", json::object()}},
       "ID rencana aksi wajib diisi."},
      {"DELETE",
       "/api/rencana-aksi",
       {{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"id", ""}},
       "ID rencana aksi wajib diisi."},
      {"PUT",
       "/api/eviden",
       {{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"id", 5}, {"item", link}},
       "ID bukti dukung wajib diisi."},
      {"DELETE",
       "/api/eviden",
       {{"skpId", "skp-2026"}, {"periode", "2026-1"}},
       "ID bukti dukung wajib diisi."},
      {"PUT",
       "/api/realisasi",
       {{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"item", json::object()}},
       "ID indikator wajib diisi."},
      {"POST", "/api/hitung-realisasi", {{"bagian", "individu"}}, "ID rencana aksi wajib diisi."},
      {"PUT",
       "/api/daily",
       {{"item", {{"skp_id", "skp-2026"}, {"periode_id", "2026-3-h"}}}},
       "ID kegiatan harian wajib diisi."},
  };
  EkinerjaApp e;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto res = e.call(c.method, c.path, c.body);
    EXPECT_EQ(res.status, 502);  // refused before sending, answered as a failed call
    EXPECT_EQ(res.body, (json{{"ok", false}, {"error", c.message}}));
  }
  // Checked once after the loop: the app is shared, so a request from any of the cases would show
  // here.
  EXPECT_TRUE(e.sent().empty());
}

TEST(RecordRoutes, IdsOfAwkwardCharactersArriveAsOneSegmentIntact) {
  // The second SKP of the fixture: "SKP/é ?&", period "2025/1 ?&é", plan "ra/é ?&", indicator
  // "ind/é ?&", evidence "ev/é ?&".
  const std::string skp = "SKP/é ?&", periode = "2025/1 ?&é";
  // Each id must stay one path segment. The slash becomes %2F, é its two UTF-8 bytes %C3%A9, the
  // space %20, the question mark %3F and the ampersand %26. A bare slash would split the segment,
  // and a bare question mark would start the query.
  const std::string base = "/api/skp/SKP%2F%C3%A9%20%3F%26/penilaian/2025%2F1%20%3F%26%C3%A9";
  EkinerjaApp e;

  auto edit =
      e.call("PUT", "/api/rencana-aksi",
             json{{"skpId", skp},
                  {"periode", periode},
                  {"id", "ra/é ?&"},
                  {"item", {{"deskripsi", "Rencana baru"}, {"skp_indikator_id", "ind/é ?&"}}}});
  EXPECT_EQ(edit.status, 200) << edit.text;
  EXPECT_EQ(last(e).target, base + "/rencana_aksi/ra%2F%C3%A9%20%3F%26");
  EXPECT_EQ(e.model.plan(skp, periode, "ra/é ?&")["deskripsi"], "Rencana baru");

  auto real = e.call("PUT", "/api/realisasi",
                     json{{"skpId", skp},
                          {"periode", periode},
                          {"indikatorId", "ind/é ?&"},
                          {"item", {{"realisasi", "1 Dokumen"}}}});
  EXPECT_EQ(real.status, 200) << real.text;
  EXPECT_EQ(last(e).target, base + "/realisasi/ind%2F%C3%A9%20%3F%26");
  EXPECT_EQ(e.model.realisasi(skp, periode, "ind/é ?&")["realisasi"], "1 Dokumen");

  // The request names neither SKP nor period, and the path holds just the part and the plan id, so
  // the service has to find the plan by its id alone.
  auto recalc = e.call("POST", "/api/hitung-realisasi",
                       json{{"bagian", "individu"}, {"renaksiId", "ra/é ?&"}});
  EXPECT_EQ(recalc.status, 200) << recalc.text;
  Sent s = last(e);
  EXPECT_EQ(s.target, "/api/daily_activity/renaksi/individu/ra%2F%C3%A9%20%3F%26/hitung_realisasi");
  // Unlike a delete, the recalculation sends a body: an empty object.
  EXPECT_EQ(s.body, json::object());

  // Kept in a variable because it is sent twice. The first delete removes the record, and the
  // second must fail because it is gone.
  json del = {{"skpId", skp}, {"periode", periode}, {"id", "ev/é ?&"}};
  EXPECT_EQ(e.call("DELETE", "/api/eviden", del).status, 200);
  s = last(e);
  // The request gives no bagian, so the last segment is the default "individu".
  EXPECT_EQ(s.target, base + "/eviden/ev%2F%C3%A9%20%3F%26/individu");
  EXPECT_FALSE(s.has_body);
  EXPECT_TRUE(e.model.eviden(skp, periode, "ev/é ?&").is_null());
  EXPECT_EQ(e.call("DELETE", "/api/eviden", del).status, 502);

  // The local query writes a space as a plus sign. It has to be decoded and then escaped again,
  // since the service's path expects %20.
  auto got = e.call("GET", "/api/eviden?skpId=SKP%2F%C3%A9+%3F%26&periode=2025%2F1+%3F%26%C3%A9");
  EXPECT_EQ(got.status, 200) << got.text;
  EXPECT_EQ(last(e).target, base + "/eviden?master=1");
}

TEST(EvidenWrite, BuildsEachPayloadAndRefusesABadLinkWithoutARequest) {
  // 600 characters, 1178 bytes: the limits count characters.
  const std::string link600 = [] {
    std::string s = "https://drive.example/";
    for (int i = 0; i < 578; ++i) s += "é";
    return s;
  }();
  const std::string link256 = "https://drive.example/" + std::string(234, 'b');  // 256 chars
  const std::string name300(300, 'n');
  const std::string accented300 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "é";
    return s;
  }();
  // é takes two bytes in UTF-8, so 255 characters are 510 bytes; an odd length here would split a
  // letter.
  const std::string accented255 = accented300.substr(0, 255 * 2);
  struct Case {
    const char* name;
    std::string renaksi_id;  // empty: indicator level
    json item;
    // Also decides which checks the loop runs: without a value the case expects a refusal, with
    // one it expects this exact body.
    std::optional<json> sent;  // the body, or none when refused
    std::string message;       // the refusal
  };
  // Evidence on a plan sends three members and drops the indicator id, while evidence on an
  // indicator sends the full set. The link limit differs as well: 255 characters on a plan, 600 on
  // an indicator, so link600 just passes and one more letter is refused with 601 in the message.
  // Links that are too long are refused, but names are cut to 255. A missing name becomes "Bukti
  // dukung", whereas a blank one is sent empty. The scheme must be in lower case.
  const std::vector<Case> cases = {
      {"on a plan: bagian, name and link only",
       "ra-2",
       {{"bukti_eviden", "  https://drive.example/a  "},
        {"eviden", " Foto "},
        {"skp_indikator_id", "x"}},
       json{
           {"bagian", "individu"}, {"eviden", "Foto"}, {"bukti_eviden", "https://drive.example/a"}},
       ""},
      {"on an indicator",
       "",
       {{"bukti_eviden", "http://drive.example/b"},
        {"bagian", "atasan"},
        {"skp_indikator_id", "ind-2"}},
       json{{"mode", "add"},
            {"bagian", "atasan"},
            {"eviden", "Bukti dukung"},
            {"bukti_eviden", "http://drive.example/b"},
            {"skp_id", "skp-2026"},
            {"skp_indikator_id", "ind-2"},
            {"skp_eviden_id", nullptr}},
       ""},
      {"a blank name stays empty, a long one is cut by characters",
       "",
       {{"bukti_eviden", link600}, {"eviden", accented300}, {"skp_indikator_id", "ind-1"}},
       json{{"mode", "add"},
            {"bagian", "individu"},
            {"eviden", accented255},
            {"bukti_eviden", link600},
            {"skp_id", "skp-2026"},
            {"skp_indikator_id", "ind-1"},
            {"skp_eviden_id", nullptr}},
       ""},
      {"a blank name",
       "ra-2",
       {{"bukti_eviden", "https://x.example"}, {"eviden", "   "}},
       json{{"bagian", "individu"}, {"eviden", ""}, {"bukti_eviden", "https://x.example"}},
       ""},
      {"a 300-character name",
       "ra-2",
       {{"bukti_eviden", "https://x.example"}, {"eviden", name300}},
       json{{"bagian", "individu"},
            {"eviden", name300.substr(0, 255)},
            {"bukti_eviden", "https://x.example"}},
       ""},
      {"no link", "", {{"eviden", "Foto"}}, std::nullopt, kLinkRequired},
      {"a blank link", "ra-2", {{"bukti_eviden", " \t "}}, std::nullopt, kLinkRequired},
      {"a link that is not a text", "", {{"bukti_eviden", 5}}, std::nullopt, kLinkRequired},
      {"ftp", "", {{"bukti_eviden", "ftp://drive.example/a"}}, std::nullopt, kLinkScheme},
      {"a scheme in capitals",
       "",
       {{"bukti_eviden", "HTTPS://drive.example/a"}},
       std::nullopt,
       kLinkScheme},
      {"a link over 255 characters on a plan",
       "ra-2",
       {{"bukti_eviden", link256}},
       std::nullopt,
       "Link bukti dukung terlalu panjang (256 karakter); paling banyak 255 karakter."},
      {"a link over 600 characters on an indicator",
       "",
       {{"bukti_eviden", link600 + "c"}},
       std::nullopt,
       "Link bukti dukung terlalu panjang (601 karakter); paling banyak 600 karakter."},
  };
  EkinerjaApp e;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The app is shared by the cases, so without this the empty-log check for a refusal would find
    // the requests of earlier cases.
    e.fake.clear_requests();
    json body = {{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"item", c.item}};
    // Left out altogether at indicator level; the presence of renaksiId is what sends the evidence
    // to a plan.
    if (!c.renaksi_id.empty()) body["renaksiId"] = c.renaksi_id;
    auto res = e.call("POST", "/api/eviden", body);
    // A refusal ends the case here, because there is no request to inspect.
    if (!c.sent) {
      EXPECT_EQ(res.status, 502);
      EXPECT_EQ(res.body, (json{{"ok", false}, {"error", c.message}}));
      EXPECT_TRUE(e.sent().empty());
      continue;
    }
    Sent s = last(e);
    // The path depends on the level: plan evidence goes under rencana_aksi, indicator evidence
    // directly under the period.
    EXPECT_EQ(s.target, c.renaksi_id.empty()
                            ? "/api/skp/skp-2026/penilaian/2026-1/eviden"
                            : "/api/skp/skp-2026/penilaian/2026-1/rencana_aksi/ra-2/eviden");
    EXPECT_EQ(s.body, *c.sent) << s.body.dump();
  }
}

TEST(EvidenWrite, AnEditCarriesTheIdTwiceAndADeleteDefaultsItsPart) {
  EkinerjaApp e;
  auto res = e.call("PUT", "/api/eviden",
                    json{{"skpId", "skp-2026"},
                         {"periode", "2026-1"},
                         {"id", "ev-3"},
                         {"item",
                          {{"bukti_eviden", " https://drive.example/baru "},
                           {"eviden", "Rekap baru"},
                           {"bagian", "atasan"},
                           {"skp_indikator_id", "ind-3"}}}});
  EXPECT_EQ(res.status, 200) << res.text;
  Sent s = last(e);
  EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-1/eviden/ev-3");
  // The id stands in the path and again as skp_eviden_id, the member that is null when evidence is
  // added. The link arrives trimmed, as it does on an add.
  EXPECT_EQ(s.body, (json{{"mode", "edit"},
                          {"bagian", "atasan"},
                          {"eviden", "Rekap baru"},
                          {"bukti_eviden", "https://drive.example/baru"},
                          {"skp_id", "skp-2026"},
                          {"skp_indikator_id", "ind-3"},
                          {"skp_eviden_id", "ev-3"}}));
  EXPECT_EQ(e.model.eviden("skp-2026", "2026-1", "ev-3")["bukti_eviden"],
            "https://drive.example/baru");

  // The number 3 is not a usable part, so the path ends in "individu" instead of carrying the
  // number or failing.
  res = e.call("DELETE", "/api/eviden",
               json{{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"id", "ev-1"}, {"bagian", 3}});
  EXPECT_EQ(res.status, 200) << res.text;
  // Has to be read again, since s still holds the edit.
  s = last(e);
  EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-1/eviden/ev-1/individu");
  EXPECT_FALSE(s.has_body);
  EXPECT_FALSE(s.has_content_type);
}

TEST(Realisasi, BuildsThePayloadFromTheItem) {
  struct Case {
    const char* name;
    json item;
    json sent;
  };
  // Gives the body expected for an empty item, with the case's changes laid over it; the SKP and
  // indicator ids match those in the request below.
  auto payload = [](json changes) {
    json p = {{"realisasi", "SESUAI"},       {"sumber_data", "INTERNAL"},
              {"bagian", "individu"},        {"skp_id", "skp-2026"},
              {"skp_indikator_id", "ind-2"}, {"skp_penilaian_id", nullptr}};
    for (auto& [k, v] : changes.items()) p[k] = v;
    return p;
  };
  // A missing realisation or one of another type becomes "SESUAI", but a blank text counts as
  // given and is sent empty: "   " gives "", while the number 4 gives "SESUAI". The assessment id
  // is copied with its type, so 77 must not turn into "77".
  const std::vector<Case> cases = {
      {"an empty item", json::object(), payload(json::object())},
      {"trimmed texts",
       {{"realisasi", "  4 Dokumen "}, {"sumber_data", " SIASN "}},
       payload({{"realisasi", "4 Dokumen"}, {"sumber_data", "SIASN"}})},
      {"a blank realisation stays empty", {{"realisasi", "   "}}, payload({{"realisasi", ""}})},
      {"a numeric assessment id stays a number",
       {{"skp_penilaian_id", 77}, {"bagian", "atasan"}},
       payload({{"skp_penilaian_id", 77}, {"bagian", "atasan"}})},
      {"a realisation of another type", {{"realisasi", 4}}, payload(json::object())},
  };
  EkinerjaApp e;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = e.call("PUT", "/api/realisasi",
                      json{{"skpId", "skp-2026"},
                           {"periode", "2026-2"},
                           {"indikatorId", "ind-2"},
                           {"item", c.item}});
    EXPECT_EQ(res.status, 200) << res.text;
    Sent s = last(e);
    EXPECT_EQ(s.target, "/api/skp/skp-2026/penilaian/2026-2/realisasi/ind-2");
    EXPECT_EQ(s.body, c.sent) << s.body.dump();
  }

  // The plan ra-31 belongs to none of the writes above, so its sum comes from the fixture's
  // activities. The numeric bagian falls back to "individu" in the path.
  auto res = e.call("POST", "/api/hitung-realisasi", json{{"renaksiId", "ra-31"}, {"bagian", 1}});
  EXPECT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["data"]["realisasi_renaksi"], 4);  // da-1, da-2 and da-3: 1 + 1 + 2
  Sent s = last(e);
  EXPECT_EQ(s.target, "/api/daily_activity/renaksi/individu/ra-31/hitung_realisasi");
  EXPECT_EQ(s.body, json::object());
}

}  // namespace
}  // namespace sembrani
