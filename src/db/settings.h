// Settings: the global key/value store (the Gemini key and model) and the per-account patch.
// The Gemini key is a secret of the user: it is stored only encrypted under the token vault's
// master key and never leaves through a reply but as a mask. Safe from any thread; every
// function takes the database lock for one statement or one read-modify-write.
#pragma once

#include <optional>
#include <string>

#include "db/accounts.h"
#include "db/storage.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::db {

inline constexpr const char* kGeminiKeySetting = "geminiApiKey";
inline constexpr const char* kGeminiModelSetting = "geminiModel";
inline constexpr const char* kKeyNotStored = "Kunci AI gagal disimpan dengan aman: {}";

// The stored text of the key, none when absent or unreadable. geminiApiKey is decrypted; a value
// that does not open under the master key reads as none; a plain value written before encryption
// was in place is given as it is.
std::optional<std::string> get_global_setting(const Storage& storage, const std::string& key);
// geminiApiKey: a non-empty value is encrypted first; when that cannot be done nothing is
// written (never the key in the clear) and the message says why.
Status set_global_setting(const Storage& storage, const std::string& key, const std::string& value);

// Applies the known keys of the patch (label, bgRefreshEnabled, defaultDriveLink,
// defaultEvidenName, defaultSlotPreset, defaultLokasi, driveLinks, customHolidays, profile) to the
// account and gives it as stored. Read, write and re-read happen under one lock hold, so a patch
// made at the same moment by another thread (the renewal loop) is never overwritten with stale
// values.
Result<Account> update_account_settings(const Storage& storage, const std::string& id,
                                        const json& patch);

// The patch applied to an account in memory (the rules of update_account_settings).
void apply_settings_patch(Account& account, const json& patch);

}  // namespace sembrani::db
