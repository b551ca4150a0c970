/*
 * Follows a backup from key to sealed file and back. A BackupTarget holds the device key and the
 * password keyring; encrypt_backup_data seals the data for it into an EncryptedBackup, whose JSON
 * form is written and parsed here, and target_opens tells whether a target can open the result.
 * The header stays readable but is authenticated with the ciphertext. Other tests cover the
 * signature, which changes with the payload and the key label, the saved state, and how keys are
 * stored in and recovered from a secret store held in memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/backup/backup_crypto.h"
#include "services/backup/backup_envelope.h"
#include "services/backup/backup_keys.h"
#include "services/backup/backup_state.h"
#include "support/peak_memory.h"
#include "support/platform/memory_secret_store.h"

namespace ferrowhistle::backup {
namespace {

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(BackupCrypto, Pbkdf2Sha256KnownAnswers) {
  EXPECT_EQ(to_hex(derive_password_key("password", text_bytes("salt"), 1)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  // The second count repeats the same inputs, so a derivation that ignored the iteration count
  // would pass the first check and fail this one.
  EXPECT_EQ(to_hex(derive_password_key("password", text_bytes("salt"), 4096)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

TEST(BackupCrypto, AesGcmKnownAnswerRoundTripAndTamper) {
  // The all-zero key and nonce with an empty message give the published tag.
  const Bytes key(32, 0);
  const Bytes nonce(12, 0);
  // An empty message seals to the tag alone: 32 hex digits are 16 bytes.
  EXPECT_EQ(to_hex(*aes_gcm_seal(key, nonce, "", "")), "530f8afbc74536b9a963b4f1c4cb738b");
  const auto sealed = aes_gcm_seal(key, nonce, "payload text", "header");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(aes_gcm_open(key, nonce, *sealed, "header")->view(), "payload text");
  auto flipped = *sealed;
  // Flipping a single bit is enough: authentication fails and nothing is returned, not even the
  // part before the change.
  flipped[3] ^= 1;
  EXPECT_FALSE(aes_gcm_open(key, nonce, flipped, "header"));
  // The header is not part of the sealed bytes, yet opening needs exactly the same one.
  EXPECT_FALSE(aes_gcm_open(key, nonce, *sealed, "other header"));
}

TEST(BackupEnvelope, EncodesByteExactly) {
  EncryptedBackup envelope{2, "2025-03-01T09:15:27.084+00:00", Bytes{0, 17, 255}, Bytes{1, 2}, Bytes{9}, std::nullopt};
  // The password salt is nullopt and is left out, not written as null.
  EXPECT_EQ(encode_encrypted_backup(envelope),
            R"({"version":2,"created_at":"2025-03-01T09:15:27.084+00:00","nonce":[0,17,255],"ciphertext":[1,2],)"
            R"("kdf_salt":[9]})");
  // The header text leaves out the nonce and the ciphertext. AES-GCM compares associated data byte
  // for byte, so a change to its member order or spacing would stop backups sealed under it from
  // opening.
  EXPECT_EQ(backup_header_aad(envelope),
            R"({"version":2,"created_at":"2025-03-01T09:15:27.084+00:00","kdf_salt":[9]})");
  EXPECT_EQ(*parse_encrypted_backup(encode_encrypted_backup(envelope)), envelope);
}

TEST(BackupEnvelope, ReadingRules) {
  // Unknown members are skipped with whatever they contain, empty lists are accepted, and a null
  // salt reads like a missing one.
  EXPECT_TRUE(parse_encrypted_backup(R"({"extra":{"x":1},"version":3,"created_at":"t","nonce":[],"ciphertext":[],)"
                                     R"("kdf_salt":null})"));
  // A missing member is known only once the object ends, so column 46 is the closing brace.
  EXPECT_EQ(parse_encrypted_backup(R"({"version":3,"created_at":"t","ciphertext":[]})").error(),
            "missing field `nonce` at line 1 column 46");
  // Column 23 is the colon after the second name: the repeat is reported before its value is read.
  EXPECT_EQ(parse_encrypted_backup(R"({"version":3,"version":3,"created_at":"t","nonce":[],"ciphertext":[]})").error(),
            "duplicate field `version` at line 1 column 23");
  EXPECT_FALSE(parse_encrypted_backup(R"({"version":3,"created_at":"t","nonce":[256],"ciphertext":[]})"));
  // The array form has no names, so all six elements must be present, in order, with null for an
  // unset salt. Column 11 is the closing bracket.
  EXPECT_EQ(parse_encrypted_backup(R"([2,"t",[1]])").error(),
            "invalid length 3, expected struct EncryptedBackup with 6 elements at line 1 column 11");
  // The program's own compact form and anything near it read alike.
  const std::string head = R"({"version":2,"created_at":)";
  EXPECT_EQ(parse_encrypted_backup(head + R"("\u0041","nonce":[],"ciphertext":[0,255]} )"
                                          "\n")
                ->created_at,
            "A");
  EXPECT_EQ(parse_encrypted_backup(head + R"("t","nonce":[],"ciphertext":[],"kdf_salt":null})")->kdf_salt,
            std::nullopt);
  // Being close to the compact form must not loosen the JSON rules: a leading zero, a fraction,
  // text after the end, a negative byte, a raw control character in a string and a trailing comma
  // are each refused.
  for (const std::string tail : {R"("t","nonce":[01],"ciphertext":[]})", R"("t","nonce":[1.0],"ciphertext":[]})",
                                 R"("t","nonce":[],"ciphertext":[]}x)", R"("t","nonce":[],"ciphertext":[-1]})",
                                 "\"\x01\",\"nonce\":[],\"ciphertext\":[]}", R"("t","nonce":[],"ciphertext":[1,]})"}) {
    EXPECT_FALSE(parse_encrypted_backup(head + tail)) << tail;
  }
  // This is 2^32, one more than an unsigned 32-bit number can hold; it must be refused, not
  // wrapped to 0.
  EXPECT_FALSE(parse_encrypted_backup(R"({"version":4294967296,"created_at":"t","nonce":[],"ciphertext":[]})"));
}

// A target with an active password key as well as a device key. The active keyring takes
// precedence, so envelopes made for it carry a password salt, which the layout test below reads
// without checking.
BackupTarget password_target() {
  BackupTarget target;
  target.device_key = std::string(64, 'a');
  target.keyring = {true, {{std::string(32, '1'), std::string(64, '2')}}};
  return target;
}

TEST(BackupEnvelope, ForgedHeaderDoesNotOpen) {
  BackupData data;
  data.created_at = "2025-03-01T09:15:27+00:00";
  const auto target = password_target();
  auto envelope = encrypt_backup_data(data, target);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->version, 3u);
  EXPECT_FALSE(envelope->kdf_salt);
  EXPECT_TRUE(target_opens(*envelope, target));
  auto forged = *envelope;
  // Only the readable date changes; the ciphertext, nonce and key stay the same, so the refusal
  // comes from the authenticated header.
  forged.created_at = "2099-01-01T00:00:00+00:00";
  EXPECT_FALSE(target_opens(forged, target));
}

// Bytes as a JSON list with the given separator.
std::string byte_list_text(const Bytes& bytes, std::string_view separator) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

// A file reformatted by another program (members reordered, indented, or the array form) is read
// in one pass into its bytes: a tree of the ciphertext would cost a node of 16 bytes per byte.
TEST(BackupEnvelope, EveryLayoutOfALargeFileReadsIntoItsBytes) {
  BackupData data;
  data.created_at = "2025-03-01T09:15:27+00:00";
  database::TranscriptionRecord record;
  record.id = "large";
  // Two MiB of text makes the ciphertext outweigh the fixed costs of parsing in the memory
  // measurement.
  record.text = std::string(2 << 20, 'w');
  record.source = "file";
  record.created_at = record.updated_at = data.created_at;
  data.payload.transcriptions.push_back(record);
  const auto target = password_target();
  const auto envelope = encrypt_backup_data(data, target);
  ASSERT_TRUE(envelope);
  const std::string salt = byte_list_text(*envelope->password_salt, ",");
  const std::string nonce = byte_list_text(envelope->nonce, ",");
  const std::string created = "\"" + envelope->created_at + "\"";
  // Each text is produced by a function, so only one of these large strings has to exist at a
  // time. The functions capture by reference and must run while the envelope and the lists above
  // are alive.
  const struct {
    const char* layout;
    std::function<std::string()> text;
  } layouts[] = {
      {"reordered and indented",
       [&] {
         return "{\n  \"password_salt\": " + salt +
                ",\n  \"ciphertext\": " + byte_list_text(envelope->ciphertext, ",\n    ") + ",\n  \"nonce\": " + nonce +
                ",\n  \"created_at\": " + created + ",\n  \"version\": 3\n}\n";
       }},
      {"array form",
       [&] {
         return "[3, " + created + ", " + nonce + ", " + byte_list_text(envelope->ciphertext, ", ") + ", null, " +
                salt + "]";
       }},
  };
  for (const auto& c : layouts) {
    // Built before the measurement starts, so that the input's own size is not counted as growth.
    const std::string text = c.text();
    std::expected<EncryptedBackup, std::string> read;
    const std::uint64_t growth = test::peak_growth([&] { read = parse_encrypted_backup(text); });
    ASSERT_TRUE(read) << c.layout << ": " << read.error();
    EXPECT_EQ(*read, *envelope) << c.layout;
    // For a ciphertext of 2 MiB the limit is 8 MiB, while a tree at 16 bytes per byte would take
    // 32 MiB.
    EXPECT_LT(growth, 4 * envelope->ciphertext.size())
        << c.layout << ": reading grew the peak by " << (growth >> 20) << " MiB";
    EXPECT_TRUE(target_opens(*read, target)) << c.layout;
  }
}

TEST(BackupEnvelope, MachineKeyNeverWrites) {
  BackupTarget target;
  // get_device_backup_key returns this derived key when the secret store can't keep or supply one,
  // so encryption itself has to refuse it. No password key is active here to be used instead.
  target.device_key = derive_machine_key();
  const auto refused = encrypt_backup_data(BackupData{}, target);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail, kMachineKeyRefused);
}

TEST(BackupSignature, KeyAndTeamPacksChangeIt) {
  BackupPayload payload;
  BackupTarget device;
  device.device_key = std::string(64, 'a');
  const auto password = password_target();
  const std::string by_device = backup_signature(payload, backup_key_label(device));
  EXPECT_NE(by_device, backup_signature(payload, backup_key_label(password)));
  // The label names the key by its salt, so a new salt changes the signature without the key
  // itself appearing in it.
  EXPECT_EQ(backup_key_label(password), "password:" + std::string(32, '1'));
  auto off = password;
  // Switching the password off brings back the device label, although the keyring still holds its
  // entry.
  off.keyring.active = false;
  EXPECT_EQ(backup_signature(payload, backup_key_label(off)), backup_signature(payload, backup_key_label(device)));

  // Must come after the signatures above, which were taken from the payload without packs. Even a
  // pack with default values counts as a change.
  payload.user_data.packs.push_back({});
  EXPECT_NE(backup_signature(payload, backup_key_label(device)), by_device);
}

TEST(BackupState, SnapshotAndReading) {
  const BackupState state{"sig", std::nullopt, "2025-03-01T09:15:27+00:00", "Backup failed: x", std::nullopt};
  // Unlike the envelope, the state writes its unset members as null.
  const std::string text = backup_state_text(state);
  EXPECT_EQ(text,
            "{\n  \"last_signature\": \"sig\",\n  \"last_backup_file\": null,\n"
            "  \"last_success_at\": \"2025-03-01T09:15:27+00:00\",\n  \"last_error\": \"Backup failed: x\",\n"
            "  \"last_error_at\": null\n}");
  EXPECT_EQ(parse_backup_state(text), state);
  EXPECT_FALSE(parse_backup_state(R"({"last_error":5})"));
  EXPECT_FALSE(parse_backup_state(R"({"last_error":"a","last_error":"b"})"));
}

TEST(BackupKeys, KeyringReadRulesAndSaving) {
  platform::MemorySecretStore secrets;
  // A store without an entry means that no password was ever set, which is an empty keyring and
  // not an error.
  EXPECT_EQ(*read_password_keyring(secrets), PasswordKeyring{});
  ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{}));
  const auto stored = secrets.values().at(std::string(kKeyringAccount));
  const std::string json = keyring_json({});
  EXPECT_EQ(json, R"({"active":false,"keys":[]})");
  EXPECT_EQ(stored, to_hex(text_bytes(json)));

  // Stores the JSON as uppercase hex with a space before and a newline after, so each read below
  // also has to accept that form. The cast to unsigned char is needed because toupper is undefined
  // for negative values.
  auto put = [&](std::string_view json_text) {
    std::string hex = to_hex(text_bytes(json_text));
    for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    secrets.set(kKeyringAccount, " " + hex + "\n");
  };
  // The same malformed key passes while the keyring is inactive and counts as damage once it is
  // active.
  put(R"({"active":false,"keys":[{"salt":"zz","key":"not hex"}]})");
  EXPECT_TRUE(read_password_keyring(secrets));
  // The kind decides; the page gets its sentence.
  const auto problem = [&secrets] { return keyring_problem_text(read_password_keyring(secrets).error()); };
  put(R"({"active":true,"keys":[{"salt":"zz","key":"not hex"}]})");
  EXPECT_EQ(problem(), kKeyringDamaged);
  EXPECT_EQ(read_password_keyring_or_reset(secrets)->keys.size(), 0u);
  // Active without a key is a contradiction: there would be nothing to encrypt with, so it is
  // treated as damage and not as switched off.
  put(R"({"active":true,"keys":[]})");
  EXPECT_EQ(problem(), kKeyringDamaged);
  // A failed read says nothing about the stored list, which may be intact, so the reset must not
  // replace it with an empty one.
  secrets.fail_reads(true);
  EXPECT_EQ(problem(), kKeyringUnreadable);
  EXPECT_EQ(read_password_keyring_or_reset(secrets).error(), kKeyringUnreadable) << "only a damaged list is replaced";
}

TEST(BackupKeys, DeviceKeyCreationAndFallbacks) {
  BackupControl control;
  platform::MemorySecretStore secrets;
  const std::string machine = derive_machine_key();
  const std::string created = get_device_backup_key(control, secrets, std::nullopt);
  EXPECT_TRUE(is_valid_device_key(created));
  EXPECT_NE(created, machine);
  // The second call has to find the stored key; a new one each time would leave earlier backups
  // without their key.
  EXPECT_EQ(get_device_backup_key(control, secrets, std::nullopt), created);

  const std::string upper(64, 'A');
  secrets.set(kDeviceKeyAccount, upper);
  // Uppercase hex is valid and comes back unchanged, not lowercased.
  EXPECT_EQ(get_device_backup_key(control, secrets, std::nullopt), upper);
  // The derived key is not accepted as a stored device key, so a different one is returned in its
  // place.
  secrets.set(kDeviceKeyAccount, machine);
  EXPECT_NE(get_device_backup_key(control, secrets, std::nullopt), machine);

  secrets.drop_writes(true);
  secrets.erase(kDeviceKeyAccount);
  // A new key that can't be kept would be lost after this run, so the derived one is returned
  // instead. It can be computed again, and encrypt_backup_data refuses to write with it.
  EXPECT_EQ(get_device_backup_key(control, secrets, std::nullopt), machine);
  secrets.fail_reads(true);
  EXPECT_EQ(get_device_backup_key(control, secrets, std::nullopt), machine);
}

}  // namespace
}  // namespace ferrowhistle::backup
