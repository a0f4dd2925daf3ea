// The SKP builder's endpoints of the model: an SKP created through them shows up in the SKP list
// and its master view like the fixture's, with the RHKs, indikators and attachments written to
// it; a deleted SKP is gone.
#include "fakes/ekinerja_model.h"

namespace sembrani::fakes {

namespace {

using nlohmann::json;
using namespace model_json;

// The pointer leads into the SKP's own list, so a caller can write through it; adding another RHK
// to that list may invalidate it. A missing or malformed list counts as "no such RHK".
json* rhk_of(json& skp, const std::string& rhk_id) {
  if (!skp.contains("kinerja") || !skp["kinerja"].is_array()) return nullptr;
  for (auto& r : skp["kinerja"])
    if (text(r, "rhk_id") == rhk_id) return &r;
  return nullptr;
}

}  // namespace

void EkinerjaModel::install_skp_writes(FakeEkinerja& fake) {
  route(fake, "GET", "api/pegawai/detil", &EkinerjaModel::pegawai_detil);
  route(fake, "POST", "api/skp", &EkinerjaModel::skp_create);
  route(fake, "DELETE", "api/skp/{}", &EkinerjaModel::skp_delete);
  route(fake, "POST", "api/skp/{}/rhk", &EkinerjaModel::rhk_add);
  route(fake, "POST", "api/skp/{}/rhk/{}/ind", &EkinerjaModel::indikator_add);
  route(fake, "PUT", "api/skp/{}/lampiran", &EkinerjaModel::lampiran_put);
  route(fake, "POST", "api/skp/{}/ajukan", &EkinerjaModel::skp_ajukan);
  route(fake, "POST", "api/skp/{}/batalAjukan", &EkinerjaModel::skp_batal_ajukan);
  route(fake, "GET", "api/skp/{}/rhk_atasan/diagnosa", &EkinerjaModel::cascade_diagnosa);
}

Answer EkinerjaModel::pegawai_detil(const RecordedRequest&, const Captures&) {
  json profil = store_.value("profil", json::object());
  // A "detil" stored in the store is answered as it stands. The fallback is built from the
  // profile, so the nip and name agree with it.
  json detil = store_.value("detil", json{{"id", "pegawai-1"},
                                          {"nip", profil.value("nip", "")},
                                          {"nama", profil.value("nama", "")},
                                          {"dinas_pendidikan", true}});
  return Answer::envelope(detil);
}

Answer EkinerjaModel::skp_create(const RecordedRequest& r, const Captures&) {
  json body = body_of(r);
  // As in period_add, the id must be present and null: the client states that it is creating a
  // record, and the model chooses the id.
  if (!body.is_object() || text(body, "mode") != "add" || !body.contains("id") ||
      !body["id"].is_null())
    return refusal(422, "Data SKP tidak valid.");
  std::string awal = text(body, "periode_awal");
  if (awal.size() < 4) return refusal(422, "Periode SKP wajib diisi.");
  // The first four characters of the start date give the year, so "2026-01-01" becomes 2026. The
  // length test above ensures there are four to take.
  int year = std::atoi(awal.substr(0, 4).c_str());
  // One SKP per year: a second one starting in 2026 is refused even if its dates differ.
  for (const auto& skp : store_.value("skp", json::array()))
    if (skp.value("tahun", 0) == year) return refusal(422, "SKP untuk periode tersebut sudah ada.");
  // Drawn after all the checks, so a refused request does not use up an id.
  std::string id = next_id("skp");
  // The status and year are held both in info and on the SKP itself. Later changes of status must
  // write both copies, as skp_ajukan and skp_batal_ajukan do.
  json info = {{"tahun", year},
               {"status", "Draft"},
               {"pendekatan", body.value("pendekatan", json("kuantitatif"))},
               {"periode_awal", awal},
               {"periode_akhir", body.value("periode_akhir", json(""))},
               {"pegawai_id", body.value("pegawai_id", json(nullptr))},
               {"dinas_pendidikan", body.value("dinas_pendidikan", json(nullptr))}};
  // The lists start out as empty arrays, so a new SKP can be read and have RHKs and periods added
  // to it straight away.
  json skp = {{"id", id},
              {"tahun", year},
              {"status", "Draft"},
              {"info", info},
              {"kinerja", json::array()},
              {"periods", json::array()},
              {"penilaian", json::array()}};
  if (!store_.contains("skp") || !store_["skp"].is_array()) store_["skp"] = json::array();
  store_["skp"].push_back(skp);
  return Answer::envelope({{"id", id}, {"tahun", year}, {"status", "Draft"}});
}

// Erases the SKP's own entry with everything nested in it. Sections of the store keyed by SKP id,
// such as "cetak" or "pmm", are not touched.
Answer EkinerjaModel::skp_delete(const RecordedRequest&, const Captures& c) {
  if (!store_.contains("skp")) return refusal(404, "Not Found");
  auto& list = store_["skp"];
  for (auto it = list.begin(); it != list.end(); ++it)
    if (text(*it, "id") == c[0]) {
      // The erase invalidates the iterator, so the handler has to return here and not go on with
      // the loop.
      list.erase(it);
      return Answer::envelope(nullptr);
    }
  return refusal(404, "Not Found");
}

Answer EkinerjaModel::rhk_add(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  json body = body_of(r);
  if (!body.is_object() || text(body, "mode") != "add")
    return refusal(422, "Data RHK tidak valid.");
  if (text(body, "deskripsi").empty()) return refusal(422, "Deskripsi RHK wajib diisi.");
  std::string id = next_id("rhk");
  // The stored names differ from the request's: deskripsi becomes rhk, klasifikasi becomes bagian,
  // and rhk_atasan becomes rhk_atasan_id, the member cascade_diagnosa reads. An RHK sent without
  // rhk_atasan is stored with null there and so counts as not cascaded.
  json rhk = {{"rhk_id", id},
              {"rhk", body["deskripsi"]},
              {"bagian", body.value("klasifikasi", json("individu"))},
              {"jenis", body.value("jenis", json("utama"))},
              {"rhk_atasan_jenis", body.value("rhk_atasan_jenis", json(nullptr))},
              {"rhk_atasan_id", body.value("rhk_atasan", json(nullptr))},
              {"skp_organisasi_id", body.value("skp_organisasi", json(nullptr))},
              {"penugasan_dari", body.value("penugasan_dari", json(nullptr))},
              {"spm", body.value("spm", json(nullptr))},
              {"is_prioritas_nasional", body.value("is_prioritas_nasional", json(nullptr))},
              {"indikators", json::array()}};
  (*skp)["kinerja"].push_back(rhk);
  return Answer::envelope({{"id", id}, {"rhk", rhk["rhk"]}});
}

// An unknown SKP and an unknown RHK get the same 404. The indicator is written through the pointer
// from rhk_of, straight into the store.
Answer EkinerjaModel::indikator_add(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  json* rhk = skp ? rhk_of(*skp, c[1]) : nullptr;
  if (!rhk) return refusal(404, "Not Found");
  json body = body_of(r);
  // The RHK is named in both the path and the body, and the two must agree.
  if (!body.is_object() || text(body, "mode") != "add" || text(body, "rhk_id") != c[1])
    return refusal(422, "Data indikator tidak valid.");
  if (text(body, "deskripsi").empty()) return refusal(422, "Indikator wajib diisi.");
  // The same object is stored and answered, so the client sees the defaults that were filled in,
  // such as "kuantitas" for a missing aspek.
  json ind = {{"id", next_id("ind")},
              {"indikator", body["deskripsi"]},
              {"target", body.value("target", json(""))},
              {"aspek", body.value("aspek", json("kuantitas"))},
              {"perspektif", body.value("perspektif", json(nullptr))}};
  (*rhk)["indikators"].push_back(ind);
  return Answer::envelope(ind);
}

Answer EkinerjaModel::lampiran_put(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  json body = body_of(r);
  std::string jenis = text(body, "jenis");
  // The kind is used as a member name of info below, so limiting it to these three keeps a request
  // from overwriting other members such as status. The attachment is replaced as a whole; leaving
  // it out of the body stores an empty string.
  if (jenis != "dukungan" && jenis != "pertanggungjawaban" && jenis != "konsekuensi")
    return refusal(422, "Jenis lampiran tidak valid.");
  (*skp)["info"][jenis] = body.value("lampiran", json(""));
  return Answer::envelope({{"jenis", jenis}});
}

// Together with skp_batal_ajukan this moves an SKP between "Draft" and "Diajukan". Submitting
// twice in a row is refused, and so is withdrawing what is not submitted.
Answer EkinerjaModel::skp_ajukan(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  if (!body_of(r).is_object()) return refusal(422, "Permintaan tidak valid.");
  // Any status other than "Diajukan" may be submitted, not only "Draft".
  if (text(*skp, "status") == "Diajukan") return refusal(422, "SKP sudah diajukan.");
  (*skp)["status"] = "Diajukan";
  (*skp)["info"]["status"] = "Diajukan";
  return Answer::envelope({{"id", c[0]}, {"status", "Diajukan"}});
}

Answer EkinerjaModel::skp_batal_ajukan(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  if (!body_of(r).is_object()) return refusal(422, "Permintaan tidak valid.");
  // The previous status is not remembered: a withdrawn SKP becomes "Draft" whatever it was before
  // it was submitted.
  if (text(*skp, "status") != "Diajukan") return refusal(422, "SKP belum diajukan.");
  (*skp)["status"] = "Draft";
  (*skp)["info"]["status"] = "Draft";
  return Answer::envelope({{"id", c[0]}, {"status", "Draft"}});
}

// Each RHK is cascaded when it names a superior's RHK or indicator.
Answer EkinerjaModel::cascade_diagnosa(const RecordedRequest&, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  json rows = json::array();
  // Counts the RHKs without a link. Of two RHKs where one names a superior's RHK, both appear in
  // the rows and belum_cascading is 1.
  int missing = 0;
  for (const auto& r : skp->value("kinerja", json::array())) {
    // Presence alone is not enough, as rhk_add stores rhk_atasan_id as null when none was given.
    // The presence test must still come first, because indexing a const json object with a missing
    // key is undefined.
    bool linked = (r.contains("rhk_atasan_id") && !r["rhk_atasan_id"].is_null()) ||
                  (r.contains("ind_atasan_id") && !r["ind_atasan_id"].is_null());
    if (!linked) ++missing;
    rows.push_back({{"rhk_id", r.value("rhk_id", json(nullptr))},
                    {"rhk", r.value("rhk", json(nullptr))},
                    {"status", linked ? "Sudah Cascading" : "Belum Cascading"}});
  }
  return Answer::envelope({{"skp_id", c[0]}, {"belum_cascading", missing}, {"rhk", rows}});
}

}  // namespace sembrani::fakes
